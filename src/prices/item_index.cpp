#include "prices/item_index.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/text_normalize.h"
#include "prices/item_events.h"
#include "prices/translations.h"

void* LargePages::do_allocate(std::size_t bytes, std::size_t alignment) {
    // From the heap, where the leak checks see them; the big blocks in whole
    // large pages.
    const bool large = bytes >= platform::kLargePage / 2;
    const std::size_t size =
        large ? (bytes + platform::kLargePage - 1) / platform::kLargePage * platform::kLargePage : bytes;
    const std::align_val_t align{large ? std::max(alignment, platform::kLargePage) : alignment};
    void* data = ::operator new(size, align);
    blocks_.push_back({data, size, align});
    if (large) platform::advise_large_pages(data, size);
    return data;
}

LargePages::~LargePages() {
    for (const Block& b : blocks_) ::operator delete(b.data, b.alignment);
}

namespace {

// What a deque of items takes an item: a block of its own, and its place in the map.
constexpr std::size_t kItemRoom = sizeof(Item) + 2 * sizeof(void*);

}  // namespace

PriceSnapshot::PriceSnapshot(std::size_t expected)
    : arena_(std::max<std::size_t>(64u << 10, (expected + 16) * kItemRoom), &pages_) {}

void OrderedIndex::put(std::string_view key, const Item* item) {
    if (const auto it = positions.find(key); it != positions.end()) {
        entries[it->second].item = item;
        return;
    }
    const Entry& added = entries.emplace_back(Entry{std::string(key), item});
    positions.emplace(added.key, entries.size() - 1);
}

const Item* OrderedIndex::find(std::string_view key) const {
    const auto it = positions.find(key);
    return it == positions.end() ? nullptr : entries[it->second].item;
}

void OrderedIndex::reserve(std::size_t n) { positions.reserve(n); }

const std::string* searchable_name(const Item& item) {
    if (!item.name || item.name->empty() || is_untranslated(*item.name, item.id)) return nullptr;
    return &*item.name;
}

const std::string* searchable_short_name(const Item& item) {
    if (!item.short_name || item.short_name->empty() || is_untranslated(*item.short_name, item.id)) return nullptr;
    return &*item.short_name;
}

void PriceSnapshot::index_items() {
    by_id.reserve(items.size());
    by_name.reserve(items.size() * 2);
    for (const Item& item : items) {
        const std::string* name = searchable_name(item);
        const std::string* short_name = searchable_short_name(item);
        std::string lower = name ? unicode_lower(*name) : std::string();
        std::string short_lower = short_name ? unicode_lower(*short_name) : std::string();
        if (!item.id.empty()) by_id.put(item.id, &item);
        if (!lower.empty()) by_name.put(lower, &item);
        if (!short_lower.empty() && short_lower != lower) by_name.put(std::move(short_lower), &item);
    }
}

std::shared_ptr<PriceSnapshot> make_snapshot(std::vector<Item> items, bool unspaced) {
    auto snap = std::make_shared<PriceSnapshot>(items.size());
    snap->unspaced = unspaced;
    for (Item& item : items) snap->items.push_back(std::move(item));
    snap->index_items();
    snap->prepare();
    return snap;
}

const ExactKeys& PriceSnapshot::exact_keys() const {
    std::call_once(exact_once_, [this] {
        auto keys = std::make_unique<ExactKeys>();
        // items_by_id holds every item with an id in list order; items without
        // one are reached through their items_by_name entries.
        keys->named.reserve(by_id.entries.size());
        keys->full_exact.reserve(by_id.entries.size());
        for (const auto& entry : by_id.entries) {
            const std::string* name = searchable_name(*entry.item);
            if (!name) continue;
            keys->named.push_back({unicode_lower(*name), entry.item});
            // Among items of one name the later wins, as in items_by_name.
            keys->full_exact[keys->named.back().lower] = entry.item;
        }
        for (const auto& entry : by_name.entries) {
            if (!entry.item->id.empty() && by_id.find(entry.item->id) == entry.item) continue;
            const std::string* name = searchable_name(*entry.item);
            if (!name) continue;
            std::string lower = unicode_lower(*name);
            if (lower == entry.key && keys->full_exact.try_emplace(lower, entry.item).second)
                keys->named.push_back({std::move(lower), entry.item});
        }
        exact_ = std::move(keys);
    });
    return *exact_;
}

const NearKeys& PriceSnapshot::near_keys() const {
    std::call_once(near_once_, [this] {
        const ExactKeys& exact = exact_keys();
        auto keys = std::make_unique<NearKeys>();
        keys->normalized.reserve(exact.named.size() + by_name.entries.size());
        keys->full_names.reserve(exact.named.size());
        keys->full_name_items.reserve(exact.named.size());
        std::vector<NearKeys::Normalized*> full_name_keys;
        full_name_keys.reserve(exact.named.size());
        for (const auto& n : exact.named) {
            std::string key = normalize_key(n.lower);
            if (key.empty()) continue;
            const Item* item = exact.full_exact.at(n.lower);
            const auto [it, added] = keys->normalized.try_emplace(std::move(key), NearKeys::Normalized{item, true});
            if (added) {
                // The item's address tells items apart.
                keys->full_names.push_back(
                    names::near_name(it->first, reinterpret_cast<std::uintptr_t>(item), unspaced));
                keys->full_name_items.push_back(item);
                full_name_keys.push_back(&it->second);
            } else if (it->second.item != item) {
                it->second.shared = true;
            }
        }
        for (std::size_t i = 0; i < keys->full_names.size(); ++i) {
            keys->full_names[i].shared = full_name_keys[i]->shared;
            keys->zero_skeletons[names::zero_skeleton(keys->full_names[i].name)].push_back(i);
        }
        // The other keys: short names, and names another item's short name took.
        for (const auto& entry : by_name.entries) {
            const auto full = exact.full_exact.find(entry.key);
            if (full != exact.full_exact.end() && full->second == entry.item) continue;
            std::string key = normalize_key(entry.key);
            if (!key.empty()) keys->normalized.try_emplace(std::move(key), NearKeys::Normalized{entry.item, false});
        }
        near_ = std::move(keys);
    });
    return *near_;
}

namespace {

const Item* nearest_item(const PriceSnapshot& snap, const std::string& normalized, bool unique_only,
                         const names::NearRule& rule = names::kNearByWords) {
    const NearKeys& keys = snap.near_keys();
    const names::NearName* near = names::nearest_name(keys.full_names, normalized, unique_only, rule);
    return near ? keys.full_name_items[static_cast<std::size_t>(near - keys.full_names.data())] : nullptr;
}

const Item* exact_in(const PriceSnapshot& snap, const std::string& key) {
    const ExactKeys& keys = snap.exact_keys();
    if (const auto it = keys.full_exact.find(key); it != keys.full_exact.end()) return it->second;
    return snap.by_name.find(key);
}

const Item* cleaned_in(const PriceSnapshot& snap, const std::string& cleaned) {
    const NearKeys& keys = snap.near_keys();
    const auto it = keys.normalized.find(cleaned);
    return it == keys.normalized.end() ? nullptr : it->second.item;
}

struct Scored {
    const Item* item = nullptr;
    std::size_t score = 0;
};

Scored by_words_in(const PriceSnapshot& snap, const std::string& key, const std::vector<std::string_view>& key_words) {
    Scored best;
    for (const auto& entry : snap.by_name.entries) {
        if (entry.key.find(key) == std::string::npos && key.find(entry.key) == std::string::npos) continue;
        const std::size_t score = names::common_words(entry.key, key_words);
        if (score > best.score) best = {entry.item, score};
    }
    return best;
}

// The full-name check within one snapshot.
// whole: set when the text is the name found, not near it.
const Item* full_name_in(const PriceSnapshot& snap, const std::string& text, const names::NearRule& rule,
                         bool near_only, bool& whole) {
    whole = false;
    const std::string cleaned = normalize_key(text);
    if (cleaned.empty()) return nullptr;
    if (near_only) return nearest_item(snap, cleaned, true, rule);
    const NearKeys& keys = snap.near_keys();
    // A reading has lost what told such names apart.
    const auto n = keys.normalized.find(cleaned);
    if (n != keys.normalized.end() && n->second.shared) return nullptr;
    const Item* exact = nullptr;
    const std::string key(strip_whitespace(unicode_lower(text)));
    const ExactKeys& exact_keys = snap.exact_keys();
    if (const auto it = exact_keys.full_exact.find(key); it != exact_keys.full_exact.end()) {
        exact = it->second;
    } else if (n != keys.normalized.end()) {
        if (!n->second.full) return nullptr;
        exact = n->second.item;
    }
    if (!exact) return nearest_item(snap, cleaned, true, rule);
    // "Dorm room 118 key" is also what "Dorm room 110 key" reads as when its
    // slashed zero is taken for an 8, "Picture 1" what "Picture 10" reads as
    // when it is lost: such a reading names neither.
    std::u32string reading = to_code_points(cleaned);
    if (rule.ignore_spaces) reading = names::without_spaces(reading);
    if (const auto it = keys.zero_skeletons.find(names::zero_skeleton(reading)); it != keys.zero_skeletons.end()) {
        std::vector<std::size_t> row_a, row_b;
        for (const std::size_t i : it->second) {
            const auto& other = keys.full_names[i];
            if (keys.full_name_items[i] != exact &&
                names::bounded_distance(reading, other.name, other.zeros, 0, row_a, row_b) == 0)
                return nullptr;
        }
    }
    whole = true;
    return exact;
}

// One of the two, or none when they are different items.
const Item* agreed(const Item* a, const Item* b) {
    if (a && b && a != b) return nullptr;
    return a ? a : b;
}

}  // namespace

json::Text& PriceSnapshot::keep_text(json::Text text) {
    text_ = std::move(text);
    return text_;
}

void PriceSnapshot::read_later(Item* item, char* record) { waiting_.emplace(item, record); }

const Item* PriceSnapshot::whole(const Item* item) const {
    if (!item) return nullptr;
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    const auto it = waiting_.find(item);
    if (it == waiting_.end()) return item;
    // Not shared until now: the store hands out an item only once it is whole.
    Item& target = const_cast<Item&>(*item);
    const Item names = target;
    if (!read_record(it->second, target)) target = names;
    waiting_.erase(it);
    return item;
}

std::size_t PriceSnapshot::read_all() const {
    std::size_t damaged = 0;
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    for (const auto& [item, record] : waiting_) {
        Item& target = const_cast<Item&>(*item);
        const Item names = target;
        if (!read_record(record, target)) {
            target = names;
            ++damaged;
        }
    }
    waiting_.clear();
    // Nothing points into the file's text any more.
    text_ = json::Text();
    return damaged;
}

const Item* PriceSnapshot::own(const Item* item) const {
    if (!item || item->id.empty()) return nullptr;
    return by_id.find(item->id);
}

const Item* PriceSnapshot::find(const std::string& item_name, bool allow_substring, const LocalMatch& local) const {
    const PriceSnapshot* names = local.names;
    const bool local_keys = names && !local.near_only;
    const std::string key(strip_whitespace(unicode_lower(item_name)));
    if (const Item* exact = exact_in(*this, key)) return exact;
    if (local_keys)
        if (const Item* exact = own(exact_in(*names, key))) return exact;

    // A reading loses characters such as "." and "/" in cleaning, so compare
    // it with the names cleaned the same way before guessing by substrings.
    const std::string cleaned = normalize_key(item_name);
    if (!cleaned.empty()) {
        if (const Item* same = cleaned_in(*this, cleaned)) return same;
        if (local_keys)
            if (const Item* same = own(cleaned_in(*names, cleaned))) return same;
        const Item* near = nearest_item(*this, cleaned, false);
        // Never a guess between two items: the local near match is unique.
        const Item* near_local = names ? own(nearest_item(*names, cleaned, true, local.rule)) : nullptr;
        if (near && near_local) return near == near_local ? near : nullptr;
        if (near || near_local) return near ? near : near_local;
    }
    if (!allow_substring) return nullptr;

    const std::vector<std::string_view> key_words = names::distinct_words(key);
    if (key_words.empty()) return nullptr;  // no candidate could score
    Scored best = by_words_in(*this, key, key_words);
    // Words mean nothing in a language written without spaces.
    if (local_keys && !local.rule.ignore_spaces) {
        const Scored in_local = by_words_in(*names, key, key_words);
        if (in_local.score > best.score) best = {own(in_local.item), in_local.score};
    }
    return best.item;
}

const Item* PriceSnapshot::full_name_of(const std::string& text, const LocalMatch& local) const {
    bool english_whole = false, local_whole = false;
    const Item* english = full_name_in(*this, text, names::kNearByWords, false, english_whole);
    if (!local.names) return english;
    const Item* in_local = own(full_name_in(*local.names, text, local.rule, local.near_only, local_whole));
    // A whole name in one language is not turned down for a near one in the
    // other, as the search takes it first.
    if (english_whole != local_whole) return english_whole ? english : in_local;
    return agreed(english, in_local);
}
