// The stores that download. Kept apart from the rest of the store so that a
// program which only reads the cache file links no HTTP client.
#include "prices/local_price_db.h"

LocalPriceDB::LocalPriceDB(PriceSources sources, int update_interval, double timeout_seconds, std::string db_file)
    : LocalPriceDB(NoLoad{}, std::move(sources), update_interval, timeout_seconds, std::move(db_file)) {
    // The sources go in before the load, which may go straight on to _update(): with sources_
    // still empty, that would end as for a store that just reads its cache file.
    _use_sources();
    load_or_create_database();
}

LocalPriceDB::LocalPriceDB(std::string api_url, int update_interval, double timeout_seconds, std::string db_file)
    : LocalPriceDB(PriceSources{"", std::move(api_url), GameMode::regular}, update_interval, timeout_seconds,
                   std::move(db_file)) {}

std::unique_ptr<LocalPriceDB> LocalPriceDB::unloaded(PriceSources sources, std::string db_file,
                                                     double timeout_seconds) {
    std::unique_ptr<LocalPriceDB> db(
        new LocalPriceDB(NoLoad{}, std::move(sources), config::PRICE_UPDATE_INTERVAL, timeout_seconds, std::move(db_file)));
    // Set before the caller gets the store: load_or_create_database() then stays with the mode
    // asked for when it is not published, instead of giving way to the regular one.
    db->db_exact_ = true;
    db->_use_sources();
    return db;
}

std::unique_ptr<LocalPriceDB> LocalPriceDB::unloaded(std::string api_url, std::string db_file, double timeout_seconds) {
    return unloaded(PriceSources{"", std::move(api_url), GameMode::regular}, std::move(db_file), timeout_seconds);
}

void LocalPriceDB::_use_sources() {
    get_ = &http::get;
    // _update() tries the sources in this order, and an empty URL leaves its source out.
    if (!files_url_.empty()) sources_.push_back(make_price_files_source(files_url_));
    if (!api_url_.empty()) sources_.push_back(make_graphql_source(api_url_));
}
