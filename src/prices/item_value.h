#pragma once
// What an item is worth to the player: its flea fee and net, the best place
// to sell it and that price per grid cell, from one of the store's records.

#include <optional>
#include <string>
#include <unordered_map>

#include <rapidjson/document.h>

#include "prices/flea_fee.h"

// The name of the flea market's entry in a record's sellFor, skipped there
// (the flea counts by its net), and best_sale's where for the flea.
inline constexpr const char* kFleaMarketName = "Flea Market";

struct Sale {
    std::string where;  // a trader's name, or kFleaMarketName
    long long price = 0;  // roubles

    bool operator==(const Sale&) const = default;
};

// Each field is none where the record holds nothing to compute it from.
struct ItemValue {
    std::optional<int> slots;  // grid cells; a gun's assembled size
    std::optional<long long> flea_fee;  // listing one at lastLowPrice
    std::optional<long long> flea_net;  // lastLowPrice less the fee; may be below 0
    // The higher of a flea net above 0 and the best trader's priceRUB; a
    // trader wins a tie, being paid at once.
    std::optional<Sale> best_sale;
    std::optional<long long> per_slot;  // best_sale / slots, rounded down
    std::optional<double> trend_48h;  // changeLast48hPercent

    bool operator==(const ItemValue&) const = default;
};

// One record as the store builds it (price_files_source.cpp). The levels are
// the player's hideout's, for the fee.
ItemValue item_value(const rapidjson::Value& record, const FleaRates& rates, int intel_center_level,
                     int hideout_management_level);

// Every record of a list by its id; elements that are not objects or have no
// id are left out, and a later id replaces an earlier one.
using ValueIndex = std::unordered_map<std::string, ItemValue>;
ValueIndex value_index(const rapidjson::Value& records, const FleaRates& rates, int intel_center_level,
                       int hideout_management_level);
