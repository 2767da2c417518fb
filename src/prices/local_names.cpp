#include "prices/local_names.h"

#include <stdexcept>
#include <string_view>

#include <rapidjson/reader.h>

#include "prices/json_text.h"

using rapidjson::SizeType;
using rapidjson::Value;

namespace {

constexpr unsigned kFlags = rapidjson::kParseInsituFlag;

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
        return depth <= kMaxJsonDepth;
    }
    bool EndObject(SizeType) {
        if (depth == 2) in_data = false;
        --depth;
        return true;
    }
    bool StartArray() {
        ++depth;
        return depth <= kMaxJsonDepth;
    }
    bool EndArray(SizeType) {
        --depth;
        return true;
    }
};

std::string_view string_member(const Value& obj, const char* name) {
    const auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsString()) return {};
    return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace

std::shared_ptr<LocalNames> local_names_from_file(std::string& body, std::string language) {
    auto names = std::make_shared<LocalNames>();
    names->language = std::move(language);
    names->by_id.reserve(1 << 13);
    NamesHandler handler(*names);
    rapidjson::Reader reader;
    // This parse shares its reader's code with the cache file's, which skips
    // text 16 bytes at a time: without padding it read past a short body's end.
    body.append(16, '\0');
    rapidjson::InsituStringStream in(body.data());
    if (const auto r = reader.Parse<kFlags>(in, handler); r.IsError()) {
        if (handler.depth > kMaxJsonDepth) throw std::runtime_error("nested too deep");
        throw std::runtime_error(describe_parse_error(r));
    }
    // A name-less entry (only a short name) is of no use.
    std::erase_if(names->by_id, [](const auto& entry) { return entry.second.name.empty(); });
    if (names->by_id.empty()) throw std::runtime_error("no item names in it");
    return names;
}

std::shared_ptr<PriceSnapshot> local_index(const PriceSnapshot& list, const LocalNames& names, bool unspaced) {
    auto index = std::make_shared<PriceSnapshot>();
    auto& alloc = index->doc.GetAllocator();
    index->doc.SetArray();
    for (const auto& entry : list.by_id.entries) {
        const auto it = names.by_id.find(entry.key);
        if (it == names.by_id.end()) continue;
        const std::string_view name = string_member(*entry.item, "name");
        const std::string_view short_name = string_member(*entry.item, "shortName");
        const bool english_name = it->second.name == name;
        if (english_name && (it->second.short_name.empty() || it->second.short_name == short_name)) continue;
        Value record(rapidjson::kObjectType);
        record.AddMember("id", Value(entry.key.c_str(), static_cast<SizeType>(entry.key.size()), alloc), alloc);
        // An English name is the list's to match, by English rules: a near
        // match by the language's rule among the few English names kept here
        // would take a name cut short for another item's, and turn down the
        // whole name of an item left out.
        if (!english_name)
            record.AddMember(
                "name", Value(it->second.name.c_str(), static_cast<SizeType>(it->second.name.size()), alloc), alloc);
        if (!it->second.short_name.empty())
            record.AddMember(
                "shortName",
                Value(it->second.short_name.c_str(), static_cast<SizeType>(it->second.short_name.size()), alloc),
                alloc);
        index->doc.PushBack(record, alloc);
    }
    index->index_list(index->doc);
    index->derive_keys(unspaced);
    return index;
}
