#pragma once
// JSON pieces of brimlook-scan's result lines.

#include <string>
#include <string_view>

#include "prices/price_lookup.h"

// text as a quoted JSON string.
std::string json_string(std::string_view text);
// {"id": ..., "name": ..., "shortName": ...} of the record, or null.
std::string item_json(const ItemRecord& item);
// {"name", "short_name", "avg_24h", "flea_price", "trader_prices": [{"trader", "price"}]};
// null prices are written as null.
std::string price_json(const PriceInfo& info);
