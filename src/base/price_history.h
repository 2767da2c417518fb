#pragma once
// An item's price over its last days: fetched beside the price store, handed
// on by the controller, drawn by the price window below the prices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/game_mode.h"

// One point of the provider's price history, as its file has it.
struct PricePoint {
    std::int64_t timestamp_ms = 0;  // since the epoch
    std::optional<double> price;  // the average of the cheapest listings; none: not a number in the file
    std::optional<double> price_min;  // the lowest listing
    bool operator==(const PricePoint&) const = default;
};

// What the chart spans: 7 days.
inline constexpr std::int64_t kPriceHistorySpanMs = 7LL * 24 * 3600 * 1000;

// The last 7 days of one item's price history, in the file's order; no
// points where the item has none (no file, or it could not be fetched).
struct PriceHistory {
    std::string item_id;
    GameMode mode = GameMode::regular;
    std::vector<PricePoint> points;
    bool operator==(const PriceHistory&) const = default;
};
