#pragma once
// The item index: one immutable state of the store (the items, both indexes
// over them and the keys derived from them) and the searches on it.
// Replaced whole, never changed once shared.

#include <cstddef>
#include <deque>
#include <memory_resource>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_text.h"
#include "platform/platform.h"
#include "prices/item.h"
#include "prices/name_matching.h"

// Keys in the order first added, each with its item; replacing a value
// keeps the key's place.
struct OrderedIndex {
    struct Entry {
        std::string key;
        const Item* item;
    };
    // A deque: its keys stay where they are, and the positions point at them.
    std::deque<Entry> entries;
    std::unordered_map<std::string_view, std::size_t> positions;

    OrderedIndex() = default;
    OrderedIndex(const OrderedIndex&) = delete;
    OrderedIndex& operator=(const OrderedIndex&) = delete;

    void put(std::string_view key, const Item* item);
    const Item* find(std::string_view key) const;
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

// What the searches compare a reading with, made from both indexes.
struct ExactKeys {
    // Lower-cased full names. An item's own name must win over another
    // item's equal short name ("Balaclava" against the short name of
    // "Balaclava (White)"), which items_by_name lets replace it.
    std::unordered_map<std::string, const Item*> full_exact;
    struct Named {
        std::string lower;
        const Item* item;
    };
    std::vector<Named> named;  // every full name once, in list order
};
struct NearKeys {
    // Full names, then the other keys, cleaned as a reading is; the first in
    // list order wins a clash. full: the key is an item's full name.
    struct Normalized {
        const Item* item;
        bool full;
        bool shared = false;  // the full names of two items clean alike
    };
    std::unordered_map<std::string, Normalized> normalized;
    // Cleaned full names for near matching, in list order, and their items.
    std::vector<names::NearName> full_names;
    std::vector<const Item*> full_name_items;
    // Positions in full_names by zero_skeleton.
    std::unordered_map<std::u32string, std::vector<std::size_t>> zero_skeletons;
};

// Memory for a snapshot's items in heap blocks the system backs with its
// large pages: thousands of items then cost a few page faults. The blocks go
// with the snapshot.
class LargePages : public std::pmr::memory_resource {
public:
    ~LargePages() override;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}  // in the destructor
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return &other == this; }
    struct Block {
        void* data;
        std::size_t size;
        std::align_val_t alignment;
    };
    std::vector<Block> blocks_;
};

struct PriceSnapshot {
private:
    LargePages pages_;
    std::pmr::monotonic_buffer_resource arena_;

public:
    // Room for about items items at once: a whole list in one block.
    explicit PriceSnapshot(std::size_t items = 0);

    std::pmr::deque<Item> items{&arena_};  // every item once; the indexes point here
    OrderedIndex by_name;
    OrderedIndex by_id;
    double last_update = 0;
    // The near match compares names without their spaces (names::kNearByCharacters).
    bool unspaced = false;

    // Both indexes from items, in their order, as the store keeps them: the
    // id, the lower-cased name and the lower-cased short name when it
    // differs; a later item under a key replaces an earlier one. A name
    // still a translation key is no name to find.
    void index_items();
    // The derived keys are made on first use, or ahead with prepare() (off
    // the thread that searches), once both indexes are complete.
    const ExactKeys& exact_keys() const;
    const NearKeys& near_keys() const;
    void prepare() const { near_keys(); }

    // The search: exact, cleaned alike, near, then (with allow_substring)
    // the words-in-common fallback; each step in English first, then in the
    // local names. A reading near names of two items finds neither. Local
    // matches give this list's item.
    const Item* find(const std::string& item_name, bool allow_substring, const LocalMatch& local = {}) const;
    // The item whose full name the text is, in English or in the local
    // names: exact, cleaned alike, or nearest and unambiguous; never a short
    // name, and none when the two languages name different items.
    const Item* full_name_of(const std::string& text, const LocalMatch& local = {}) const;

    // This list's item with the id of item (from another snapshot), or null.
    const Item* own(const Item* item) const;

    // Items read from a cache file hold their id and names at first; the
    // rest of each is read from its record when it is first handed out.
    // The snapshot keeps the file's text for them. A store that several
    // threads search reads them all before it shares the snapshot: reading
    // one rewrites it.
    json::Text& keep_text(json::Text text);
    void read_later(Item* item, char* record);
    // The item, read whole first when it waits. A record that turns out
    // damaged leaves the item with its id and names.
    const Item* whole(const Item* item) const;
    // Every item read whole, and the file's text let go; the number whose
    // records were damaged.
    std::size_t read_all() const;

private:
    mutable std::mutex waiting_mutex_;
    mutable std::unordered_map<const Item*, char*> waiting_;
    mutable json::Text text_;
    mutable std::once_flag exact_once_, near_once_;
    mutable std::unique_ptr<ExactKeys> exact_;
    mutable std::unique_ptr<NearKeys> near_;
};

// A snapshot of items (moved in), indexed in their order, its keys derived.
std::shared_ptr<PriceSnapshot> make_snapshot(std::vector<Item> items, bool unspaced = false);

// The name an item is found by: none while it is still a translation key.
const std::string* searchable_name(const Item& item);
const std::string* searchable_short_name(const Item& item);
