#pragma once
// What a round does against armour, and what an armour stops, from the
// items' properties: a round's own, an ammo pack's through the round it
// holds, an armour preset's through its base item.

#include <functional>
#include <optional>
#include <string>

#include "base/price_info.h"
#include "prices/item.h"

// A class's resistance is 10 per class: a round goes through when its
// penetration is at least that, may when it is within 10 of it, and seldom
// does below.
Verdict penetration_verdict(double penetration, int armor_class);

// An item of the list by its id, read whole; null when the list lacks it.
using FindItem = std::function<const Item*(const std::string& id)>;

// A round's, or an ammo pack's (its first round, with how many it holds).
std::optional<AmmoInfo> ammo_info(const Item& item, const FindItem& find);
// An armoured item's; a preset's is its base item's.
std::optional<ArmorInfo> armor_info(const Item& item, const FindItem& find);
