/*
 * Holds JSON text in zero-padded buffers and builds RapidJSON documents from it in two ways.
 * parse() copies the text, parses the copy in place and keeps both together, as the document's
 * strings point into it. document() parses a temporary copy into a document with strings of its
 * own. Syntax errors are left in the result for the caller to check.
 */
#include "base/json_text.h"

#include <cstring>
#include <stdexcept>

#include <rapidjson/error/en.h>

namespace json {

namespace {

// Below this a text is a plain string; above it the system's own pages.
constexpr std::size_t kLargeText = 1u << 20;

}  // namespace

// The size is taken before the padding is appended, so view() leaves the zeros out. This needs
// small_ declared ahead of size_.
Text::Text(std::string text) : small_(std::move(text)), size_(small_.size()) { small_.append(kPadding, '\0'); }

Text Text::copy_of(std::string_view text) {
    Text t = of_size(text.size());
    if (!text.empty()) std::memcpy(t.data(), text.data(), text.size());
    return t;
}

Text Text::of_size(std::size_t size) {
    Text t;
    t.size_ = size;
    if (size >= kLargeText) {
        // Zero-filled by the system, padding included.
        t.large_ = std::make_unique<platform::LargeBuffer>(size + kPadding);
    } else {
        t.small_.assign(size + kPadding, '\0');
    }
    return t;
}

rapidjson::ParseResult parse_in_place(rapidjson::Document& doc, char* padded_text) {
    rapidjson::ParseResult result;
    bool too_deep = false;
    auto parse = [&](rapidjson::Document& d) {
        result = read_events(padded_text, d, &too_deep);
        // On false, Populate does not take a half-built value into doc.
        return !result.IsError();
    };
    doc.Populate(parse);
    // A depth refusal ends the parse like any other error; the flag tells it apart. The 65th open
    // level triggers it.
    if (too_deep) throw std::runtime_error("nested more than " + std::to_string(kMaxDepth) + " levels deep");
    return result;
}

rapidjson::Document document(std::string_view text) {
    Text padded = Text::copy_of(text);
    rapidjson::Document doc;
    // Iterative: however deep a damaged text nests, the stack does not.
    rapidjson::StringStream stream(padded.data());
    doc.ParseStream<rapidjson::kParseIterativeFlag>(stream);
    return doc;
}

std::unique_ptr<Parsed> parse(std::string_view text) {
    auto parsed = std::make_unique<Parsed>();
    parsed->text = Text::copy_of(text);
    parsed->result = parse_in_place(parsed->doc, parsed->text);
    return parsed;
}

std::string describe_error(const rapidjson::ParseResult& result) {
    return "invalid JSON at byte " + std::to_string(result.Offset()) + ": " + rapidjson::GetParseError_En(result.Code());
}

const char* error_reason(const rapidjson::ParseResult& result) { return rapidjson::GetParseError_En(result.Code()); }

}  // namespace json
