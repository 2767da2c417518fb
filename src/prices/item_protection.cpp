/*
 * Judges how a round fares against each armour class and reads an item's ammunition or armour
 * facts. An item that has none of its own is answered through one other item, which the caller's
 * find looks up by id.
 */
#include "prices/item_protection.h"

#include <cmath>

// Both limits are inclusive: against class 4, whose resistance is 40, penetration 40 is good, 30
// is some and 29 is poor.
Verdict penetration_verdict(double penetration, int armor_class) {
    const double resistance = 10.0 * armor_class;
    if (penetration >= resistance) return Verdict::good;
    if (penetration >= resistance - 10) return Verdict::some;
    return Verdict::poor;
}

namespace {

AmmoInfo of_round(const AmmoProperties& round) {
    AmmoInfo info;
    info.damage = round.damage;
    info.projectiles = round.projectiles;
    info.penetration = round.penetration;
    info.armor_damage = round.armor_damage;
    info.fragmentation = round.fragmentation;
    info.speed = round.speed;
    // Class 1 sits at index 0, class 6 at index 5.
    for (int c = 1; c <= 6; ++c) info.classes[static_cast<std::size_t>(c - 1)] = penetration_verdict(round.penetration, c);
    return info;
}

}  // namespace

std::optional<AmmoInfo> ammo_info(const Item& item, const FindItem& find) {
    if (item.ammo) return of_round(*item.ammo);
    if (!item.has_type("ammoBox") || item.contains.empty()) return std::nullopt;
    const ContainedItem& packed = item.contains.front();
    const Item* round = find(packed.item_id);
    if (!round || !round->ammo) return std::nullopt;
    AmmoInfo info = of_round(*round->ammo);
    info.rounds = static_cast<int>(std::llround(packed.count));
    info.round = round->id;
    info.round_name = round->short_name.value_or(round->name.value_or(round->id));
    return info;
}

std::optional<ArmorInfo> armor_info(const Item& item, const FindItem& find) {
    const Item* armoured = &item;
    // One step only: the base item's own base is not followed, so a base without armour gives
    // none.
    if (!item.armor && !item.base_item.empty()) armoured = find(item.base_item);
    if (!armoured || !armoured->armor) return std::nullopt;
    return ArmorInfo{armoured->armor->armor_class, armoured->armor->durability, armoured->armor->material};
}
