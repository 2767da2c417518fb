/*
 * Prepares UTF-8 text for comparison: cleaning, lower-casing, trimming and splitting, with no
 * state kept between calls. normalize_key chains the two main steps, clean_ocr_text and then
 * unicode_lower. Both take a shortcut for plain ASCII; otherwise the cleaning decodes to code
 * points, filters them and encodes the rest again, while lower-casing goes through ICU. Offsets
 * are int32_t, as ICU's UTF-8 macros expect, so a text must stay below 2 GiB.
 */
#include "base/text_normalize.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

bool is_ascii(std::string_view text) {
    for (const char ch : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    return true;
}

bool is_space(UChar32 c) { return u_isUWhiteSpace(c); }

bool is_word(UChar32 c) {
    if (c == '_') return true;
    // The mask covers the letter categories only. A combining mark is not among them, so "e"
    // followed by U+0301 loses its accent in the cleaning.
    if (U_GET_GC_MASK(c) & U_GC_L_MASK) return true;
    // Wider than the decimal digits: U+00BD (one half) has a numeric value too and is kept.
    return u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
}

// Malformed bytes decode as U+FFFD, a symbol the cleaning removes.
std::u32string decode(std::string_view text) {
    std::u32string out;
    // Each code point uses up at least one byte, so this is an upper bound and the loop never
    // reallocates.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    uint8_t buf[U8_MAX_LENGTH];
    int32_t len = 0;
    UBool error = false;
    // Cannot fail for what decode returns: U8_NEXT rejects surrogates and values out of range, and
    // U+FFFD replaces them.
    U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    (void)error;
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
}

bool is_leading_junk(char32_t c) {
    return c == U')' || c == U'|' || c == U']' || c == U'}' || c == U'-' || is_space(static_cast<UChar32>(c));
}

bool is_kept(char32_t c) {
    return c == U'-' || c == U'(' || c == U')' || is_word(static_cast<UChar32>(c)) || is_space(static_cast<UChar32>(c));
}

}  // namespace

std::u32string to_code_points(std::string_view text) {
    // An ASCII byte equals its code point, so widening is enough. The check also keeps negative
    // chars from being sign-extended.
    if (is_ascii(text)) return std::u32string(text.begin(), text.end());
    return decode(text);
}

std::string_view strip_whitespace(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, n, c);
        // A malformed sequence counts as text and ends the trimming. For the bytes C2 A0 61 62 20,
        // begin stops at 2 and end at 4, which leaves "ab".
        if (c < 0 || !is_space(c)) break;
        begin = next;
    }
    int32_t end = n;
    // Bounded by begin, so a text of whitespace alone gives an empty view.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, 0, prev, c);
        if (c < 0 || !is_space(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    // -1 means "between words"; otherwise the offset where the current word began.
    int32_t start = -1;
    while (i < n) {
        // Taken before U8_NEXT moves i, so that a word ends before its separator. "a  bc" gives
        // [0, 1) at the first space, nothing at the second, and a new start at 3.
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        const bool space = c >= 0 && is_space(c);
        if (space && start >= 0) {
            words.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
            start = -1;
        } else if (!space && start < 0) {
            start = at;
        }
    }
    // The last word has no whitespace after it to close it.
    if (start >= 0) words.push_back(text.substr(static_cast<std::size_t>(start)));
    return words;
}

namespace {

// The same steps for plain ASCII, where the Unicode classes reduce to these.
std::string clean_ascii(std::string_view line) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto word = [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::size_t i = 0;
    // "(" is not in this set, so an opening bracket at the start survives.
    while (i < line.size() &&
           (line[i] == ')' || line[i] == '|' || line[i] == ']' || line[i] == '}' || line[i] == '-' || space(line[i]))) {
        ++i;
    }
    std::string kept;
    kept.reserve(line.size() - i);
    bool pending_space = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (space(c)) {
            // A space is only noted here and written once a kept character follows, so none lands
            // at either end. A removed character leaves the note standing: "a * b" becomes "a b"
            // with one space.
            pending_space = !kept.empty();
            continue;
        }
        if (!word(c) && c != '-' && c != '(' && c != ')') continue;
        if (pending_space) kept.push_back(' ');
        pending_space = false;
        kept.push_back(c);
    }
    // Hyphens go first because removing them can expose a space: "ab -" becomes "ab ", then "ab".
    // The front needs it too, since a dropped character can shield a hyphen from the leading run:
    // "*- ab" arrives here as "- ab".
    std::size_t begin = 0, end = kept.size();
    while (begin < end && kept[begin] == '-') ++begin;
    while (end > begin && kept[end - 1] == '-') --end;
    while (begin < end && kept[begin] == ' ') ++begin;
    while (end > begin && kept[end - 1] == ' ') --end;
    return kept.substr(begin, end - begin);
}

}  // namespace

std::string clean_ocr_text(std::string_view text) {
    // Without a newline, find returns npos and substr takes the whole text.
    const std::string_view line = text.substr(0, text.find('\n'));
    // Only the first line decides, so later lines cannot force the slower path. Both paths must
    // apply the same rules: a change to is_kept or is_leading_junk belongs in clean_ascii as well.
    if (is_ascii(line)) return clean_ascii(line);
    // 1. First line, trimmed.
    const std::u32string cps = decode(strip_whitespace(line));
    // 2. Leading run of frame characters.
    std::size_t i = 0;
    while (i < cps.size() && is_leading_junk(cps[i])) ++i;
    // 3 and 4. Keep the allowed characters and collapse whitespace runs
    // into single spaces, dropping them at both ends.
    std::u32string kept;
    kept.reserve(cps.size() - i);
    bool pending_space = false;
    for (; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (!is_kept(c)) continue;
        // is_kept lets whitespace through so that it reaches this test. Any kind, U+00A0 included,
        // turns into a plain space, which is why the final trim looks for U' ' alone.
        if (is_space(static_cast<UChar32>(c))) {
            pending_space = !kept.empty();
            continue;
        }
        if (pending_space) kept.push_back(U' ');
        pending_space = false;
        kept.push_back(c);
    }
    // 5. "-" from both ends, then whitespace.
    std::size_t begin = 0, end = kept.size();
    while (begin < end && kept[begin] == U'-') ++begin;
    while (end > begin && kept[end - 1] == U'-') --end;
    while (begin < end && kept[begin] == U' ') ++begin;
    while (end > begin && kept[end - 1] == U' ') --end;

    std::string out;
    out.reserve(end - begin);
    for (std::size_t k = begin; k < end; ++k) append_utf8(out, kept[k]);
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string unicode_lower(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return out;
    }
    std::string out;
    // An estimate only, as full case mapping can lengthen a text: U+0130 takes two bytes, its
    // lower case three.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                              status);
    // Falls back to the unchanged input rather than a partly filled result.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

// The order matters: U+0130 lower-cases to "i" plus a combining dot, which cleaning afterwards
// would remove.
std::string normalize_key(std::string_view text) { return unicode_lower(clean_ocr_text(text)); }
