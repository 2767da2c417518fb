#pragma once
// Unicode text helpers shared by the name reader and the price store, so an
// OCR reading and a stored item name are cleaned the same way.

#include <string>
#include <string_view>
#include <vector>

// Cleans one OCR reading (UTF-8): first line only, stray leading frame
// characters dropped, anything but word characters, whitespace, "-", "(" and
// ")" removed, whitespace collapsed, "-" trimmed from both ends.
// Word characters are letters (category L), characters with a numeric value
// and "_"; whitespace is the Unicode White_Space property.
std::string clean_ocr_text(std::string_view text);

// Unicode lower-casing (full case mapping, root locale).
std::string unicode_lower(std::string_view text);

// ASCII letters lower-cased, other bytes kept: for codes, keys and setting
// values, which are compared without ICU.
std::string ascii_lower(std::string_view text);

// Leading and trailing Unicode whitespace removed.
std::string_view strip_whitespace(std::string_view text);

// The key a reading is compared by: clean_ocr_text, then unicode_lower.
std::string normalize_key(std::string_view text);

// Splits at runs of Unicode whitespace; empty pieces are dropped.
// The views point into text.
std::vector<std::string_view> split_words(std::string_view text);

// Code points of a UTF-8 text (malformed bytes become U+FFFD).
std::u32string to_code_points(std::string_view text);
