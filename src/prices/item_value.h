#pragma once
// What an item is worth to the player: its flea fee and net, the best place
// to sell it and that price per grid cell, from one of the store's records.

#include <optional>
#include <string>
#include <unordered_map>

#include <rapidjson/document.h>

#include "base/price_info.h"
#include "prices/flea_fee.h"

// The name of the flea market's entry in a record's sellFor, skipped there
// (the flea counts by its net), and best_sale's where for the flea.
inline constexpr const char* kFleaMarketName = "Flea Market";

// One record as the store builds it (price_files_source.cpp). The levels are
// the player's hideout's, for the fee.
ItemValue item_value(const rapidjson::Value& record, const FleaRates& rates, int intel_center_level,
                     int hideout_management_level);

// Every record of a list by its id; elements that are not objects or have no
// id are left out, and a later id replaces an earlier one.
using ValueIndex = std::unordered_map<std::string, ItemValue>;
ValueIndex value_index(const rapidjson::Value& records, const FleaRates& rates, int intel_center_level,
                       int hideout_management_level);
