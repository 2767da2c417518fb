// The stores that download. Kept apart from the rest of the store so that a
// program which only reads the cache file links no HTTP client.
#include "prices/local_price_db.h"

LocalPriceDB::LocalPriceDB(std::string api_url, int update_interval, double timeout_seconds, std::string db_file)
    : LocalPriceDB(NoLoad{}, std::move(api_url), update_interval, timeout_seconds, std::move(db_file)) {
    download_ = &http::fetch;
    load_or_create_database();
}

std::unique_ptr<LocalPriceDB> LocalPriceDB::unloaded(std::string api_url, std::string db_file, double timeout_seconds) {
    std::unique_ptr<LocalPriceDB> db(new LocalPriceDB(NoLoad{}, std::move(api_url), config::PRICE_UPDATE_INTERVAL,
                                                      timeout_seconds, std::move(db_file)));
    db->download_ = &http::fetch;
    return db;
}

// Interim: the price files arrive in the next change; until then the
// sources' GraphQL address alone is used.
LocalPriceDB::LocalPriceDB(PriceSources sources, int update_interval, double timeout_seconds, std::string db_file)
    : LocalPriceDB(std::move(sources.api_url), update_interval, timeout_seconds, std::move(db_file)) {}

std::unique_ptr<LocalPriceDB> LocalPriceDB::unloaded(PriceSources sources, std::string db_file,
                                                     double timeout_seconds) {
    return unloaded(std::move(sources.api_url), std::move(db_file), timeout_seconds);
}
