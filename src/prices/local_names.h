#pragma once
// The item names in the player's language: read from the price files'
// items_{lang}, kept in a side file beside the cache, shown in the tooltip
// and searched beside the English names the records carry.

#include <memory>
#include <string>
#include <unordered_map>

#include "base/json_text.h"
#include "prices/item_index.h"

struct LocalNames {
    std::string language;  // the files' code: "ru", "zh"
    struct Names {
        std::string name;
        std::string short_name;  // empty where the file has none
    };
    std::unordered_map<std::string, Names> by_id;
};

// The names of an items_{lang} body ({"data": {"<id> Name": ..., "<id>
// ShortName": ...}}), parsed in place and left spent. Throws
// std::runtime_error when it is damaged, cut short or holds no item names.
std::shared_ptr<LocalNames> local_names_from_file(json::Text& body, std::string language);

// An index of the list's items under their names in names' language, in the
// list's order; its items hold only id, name and short name. Items whose
// names there are the English ones are left out, and an item whose short
// name alone is the language's holds no name: the list finds those.
// unspaced: the near match compares the names without their spaces.
std::shared_ptr<PriceSnapshot> local_index(const PriceSnapshot& list, const LocalNames& names, bool unspaced);
