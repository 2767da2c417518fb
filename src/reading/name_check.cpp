/*
 * Decides whether a raw OCR reading is an item's name. accepted() cleans the reading and then
 * takes one of two ways: with a store, the store's answer alone counts, tried first on the wrapped
 * name put together; without one, is_valid_item_name judges the shape of the text. Lengths and
 * shares are counted in code points, not bytes, so that scripts with longer UTF-8 forms are
 * measured alike.
 */
#include "reading/name_check.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "base/text_normalize.h"

namespace name_check {
namespace {

// The mask covers the Unicode letter categories in general, so Cyrillic, Han and kana count as
// letters along with Latin.
bool is_letter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
// Wider than 0 to 9: whatever has a numeric value in Unicode passes, such as "½".
bool is_digit(UChar32 c) { return u_getNumericValue(c) != U_NO_NUMERIC_VALUE; }
bool is_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Han and kana, with the marks they share ("ー" is of both kana).
bool is_unspaced_script(UChar32 c) {
    return uscript_hasScript(c, USCRIPT_HAN) || uscript_hasScript(c, USCRIPT_HIRAGANA) ||
           uscript_hasScript(c, USCRIPT_KATAKANA);
}

void append_utf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    int length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    // A value that is no valid code point sets error and adds nothing.
    if (!error) out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

bool is_valid_item_name(const std::string& text) {
    const std::u32string chars = to_code_points(text);
    const double length = static_cast<double>(chars.size());
    if (chars.size() < 4) return false;
    if (chars.size() > 80) return false;

    std::size_t name_chars = 0;
    std::size_t letters = 0;
    for (const char32_t ch : chars) {
        const auto c = static_cast<UChar32>(ch);
        const bool letter = is_letter(c);
        letters += letter;
        name_chars += letter || is_digit(c) || is_space(c) || c == '-' || c == '(' || c == ')';
    }
    // The length is a double, so these are real fractions. "AK-74M" has 6 name characters of 6 but
    // only 3 letters, and 0.5 fails the next check.
    if (name_chars / length < 0.8) return false;
    if (letters / length < 0.6) return false;

    std::size_t words = 0;
    std::size_t long_words = 0;
    std::size_t short_tokens = 0;
    for (const std::string_view token : split_words(text)) {
        const std::size_t size = to_code_points(token).size();
        // A token of exactly two characters counts both as a word and as a short one. "x y Bolts"
        // has 1 word and 2 short tokens and is refused below; "M4 of Bolts" has 3 and 2 and
        // passes.
        words += size >= 2;
        long_words += size >= 4;
        short_tokens += size <= 2;
    }
    if (words == 0) return false;
    if (long_words == 0) return false;
    if (short_tokens > words) return false;

    auto edge = [](char32_t c) {
        return c == '_' || c == '-' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '|' || c == '\\' || c == '/' || c == ' ';
    };
    std::size_t first = 0;
    std::size_t last = chars.size();
    while (first < last && edge(chars[first])) ++first;
    while (last > first && edge(chars[last - 1])) --last;
    // Framing characters do not count towards the minimum of four: "(Bolt)" keeps 4 and passes,
    // "(Kit)" keeps 3 and fails.
    return last - first >= 4;
}

std::string cleaned(std::string_view raw, bool unspaced) {
    std::string text = clean_ocr_text(raw);
    if (!unspaced) return text;
    // A space stays only where a side is not Han or kana: "AK-74 用弹匣".
    const std::u32string chars = to_code_points(text);
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // The index checks come first because the script checks read both neighbours; a space at
        // either end stays.
        if (chars[i] == U' ' && i > 0 && i + 1 < chars.size() &&
            is_unspaced_script(static_cast<UChar32>(chars[i - 1])) &&
            is_unspaced_script(static_cast<UChar32>(chars[i + 1])))
            continue;
        append_utf8(out, chars[i]);
    }
    return out;
}

std::optional<std::string> accepted(const std::string& raw, bool needs_store,
                                    const std::function<bool(const std::string&)>& names_item, bool unspaced) {
    const std::string text = cleaned(raw, unspaced);
    // needs_store matters only in this branch: without a store such a reading is refused, however
    // good it looks.
    if (!names_item) {
        if (needs_store || !is_valid_item_name(text)) return std::nullopt;
        return text;
    }
    // The game wraps a long name onto a second line. The first line alone
    // is a piece of the name, and may be another item's whole name
    // ("... 30-round magazine" of "... 30-round magazine (FDE)"): the two
    // lines together come first.
    const auto first_break = raw.find('\n');
    if (first_break != std::string::npos) {
        std::string joined = raw;
        // Only the first line feed is replaced, in a copy, so a third line stays behind its own
        // line feed.
        joined[first_break] = ' ';
        joined = cleaned(joined, unspaced);
        // When joining changed nothing, the store is asked just once, below.
        if (joined != text && !joined.empty() && names_item(joined)) return joined;
    }
    if (!text.empty() && names_item(text)) return text;
    return std::nullopt;
}

}  // namespace name_check
