#pragma once
// The provider's {mode}/items file with the names and traders it needs,
// read into items. The file is large (about 17 MB live) and mostly what the
// store never shows, so it is read as a stream of events that keeps only
// what an item needs.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "prices/flea_fee.h"
#include "prices/item.h"

// The four files of a mode as downloaded; parsed in place and left spent.
struct PriceFileBodies {
    json::Text items;
    json::Text items_names;  // items_en
    json::Text traders;
    json::Text traders_names;  // traders_en
};

struct ItemsFile {
    std::vector<Item> items;  // those that passed their checks, in the file's order
    std::size_t total = 0;  // the members of data.items
    std::size_t skipped = 0;
    std::string first_fault;  // of the first item skipped
    // Trader offers left out for naming a trader the traders file lacks.
    std::size_t unknown_trader_offers = 0;
    std::string first_unknown_trader;
    std::optional<FleaRates> rates;  // data.fleaMarket's, when the file has them
};

// An item that fails its checks (no id, no name, a price that is not a
// number, ...) is left out. Throws std::runtime_error naming the file
// ("items: ...") when a file is damaged, or when more than a tenth of the
// items fail.
ItemsFile read_items_file(PriceFileBodies& bodies);

// At least this share of the items must pass for the list to be taken.
inline constexpr double kMinSoundShare = 0.9;
