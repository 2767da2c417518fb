#include "prices/item_index.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "base/text_normalize.h"

using rapidjson::Value;

namespace {

std::string_view string_member(const Value& obj, const char* name) {
    const auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsString()) return {};
    return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace

void OrderedIndex::put(std::string key, const Value* item) {
    const auto [it, added] = positions.try_emplace(key, entries.size());
    if (added) {
        entries.push_back({std::move(key), item});
    } else {
        entries[it->second].item = item;
    }
}

const Value* OrderedIndex::find(const std::string& key) const {
    const auto it = positions.find(key);
    return it == positions.end() ? nullptr : entries[it->second].item;
}

void OrderedIndex::reserve(std::size_t n) {
    entries.reserve(n);
    positions.reserve(n);
}

char* PriceSnapshot::reserve_text(std::size_t size) {
    const std::size_t padded = (size + 1 + 15) / 16 * 16 + 16;
    const std::size_t pool_size = size + size / 4 + (64u << 10);
    block = std::make_unique<platform::LargeBuffer>(padded + pool_size);
    pool = std::make_unique<rapidjson::MemoryPoolAllocator<>>(block->data() + padded, pool_size);
    doc = rapidjson::Document(pool.get());
    return block->data();
}

void PriceSnapshot::index_list(const Value& list) {
    const auto items = list.GetArray();
    by_id.reserve(items.Size());
    by_name.reserve(items.Size() * 2);
    for (const auto& item : items) {
        if (!item.IsObject()) throw std::runtime_error("an element of \"items\" is not an object");
        std::string id(string_member(item, "id"));
        std::string name = unicode_lower(string_member(item, "name"));
        std::string short_name = unicode_lower(string_member(item, "shortName"));
        if (!id.empty()) by_id.put(std::move(id), &item);
        if (!name.empty()) by_name.put(name, &item);
        if (!short_name.empty() && short_name != name) by_name.put(std::move(short_name), &item);
    }
}

void PriceSnapshot::derive_keys(bool unspaced) {
    // items_by_id holds every item with an id in list order; items without
    // one are reached through their items_by_name entries.
    struct Named {
        std::string lower;
        const Value* item;
    };
    std::vector<Named> named;
    named.reserve(by_id.entries.size());
    full_exact.reserve(by_id.entries.size());
    for (const auto& entry : by_id.entries) {
        const std::string_view name = string_member(*entry.item, "name");
        if (name.empty()) continue;
        named.push_back({unicode_lower(name), entry.item});
        // Among items of one name the later wins, as in items_by_name.
        full_exact[named.back().lower] = entry.item;
    }
    std::vector<const OrderedIndex::Entry*> other_keys;
    other_keys.reserve(by_name.entries.size());
    for (const auto& entry : by_name.entries) {
        const std::string_view name = string_member(*entry.item, "name");
        std::string lower = unicode_lower(name);
        if (lower != entry.key) {
            other_keys.push_back(&entry);
        } else if (full_exact.try_emplace(lower, entry.item).second) {
            named.push_back({std::move(lower), entry.item});
        }
    }
    normalized.reserve(named.size() + other_keys.size());
    full_names.reserve(named.size());
    full_name_items.reserve(named.size());
    std::vector<Normalized*> full_name_keys;
    full_name_keys.reserve(named.size());
    for (const auto& n : named) {
        std::string key = normalize_key(n.lower);
        if (key.empty()) continue;
        const Value* item = full_exact.at(n.lower);
        const auto [it, added] = normalized.try_emplace(std::move(key), Normalized{item, true});
        if (added) {
            // The record's address tells items apart.
            full_names.push_back(names::near_name(it->first, reinterpret_cast<std::uintptr_t>(item), unspaced));
            full_name_items.push_back(item);
            full_name_keys.push_back(&it->second);
        } else if (it->second.item != item) {
            it->second.shared = true;
        }
    }
    for (std::size_t i = 0; i < full_names.size(); ++i) {
        full_names[i].shared = full_name_keys[i]->shared;
        zero_skeletons[names::zero_skeleton(full_names[i].name)].push_back(i);
    }
    for (const auto* entry : other_keys) {
        std::string key = normalize_key(entry->key);
        if (!key.empty()) normalized.try_emplace(std::move(key), Normalized{entry->item, false});
    }
}

namespace {

const Value* nearest_item(const PriceSnapshot& snap, const std::string& normalized, bool unique_only,
                          const names::NearRule& rule = names::kNearByWords) {
    const names::NearName* near = names::nearest_name(snap.full_names, normalized, unique_only, rule);
    return near ? snap.full_name_items[static_cast<std::size_t>(near - snap.full_names.data())] : nullptr;
}

const Value* exact_in(const PriceSnapshot& snap, const std::string& key) {
    if (const auto it = snap.full_exact.find(key); it != snap.full_exact.end()) return it->second;
    return snap.by_name.find(key);
}

const Value* cleaned_in(const PriceSnapshot& snap, const std::string& cleaned) {
    const auto it = snap.normalized.find(cleaned);
    return it == snap.normalized.end() ? nullptr : it->second.item;
}

struct Scored {
    const Value* item = nullptr;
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
const Value* full_name_in(const PriceSnapshot& snap, const std::string& text, const names::NearRule& rule,
                          bool near_only, bool& whole) {
    whole = false;
    const std::string cleaned = normalize_key(text);
    if (cleaned.empty()) return nullptr;
    if (near_only) return nearest_item(snap, cleaned, true, rule);
    // A reading has lost what told such names apart.
    const auto n = snap.normalized.find(cleaned);
    if (n != snap.normalized.end() && n->second.shared) return nullptr;
    const Value* exact = nullptr;
    const std::string key(strip_whitespace(unicode_lower(text)));
    if (const auto it = snap.full_exact.find(key); it != snap.full_exact.end()) {
        exact = it->second;
    } else if (n != snap.normalized.end()) {
        if (!n->second.full) return nullptr;
        exact = n->second.item;
    }
    if (!exact) return nearest_item(snap, cleaned, true, rule);
    // "Dorm room 118 key" is also what "Dorm room 110 key" reads as when its
    // slashed zero is taken for an 8, "Picture 1" what "Picture 10" reads as
    // when it is lost: such a reading names neither.
    std::u32string reading = to_code_points(cleaned);
    if (rule.ignore_spaces) reading = names::without_spaces(reading);
    if (const auto it = snap.zero_skeletons.find(names::zero_skeleton(reading)); it != snap.zero_skeletons.end()) {
        std::vector<std::size_t> row_a, row_b;
        for (const std::size_t i : it->second) {
            const auto& other = snap.full_names[i];
            if (snap.full_name_items[i] != exact &&
                names::bounded_distance(reading, other.name, other.zeros, 0, row_a, row_b) == 0)
                return nullptr;
        }
    }
    whole = true;
    return exact;
}

// One of the two, or none when they are different items.
const Value* agreed(const Value* a, const Value* b) {
    if (a && b && a != b) return nullptr;
    return a ? a : b;
}

}  // namespace

const Value* PriceSnapshot::own(const Value* record) const {
    if (!record) return nullptr;
    const std::string_view id = string_member(*record, "id");
    return id.empty() ? nullptr : by_id.find(std::string(id));
}

const Value* PriceSnapshot::find(const std::string& item_name, bool allow_substring, const LocalMatch& local) const {
    const PriceSnapshot* names = local.names;
    const bool local_keys = names && !local.near_only;
    const std::string key(strip_whitespace(unicode_lower(item_name)));
    if (const Value* exact = exact_in(*this, key)) return exact;
    if (local_keys)
        if (const Value* exact = own(exact_in(*names, key))) return exact;

    // A reading loses characters such as "." and "/" in cleaning, so compare
    // it with the names cleaned the same way before guessing by substrings.
    const std::string cleaned = normalize_key(item_name);
    if (!cleaned.empty()) {
        if (const Value* same = cleaned_in(*this, cleaned)) return same;
        if (local_keys)
            if (const Value* same = own(cleaned_in(*names, cleaned))) return same;
        const Value* near = nearest_item(*this, cleaned, false);
        // Never a guess between two items: the local near match is unique.
        const Value* near_local = names ? own(nearest_item(*names, cleaned, true, local.rule)) : nullptr;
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

const Value* PriceSnapshot::full_name_of(const std::string& text, const LocalMatch& local) const {
    bool english_whole = false, local_whole = false;
    const Value* english = full_name_in(*this, text, names::kNearByWords, false, english_whole);
    if (!local.names) return english;
    const Value* in_local = own(full_name_in(*local.names, text, local.rule, local.near_only, local_whole));
    // A whole name in one language is not turned down for a near one in the
    // other, as the search takes it first.
    if (english_whole != local_whole) return english_whole ? english : in_local;
    return agreed(english, in_local);
}
