#include "prices/local_names.h"

#include <stdexcept>
#include <string_view>

#include "base/json_text.h"

using rapidjson::SizeType;

namespace {

struct NamesHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NamesHandler> {
    LocalNames& out;
    std::size_t depth = 0;
    bool data_key = false;
    bool in_data = false;
    std::string_view key;

    explicit NamesHandler(LocalNames& names) : out(names) {}
    bool Default() { return true; }
    bool Key(const char* s, SizeType n, bool) {
        if (depth == 1) data_key = std::string_view(s, n) == "data";
        if (in_data && depth == 2) key = std::string_view(s, n);
        return true;
    }
    bool String(const char* s, SizeType n, bool) {
        if (!in_data || depth != 2) return true;
        const std::string_view text(s, n);
        // "<id> Name", "<id> ShortName"; descriptions and the rest are not needed.
        for (const std::string_view suffix : {std::string_view(" Name"), std::string_view(" ShortName")}) {
            if (key.size() <= suffix.size() || !key.ends_with(suffix)) continue;
            auto& names = out.by_id[std::string(key.substr(0, key.size() - suffix.size()))];
            (suffix == " Name" ? names.name : names.short_name) = std::string(text);
        }
        return true;
    }
    bool StartObject() {
        ++depth;
        if (depth == 2 && data_key) in_data = true;
        return true;
    }
    bool EndObject(SizeType) {
        if (depth == 2) in_data = false;
        --depth;
        return true;
    }
    bool StartArray() {
        ++depth;
        return true;
    }
    bool EndArray(SizeType) {
        --depth;
        return true;
    }
};

}  // namespace

std::shared_ptr<LocalNames> local_names_from_file(json::Text& body, std::string language) {
    auto names = std::make_shared<LocalNames>();
    names->language = std::move(language);
    names->by_id.reserve(1 << 13);
    NamesHandler handler(*names);
    bool too_deep = false;
    if (const auto r = json::read_events(body, handler, &too_deep); r.IsError()) {
        if (too_deep) throw std::runtime_error("nested too deep");
        throw std::runtime_error(json::describe_error(r));
    }
    // A name-less entry (only a short name) is of no use.
    std::erase_if(names->by_id, [](const auto& entry) { return entry.second.name.empty(); });
    if (names->by_id.empty()) throw std::runtime_error("no item names in it");
    return names;
}

std::shared_ptr<PriceSnapshot> local_index(const PriceSnapshot& list, const LocalNames& names, bool unspaced) {
    auto index = std::make_shared<PriceSnapshot>(names.by_id.size());
    index->unspaced = unspaced;
    for (const auto& entry : list.by_id.entries) {
        const auto it = names.by_id.find(entry.key);
        if (it == names.by_id.end()) continue;
        const Item& english = *entry.item;
        const bool english_name = english.name && it->second.name == *english.name;
        if (english_name && (it->second.short_name.empty() || english.short_name == it->second.short_name)) continue;
        Item& item = index->items.emplace_back();
        item.id = entry.key;
        // An English name is the list's to match, by English rules: a near
        // match by the language's rule among the few English names kept here
        // would take a name cut short for another item's, and turn down the
        // whole name of an item left out.
        if (!english_name) item.name = it->second.name;
        if (!it->second.short_name.empty()) item.short_name = it->second.short_name;
    }
    index->index_items();
    index->prepare();
    return index;
}
