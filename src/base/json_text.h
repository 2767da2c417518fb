#pragma once
// Every JSON text the program reads is parsed through here. The parser skips
// white space 16 bytes at a time (RAPIDJSON_SSE2, set for the whole build),
// so each text is zero-padded at its end; and no text may nest deeper than
// kMaxDepth, since the writers and the record walks recurse.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include "platform/platform.h"

namespace json {

inline constexpr std::size_t kMaxDepth = 64;
// More than one 16-byte block, so a scan that starts in the last byte of the
// text stays inside.
inline constexpr std::size_t kPadding = 64;
// In place: strings point into the text, which a parse spends.
inline constexpr unsigned kFlags = rapidjson::kParseInsituFlag;

// A text with its padding, parsed in place. Texts of a megabyte or more live
// in memory of their own, which goes back to the system when they do.
class Text {
public:
    Text() = default;
    explicit Text(std::string text);  // takes it and pads it
    static Text copy_of(std::string_view text);
    // Room for size bytes, to be filled through data().
    static Text of_size(std::size_t size);

    char* data() { return large_ ? large_->data() : small_.data(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {large_ ? large_->data() : small_.data(), size_}; }

private:
    std::string small_;
    std::unique_ptr<platform::LargeBuffer> large_;
    std::size_t size_ = 0;
};

// Refuses to go deeper than kMaxDepth, which also bounds the recursive
// reader's own recursion (a text of "[[[[..." once overflowed the stack),
// and hands every other event on.
template <class Handler>
struct DepthLimit {
    Handler& inner;
    std::size_t depth = 0;
    bool too_deep = false;

    bool Null() { return inner.Null(); }
    bool Bool(bool b) { return inner.Bool(b); }
    bool Int(int i) { return inner.Int(i); }
    bool Uint(unsigned i) { return inner.Uint(i); }
    bool Int64(std::int64_t i) { return inner.Int64(i); }
    bool Uint64(std::uint64_t i) { return inner.Uint64(i); }
    bool Double(double d) { return inner.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return inner.RawNumber(str, length, copy);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return inner.String(str, length, copy); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return inner.Key(str, length, copy); }
    bool StartObject() { return enter() && inner.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return inner.EndObject(members);
    }
    bool StartArray() { return enter() && inner.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return inner.EndArray(elements);
    }
    bool enter() {
        if (++depth <= kMaxDepth) return true;
        too_deep = true;
        return false;
    }
};

// Hands the events of a padded text to handler, in place. Normal precision:
// this RapidJSON's full-precision path reads a long run of zero digits as a
// random number; the normal path is exact for the integers prices are.
// Sets too_deep (when given) for a text nested past kMaxDepth, which then
// comes back as an error.
template <class Handler>
rapidjson::ParseResult read_events(char* padded_text, Handler& handler, bool* too_deep = nullptr) {
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(padded_text);
    DepthLimit<Handler> limit{handler};
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, limit);
    if (too_deep) *too_deep = limit.too_deep;
    return result;
}
template <class Handler>
rapidjson::ParseResult read_events(Text& text, Handler& handler, bool* too_deep = nullptr) {
    return read_events(text.data(), handler, too_deep);
}

// The events of the one value that starts at text (inside a padded text),
// in place; consumed is set to the bytes it took.
template <class Handler>
rapidjson::ParseResult read_value_events(char* text, Handler& handler, std::size_t& consumed,
                                         bool* too_deep = nullptr) {
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(text);
    DepthLimit<Handler> limit{handler};
    const rapidjson::ParseResult result = reader.Parse<kFlags | rapidjson::kParseStopWhenDoneFlag>(stream, limit);
    consumed = stream.Tell();
    if (too_deep) *too_deep = limit.too_deep;
    return result;
}

// Parses a padded text in place into doc. Throws std::runtime_error when it
// nests too deep; a syntax error comes back for the caller to word.
rapidjson::ParseResult parse_in_place(rapidjson::Document& doc, char* padded_text);
inline rapidjson::ParseResult parse_in_place(rapidjson::Document& doc, Text& text) {
    return parse_in_place(doc, text.data());
}

// A document together with the text it points into.
struct Parsed {
    Text text;
    rapidjson::Document doc;
    rapidjson::ParseResult result;
    bool ok() const { return !result.IsError(); }
};
// Parses a copy of text; throws std::runtime_error when it nests too deep.
std::unique_ptr<Parsed> parse(std::string_view text);

// A document of its own (strings copied, not pointing into text), parsed
// from a padded copy of text. A syntax error shows in its HasParseError().
rapidjson::Document document(std::string_view text);

const char* error_reason(const rapidjson::ParseResult& result);
// "invalid JSON at byte N: reason"
std::string describe_error(const rapidjson::ParseResult& result);

}  // namespace json
