#pragma once
// The provider's price history of one item, {mode}/prices/{id}:
// {"data": [{"priceMin", "price", "timestamp", ...}, ...]}, oldest first:
// a point a day for the archived days, then finer steps for the last 30.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/game_mode.h"
#include "base/json_text.h"
#include "base/price_history.h"

// "pve/prices/{id}"; empty for an id that is no plain word (it would not
// stay one path segment).
std::string history_file_path(GameMode mode, std::string_view item_id);

// The file's points in its order, parsed in place (the text is spent). A
// point whose timestamp is not a number is left out: it has no place in
// time. Throws std::runtime_error with a message fit for the console when
// the text is not such a file.
std::vector<PricePoint> read_history_file(json::Text& text);

// The points of the 7 days before now_ms (since the epoch), in their order.
// A file that stopped changing long ago (its item no longer trades) has none.
std::vector<PricePoint> last_week(const std::vector<PricePoint>& points, std::int64_t now_ms);

// Now, in milliseconds since the epoch.
std::int64_t wall_clock_ms();
