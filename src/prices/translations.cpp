/*
 * Turns the provider's translation text into a key-to-text map and uses that map to name the
 * traders. The translations are read as a stream of events without building a document, and the
 * map holds views into the text, so the text must outlive it. Trader names are copied into strings
 * and have no such tie. Damaged input ends in an exception whose message names the source.
 */
#include "prices/translations.h"

#include <stdexcept>

namespace {

// Local to this file; callers catch it as std::runtime_error.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Collects the strings directly inside the top-level "data" object. Arrays count towards depth
// too, so strings nested deeper are passed over. In {"data": {"a": "x"}} the key "data" comes at
// depth 1 and "a" at depth 2, giving "a" -> "x".
struct TranslationsReader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TranslationsReader> {
    Translations& names;
    std::size_t depth = 0;
    bool data_key = false;
    bool in_data = false;
    bool saw_data = false;
    std::string_view key;

    explicit TranslationsReader(Translations& out) : names(out) {}
    bool Default() { return true; }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (depth == 1) data_key = std::string_view(s, n) == "data";
        if (in_data && depth == 2) key = std::string_view(s, n);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (in_data && depth == 2) names[key] = std::string_view(s, n);
        return true;
    }
    bool StartObject() {
        ++depth;
        if (depth == 2 && data_key) in_data = saw_data = true;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        // Tested before the decrement, while depth is still that of the object being closed.
        if (depth == 2) in_data = false;
        --depth;
        return true;
    }
    bool StartArray() {
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth;
        return true;
    }
};

}  // namespace

Translations read_translations(json::Text& text, const char* file) {
    Translations names;
    names.reserve(1 << 14);
    TranslationsReader handler(names);
    bool too_deep = false;
    if (const auto r = json::read_events(text, handler, &too_deep); r.IsError()) {
        if (too_deep) throw Failure(std::string(file) + ": nested too deep");
        throw Failure(std::string(file) + ": " + json::describe_error(r));
    }
    if (!handler.saw_data) throw Failure(std::string(file) + ": no \"data\" object");
    return names;
}

std::string_view translated(const Translations& names, std::string_view key) {
    const auto it = names.find(key);
    return it == names.end() ? key : it->second;
}

bool is_untranslated(std::string_view name, std::string_view id) {
    // Needs at least one character after the space: with id "abc", "abc Name" matches and "abc "
    // does not.
    return !id.empty() && name.size() > id.size() + 1 && name.starts_with(id) && name[id.size()] == ' ';
}

TraderNames read_trader_names(json::Text& traders, const Translations& names) {
    rapidjson::Document doc;
    if (const auto r = json::parse_in_place(doc, traders); r.IsError())
        throw Failure("traders: " + json::describe_error(r));
    const auto data = doc.IsObject() ? doc.FindMember("data") : doc.MemberEnd();
    if (!doc.IsObject() || data == doc.MemberEnd() || !data->value.IsObject())
        throw Failure("traders: no \"data\" object");
    TraderNames out;
    for (const auto& m : data->value.GetObject()) {
        if (!m.value.IsObject()) continue;
        const auto name = m.value.FindMember("name");
        if (name == m.value.MemberEnd() || !name->value.IsString()) continue;
        const std::string id(m.name.GetString(), m.name.GetStringLength());
        std::string shown(translated(names, {name->value.GetString(), name->value.GetStringLength()}));
        const auto normalized = m.value.FindMember("normalizedName");
        // Without a usable normalized name the key itself stays. The length check also guarantees
        // the first character read below.
        if (is_untranslated(shown, id) && normalized != m.value.MemberEnd() && normalized->value.IsString() &&
            normalized->value.GetStringLength() > 0) {
            shown = normalized->value.GetString();
            for (char& c : shown)
                if (c == '-') c = ' ';
            if (shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
        }
        out.emplace(id, std::move(shown));
    }
    return out;
}
