// brimlook-scan lookup: one name looked up in the cache file.
#include <cstdio>
#include <stdexcept>

#include "prices/local_price_db.h"
#include "scan_commands.h"
#include "scan_json.h"

int scan_lookup(const Args& args) {
    const ScanOptions o = parse_scan_options(args, "lookup", false);
    if (o.positional.size() != 1)
        throw UsageError("lookup: usage: brimlook-scan lookup TEXT [--mode regular|pve] [--db FILE]");
    const std::string& text = o.positional.front();
    const std::string path = o.db_file();

    std::unique_ptr<LocalPriceDB> db;
    try {
        db = LocalPriceDB::load_read_only(path);
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
    const ItemRecord item = db->search_item(text);
    const std::string line = "{\"query\":" + json_string(text) + ",\"item\":" + item_json(item) +
                             ",\"price\":" + (item ? price_json(db->get_price_info(item)) : "null") + "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}
