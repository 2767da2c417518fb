// brimlook-scan fetch: the price list of one game mode downloaded once into
// its cache file; and the program that runs it and history, the commands
// that download.
#include "base/config.h"
#include "prices/local_price_db.h"
#include "scan_commands.h"

int scan_fetch(const Args& args) {
    const ScanOptions o = parse_scan_options(args, "fetch", true);
    if (!o.positional.empty())
        throw UsageError(
            "fetch: usage: brimlook-scan fetch [--mode regular|pve|pvp-season] [--lang CODE] [--files BASE_URL] [--api URL] "
            "[--db FILE]");
    // Sources named on the command line are the only ones tried, so that a
    // fetch from a test server never reaches out to the real one.
    PriceSources sources = PriceSources::defaults(o.mode, *o.language);
    if (o.files || o.api) {
        sources.files_url = o.files.value_or("");
        sources.api_url = o.api.value_or("");
    }
    auto db = LocalPriceDB::unloaded(std::move(sources), o.db_file());
    return db->update_database() ? 0 : 1;
}

int scan_download(const Args& args) {
    const Args rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (!args.empty() && args.front() == "fetch") return scan_fetch(rest);
    if (!args.empty() && args.front() == "history") return scan_history(rest);
    throw UsageError("brimlook-scan-fetch runs fetch or history (see brimlook-scan --help)");
}
