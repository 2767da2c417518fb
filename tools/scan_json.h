#pragma once
// JSON pieces of brimlook-scan's result lines.

#include <string>
#include <string_view>

#include "prices/price_lookup.h"

// text as a quoted JSON string.
std::string json_string(std::string_view text);
// A number as JSON: whole numbers without a fraction.
std::string number_json(double value);
// {"id": ..., "name": ..., "shortName": ...} of the record, or null; with
// names, the names are those (the player's language's).
std::string item_json(const ItemRecord& item, const PriceInfo* names = nullptr);
// {"name", "short_name", "avg_24h", "flea_price", "trader_prices": [{"trader", "price"}]};
// null prices are written as null.
std::string price_json(const PriceInfo& info);
// {"slots", "flea_fee", "flea_net", "best_sale": {"where", "price"} or null,
// "per_slot", "trend_48h"}; null where there is nothing to compute.
std::string value_json(const ItemValue& value);
// {"quests", "quests_fir", "kappa", "hideout", "hideout_fir", "quests_choice"}
std::string needs_json(const ItemNeeds& needs);
// {"damage", "projectiles", "penetration", "armor_damage", "fragmentation",
// "speed", "classes": six of "good", "some", "poor"}, and for a pack
// "rounds" and "round" (the round's id).
std::string ammo_json(const AmmoInfo& ammo);
// {"class", "durability", "material"}
std::string armor_json(const ArmorInfo& armor);
// {"barters", "crafts", "bartered_from", "crafted_from", "best_craft":
// {"station", "level", "product" (its id), "product_name", "count",
// "profit_per_hour"} or null}
std::string uses_json(const ItemUses& uses);
