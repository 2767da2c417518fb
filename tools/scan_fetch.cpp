// brimlook-scan fetch: the price list downloaded once into the cache file.
#include "base/config.h"
#include "prices/local_price_db.h"
#include "scan_commands.h"

int scan_fetch(const Args& args) {
    const ScanOptions o = parse_scan_options(args, "fetch", true);
    if (!o.positional.empty()) throw UsageError("fetch: usage: brimlook-scan fetch [--api URL] [--db FILE]");
    auto db = LocalPriceDB::unloaded(o.api.value_or(std::string(config::TARKOV_API_URL)),
                                     o.db.value_or(std::string(config::PRICE_DATABASE_FILE)));
    return db->update_database() ? 0 : 1;
}
