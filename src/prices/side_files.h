#pragma once
// The files kept beside the cache file: the HTTP validators of the copies
// the list was made from (so a refresh can ask "changed since?"), what the
// list's items do not carry (fee rates, needs), and the item names in the
// player's language. "price_database.json" -> "price_database.NAME.json".

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "prices/flea_fee.h"
#include "prices/item_needs.h"
#include "prices/item_uses.h"
#include "prices/local_names.h"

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
    std::optional<UsesIndex> uses;  // what barters and crafts want; none: not known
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
