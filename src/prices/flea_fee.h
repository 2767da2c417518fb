#pragma once
// The flea market's listing fee, as the game charges it, and the two rates it
// takes from the items file.

#include <optional>

// The items file's data.fleaMarket sellOfferFeeRate and sellRequirementFeeRate.
struct FleaRates {
    double offer = 0.03;  // Ti: on the item's base price
    double requirement = 0.03;  // Tr: on the price asked
    bool operator==(const FleaRates&) const = default;
};

// The fee in roubles for listing count items at price each (with
// require_all: price is the whole offer's, sold only together). None when
// price or base_price is not above 0, or count is below 1. Intel Center
// from level 3 takes 30 % off, and 1 % of that more per Hideout Management
// level.
std::optional<long long> flea_fee(double base_price, double price, int count, double offer_rate,
                                  double requirement_rate, int intel_center_level, int hideout_management_level,
                                  bool require_all = false);
