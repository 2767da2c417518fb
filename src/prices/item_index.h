#pragma once
// The item index: one immutable state of the store (the records, both
// indexes over them and the keys derived from them) and the searches on it.
// Replaced whole, never changed once shared.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "platform/platform.h"
#include "prices/name_matching.h"

// Keys in the order first added, each with its record; replacing a value
// keeps the key's place.
struct OrderedIndex {
    struct Entry {
        std::string key;
        const rapidjson::Value* item;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> positions;

    void put(std::string key, const rapidjson::Value* item);
    const rapidjson::Value* find(const std::string& key) const;
    void reserve(std::size_t n);
};

struct PriceSnapshot;

// The player's language beside the list's English names: the index of its
// names (local_names.h) and how a reading is matched against it.
struct LocalMatch {
    const PriceSnapshot* names = nullptr;  // none: English alone
    names::NearRule rule = names::kNearByWords;
    // A language the files lack, read against its nearest: no exact or
    // cleaned match, no words in common, only the near match.
    bool near_only = false;
};

struct PriceSnapshot {
    // A parsed text and the parse's values share one block, so a whole list
    // costs a few large pages. Declared before the document, which points
    // into both.
    std::unique_ptr<platform::LargeBuffer> block;
    std::unique_ptr<rapidjson::MemoryPoolAllocator<>> pool;
    rapidjson::Document doc;
    OrderedIndex by_name;
    OrderedIndex by_id;
    double last_update = 0;

    // Lower-cased full names. An item's own name must win over another
    // item's equal short name ("Balaclava" against the short name of
    // "Balaclava (White)"), which items_by_name lets replace it.
    std::unordered_map<std::string, const rapidjson::Value*> full_exact;
    // Full names, then the other keys, cleaned as a reading is; the first in
    // list order wins a clash. full: the key is an item's full name.
    struct Normalized {
        const rapidjson::Value* item;
        bool full;
        bool shared = false;  // the full names of two items clean alike
    };
    std::unordered_map<std::string, Normalized> normalized;
    // Cleaned full names for near matching, in list order, and their items.
    std::vector<names::NearName> full_names;
    std::vector<const rapidjson::Value*> full_name_items;
    // Positions in full_names by zero_skeleton.
    std::unordered_map<std::u32string, std::vector<std::size_t>> zero_skeletons;

    // Room for a text of size bytes, zero-padded: the SIMD scans read whole
    // aligned 16-byte blocks, so the end is padded to cover the last. The
    // values take about as much again; more than that comes from the heap.
    char* reserve_text(std::size_t size);

    // Both indexes from a list of records, in list order, as the store keeps
    // them: the id, the lower-cased name and the lower-cased short name when
    // it differs; a later record under a key replaces an earlier one. Throws
    // when an element is not an object.
    void index_list(const rapidjson::Value& list);
    // The derived keys, once both indexes are complete. unspaced: the near
    // match compares names without their spaces (names::kNearByCharacters).
    void derive_keys(bool unspaced = false);

    // The search: exact, cleaned alike, near, then (with allow_substring)
    // the words-in-common fallback; each step in English first, then in the
    // local names. A reading near names of two items finds neither. Local
    // matches give this list's record of the item.
    const rapidjson::Value* find(const std::string& item_name, bool allow_substring,
                                 const LocalMatch& local = {}) const;
    // The item whose full name the text is, in English or in the local
    // names: exact, cleaned alike, or nearest and unambiguous; never a short
    // name, and none when the two languages name different items.
    const rapidjson::Value* full_name_of(const std::string& text, const LocalMatch& local = {}) const;

    // This list's record of the item with the id of record (from another
    // snapshot), or null.
    const rapidjson::Value* own(const rapidjson::Value* record) const;
};
