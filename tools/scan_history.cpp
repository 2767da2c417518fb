// brimlook-scan history: an item's last 7 days of prices, from the
// provider's price history file, found by its name in the cache file.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/config.h"
#include "prices/history_fetcher.h"
#include "prices/local_price_db.h"
#include "scan_commands.h"
#include "scan_json.h"

namespace {

// [timestamp_ms, price, priceMin], the numbers as the file has them.
std::string point_json(const PricePoint& p) {
    std::string out = "[";
    out += std::to_string(p.timestamp_ms);
    out += ',';
    // An absent price keeps its place as null, so the array has three entries either way and a
    // reader can go by position: timestamp 1000 with no price and a minimum of 5 gives
    // [1000,null,5].
    out += p.price ? number_json(*p.price) : "null";
    out += ',';
    out += p.price_min ? number_json(*p.price_min) : "null";
    out += ']';
    return out;
}

}  // namespace

int scan_history(const Args& args) {
    const ScanOptions o = parse_scan_options(args, "history", true);
    // The parser takes --files and --api under one flag, so --api gets through it and has to be
    // turned away here.
    if (o.positional.size() != 1 || o.api)
        throw UsageError(
            "history: usage: brimlook-scan history NAME [--mode regular|pve|pvp-season] [--lang CODE] "
            "[--files BASE_URL] [--db FILE]");
    const std::string& name = o.positional.front();
    std::unique_ptr<LocalPriceDB> db;
    try {
        db = LocalPriceDB::load_read_only(o.db_file(), *o.language);
    } catch (const std::exception& e) {
        // Retyped so that run_scan_command ends with status 2 for a cache that cannot be loaded; a
        // name that isn't found below stays a runtime_error and ends with 1.
        throw UsageError(e.what());
    }
    const ItemRecord item = db->search_item(name);
    // The id is what the history is fetched by, so a record without one is treated as not found.
    if (!item || item->id.empty()) throw std::runtime_error("history: no item named '" + name + "' in " + o.db_file());

    const std::string files = o.files.value_or(std::string(config::PRICE_FILES_URL));
    const HistoryAnswer answer = fetch_history_file(files, o.mode, item->id);
    if (!answer.found)
        throw std::runtime_error("history: " + std::string(game_mode_name(o.mode)) + "/prices/" + item->id +
                                 ": 404, no price history for " + item->name.value_or(name));
    std::string line = "{\"item\":" + item_json(item) + ",\"points\":[";
    for (std::size_t i = 0; i < answer.points.size(); ++i) {
        if (i > 0) line += ',';
        line += point_json(answer.points[i]);
    }
    line += "]}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}
