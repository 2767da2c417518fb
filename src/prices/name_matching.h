#pragma once
// How a reading is matched to item names, as pure functions on names: the
// game's slashed zero, Latin and Cyrillic letters that look alike, near
// matches within a few slips (by words, or by characters for languages
// written without spaces), words in common.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace names {

// The game writes zero with a slash, which OCR reads as one of these (after
// cleaning and lower-casing) about as often as a zero.
bool reads_as_zero(char32_t c);

// The key under which a reading finds every name it could be read from with
// its zeros read as something else or lost: both without any of those.
std::u32string zero_skeleton(const std::u32string& text);

// One letter for the Latin and Cyrillic letters OCR takes for each other
// (А/A, В/B, Е/E, К/K, М/M, Н/H, О/O, Р/P, С/C, Т/T, Х/X, у/y, ...), in
// either case: the lower-case Latin one. Anything else as it is, Latin
// capitals lower-cased.
char32_t fold_lookalike(char32_t c);

// The text without its white space: names written without spaces between
// words are compared so, as OCR puts them in or leaves them out.
std::u32string without_spaces(const std::u32string& text);

// How near a reading must come to a name.
struct NearRule {
    std::size_t min_length = 8;  // code points of the reading, at least
    std::size_t per_slip = 10;  // one slip per so many code points, at least one
    bool ignore_spaces = false;  // the reading's spaces are dropped, as the names' were
    // With unique_only, another item's name must lie more than this many
    // slips further than the nearest, or the reading names neither.
    std::size_t margin = 0;
    // A reading near another translation's names: the words that name the
    // item rather than describe it (those with a digit, or of three
    // characters or fewer: "SKS", "BP", "20") must stand in both alike.
    bool keep_short_words = false;
};
// Words with spaces between them.
inline constexpr NearRule kNearByWords{};
// Chinese and Japanese: short names of many-stroke characters.
inline constexpr NearRule kNearByCharacters{4, 6, true};
// Korean: a Hangul character is a syllable, and the names of variants differ
// by one or two ("긴 패널", "짧은 패널"): a slip nearer one than the other is
// no choice between them.
inline constexpr NearRule kNearBySyllables{8, 10, false, 1};
// A language matched against a neighbour's names (Mexico's Spanish against
// Spain's): an item the neighbour names otherwise is not in the list at all,
// so a reading must be much nearer, and agree in its models and counts.
inline constexpr NearRule kNearTranslated{8, 20, false, 0, true};

std::size_t zeros_in(const std::u32string& text);

// Edit distance of reading a and name b (which has b_zeros zeros) when it is
// at most limit, otherwise limit + 1. A zero of the name read as one of its
// look-alikes, or not read at all, costs nothing; so do a letter read as its
// look-alike of the other script, and the name's O read as a (slashed) zero. prev and cur are scratch
// rows, kept by the caller across calls.
std::size_t bounded_distance(const std::u32string& a, const std::u32string& b, std::size_t b_zeros, std::size_t limit,
                             std::vector<std::size_t>& prev, std::vector<std::size_t>& cur);

// The distinct whitespace-separated words of text, in order.
std::vector<std::string_view> distinct_words(std::string_view text);

// Counts the distinct words of text that are among key_words.
std::size_t common_words(std::string_view text, const std::vector<std::string_view>& key_words);

// One cleaned full name for near matching. item tells the names of different
// items apart; shared: the full names of two items clean alike to this one.
struct NearName {
    std::u32string name;
    std::size_t zeros = 0;
    std::size_t item = 0;
    bool shared = false;
};

// ignore_spaces: the name without its spaces (NearRule::ignore_spaces).
NearName near_name(std::string_view cleaned, std::size_t item, bool ignore_spaces = false);

// Whether every word with a digit or of three code points or fewer, of
// either, is one of the other's words (look-alikes and zeros as
// bounded_distance takes them).
bool keeps_short_words(const std::u32string& reading, const std::u32string& name);

// The name nearest a cleaned reading of rule.min_length or more characters,
// within one slip per rule.per_slip characters; ties go to the first in list
// order. With unique_only, a reading as near to two items (within
// rule.margin) names neither.
// Null when none is near.
const NearName* nearest_name(const std::vector<NearName>& list, std::string_view cleaned_reading, bool unique_only,
                             const NearRule& rule = kNearByWords);

}  // namespace names
