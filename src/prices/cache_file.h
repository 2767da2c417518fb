#pragma once
// The cache file that carries a list across runs, and its side file of HTTP
// validators (what the price files' server said of the copies the list was
// made from, so a refresh can ask "changed since?").

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "prices/flea_fee.h"
#include "prices/item_index.h"
#include "prices/item_needs.h"
#include "prices/local_names.h"

// Reads and indexes a cache file. Throws std::runtime_error with a one-line
// message when it is unreadable or damaged.
std::shared_ptr<PriceSnapshot> read_cache(const std::string& path);

// Writes the whole file beside the old one and moves it over it only when
// complete and flushed, so a crash leaves the old or the new file, never half.
void write_cache(const std::string& path, const PriceSnapshot& snap, double last_update);

// Changes only the file's last_update, in place, when the file ends as
// write_cache ends it; false when it does not (it must then be written
// whole). A list that did not change then costs no rewrite of megabytes.
bool update_cache_time(const std::string& path, double last_update);

struct FileValidators {
    std::string etag;
    std::string last_modified;
};

struct SourceValidators {
    // The cache's last_update they belong to: a cache written since by
    // another source or program makes them stale.
    double last_update = 0;
    std::map<std::string, FileValidators> files;  // by address
};

// "price_database.json" -> "price_database.validators.json".
std::string validators_file(const std::string& db_file);
// Empty when the file is missing or damaged: the next refresh then simply
// downloads everything.
SourceValidators read_validators(const std::string& path);
void write_validators(const std::string& path, const SourceValidators& validators);

// What the list's records do not carry: the flea market's fee rates and what
// quests and the hideout need of each item. Kept in a side file of its own.
struct ListExtras {
    std::optional<FleaRates> rates;
    std::optional<NeedsIndex> needs;  // none: not known
};

// "price_database.json" -> "price_database.extras.json".
std::string extras_file(const std::string& db_file);
// Empty when the file is missing or damaged.
ListExtras read_extras(const std::string& path);
void write_extras(const std::string& path, const ListExtras& extras);

// The player's language's item names, kept apart so the cache file stays
// English: "price_database.json" -> "price_database.names_ru.json" for the
// files' code "ru".
std::string names_file(const std::string& db_file, std::string_view language);
// Null when the file is missing, damaged or of another language.
std::shared_ptr<LocalNames> read_names_file(const std::string& path, std::string_view language);
void write_names_file(const std::string& path, const LocalNames& names);
