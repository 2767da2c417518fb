// The cache file is mostly indentation: let the parser skip it 16 bytes at a
// time (SSE2 is part of every x86-64 processor). Every text parsed here is
// padded for it.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2) && !defined(RAPIDJSON_SSE42)
#define RAPIDJSON_SSE2
#endif

#include "prices/json_text.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <rapidjson/error/en.h>

namespace {

// Hands the reader's events to the document and refuses to go deeper than
// kMaxJsonDepth, which also bounds the recursive reader's own recursion (a
// cache file of "[[[[..." once overflowed the stack). The recursive reader
// is about a third faster than the iterative one on the 10 MB list. Normal
// precision: this RapidJSON's full-precision path reads a long run of zero
// digits ("0.000...0") as a random number; the normal path is within a few
// units of the last place, and exact for the integers prices are.
struct DepthLimit {
    rapidjson::Document& doc;
    std::size_t depth = 0;
    bool too_deep = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(std::int64_t i) { return doc.Int64(i); }
    bool Uint64(std::uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) { return doc.RawNumber(str, length, copy); }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return doc.String(str, length, copy); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return doc.Key(str, length, copy); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return doc.EndObject(members);
    }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return doc.EndArray(elements);
    }
    bool enter() {
        if (++depth <= kMaxJsonDepth) return true;
        too_deep = true;
        return false;
    }
};

}  // namespace

rapidjson::ParseResult parse_in_place(rapidjson::Document& doc, char* text) {
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(text);
    DepthLimit limit{doc};
    rapidjson::ParseResult result;
    auto parse = [&](rapidjson::Document&) {
        result = reader.Parse<rapidjson::kParseInsituFlag>(stream, limit);
        return !result.IsError();
    };
    doc.Populate(parse);
    if (limit.too_deep) throw std::runtime_error("nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    return result;
}

std::string describe_parse_error(const rapidjson::ParseResult& result) {
    return "invalid JSON at byte " + std::to_string(result.Offset()) + ": " + rapidjson::GetParseError_En(result.Code());
}

const char* parse_error_reason(const rapidjson::ParseResult& result) { return rapidjson::GetParseError_En(result.Code()); }
