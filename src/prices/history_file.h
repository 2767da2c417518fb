#pragma once
// The provider's price history of one item, {mode}/prices/{id}:
// {"data": [{"priceMin", "price", "timestamp", ...}, ...]}, oldest first:
// a point a day for the archived days, then finer steps for the last 30.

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

// The points within 7 days before the newest one, in their order. The
// newest, not now: a file stops changing when its item's trade does, and
// its last week is still the item's latest price.
std::vector<PricePoint> last_week(const std::vector<PricePoint>& points);
