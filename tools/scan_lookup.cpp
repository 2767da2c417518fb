// brimlook-scan lookup: one name looked up in the cache file.
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "prices/local_price_db.h"
#include "scan_commands.h"
#include "scan_json.h"

int scan_lookup(const Args& args) {
    // Sources are refused and hideout levels accepted, so --files ends here as an unknown option.
    const ScanOptions o = parse_scan_options(args, "lookup", false, true);
    if (o.positional.size() != 1)
        throw UsageError(
            "lookup: usage: brimlook-scan lookup TEXT [--mode regular|pve|pvp-season] [--lang CODE] [--intel-center N] "
            "[--hideout-management N] [--db FILE]");
    const std::string& text = o.positional.front();
    const std::string path = o.db_file();

    std::unique_ptr<LocalPriceDB> db;
    try {
        db = LocalPriceDB::load_read_only(path, *o.language);
    } catch (const std::exception& e) {
        // A cache that cannot be loaded counts as bad usage, status 2 and not 1.
        throw UsageError(e.what());
    }
    const GameLanguage& language = *o.language;
    // Missing names are only a warning on standard error; standard output still carries one JSON
    // line.
    if (!db->has_language_names())
        std::fprintf(stderr, "brimlook-scan: no %s names beside %s (fetch --lang %s writes them); English only\n",
                     std::string(language.name).c_str(), path.c_str(), std::string(language.files_code).c_str());
    // Set before get_price_info, because the flea fee it reports depends on these levels.
    db->set_player_levels(o.intel_center, o.hideout_management);
    const ItemRecord item = db->search_item(text);
    // Without a match info stays empty, and the info tests below keep it from being dereferenced.
    // The line is still printed, with item, price and the sections up to uses as null, and the
    // status is 0, unlike history, which fails for an unknown name.
    const std::optional<PriceInfo> info = item ? std::optional<PriceInfo>(db->get_price_info(item)) : std::nullopt;
    const std::string line = "{\"query\":" + json_string(text) + ",\"item\":" + item_json(item) +
                             ",\"price\":" + (info ? price_json(*info) : "null") +
                             ",\"value\":" + (info && info->value ? value_json(*info->value) : "null") +
                             ",\"needs\":" + (info && info->needs ? needs_json(*info->needs) : "null") +
                             ",\"ammo\":" + (info && info->ammo ? ammo_json(*info->ammo) : "null") +
                             ",\"armor\":" + (info && info->armor ? armor_json(*info->armor) : "null") +
                             ",\"uses\":" + (info && info->uses ? uses_json(*info->uses) : "null") +
                             ",\"updated\":" + number_json(db->last_update()) + "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}
