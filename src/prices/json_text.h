#pragma once
// JSON parsing for the store: in place, with a depth limit.

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

// Records are four levels deep; the writer and the record walks recurse, so
// a far deeper document (a damaged file, a broken answer) is refused.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses the zero-padded text (PriceSnapshot::reserve_text) in place into
// doc. Throws std::runtime_error when it is nested too deep; a syntax error
// comes back for the caller to word.
rapidjson::ParseResult parse_in_place(rapidjson::Document& doc, char* text);

const char* parse_error_reason(const rapidjson::ParseResult& result);
// "invalid JSON at byte N: reason"
std::string describe_parse_error(const rapidjson::ParseResult& result);
