#pragma once
// How a reading is matched to item names, as pure functions on names: the
// game's slashed zero, near matches within a few slips, words in common.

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

std::size_t zeros_in(const std::u32string& text);

// Edit distance of reading a and name b (which has b_zeros zeros) when it is
// at most limit, otherwise limit + 1. A zero of the name read as one of its
// look-alikes, or not read at all, costs nothing. prev and cur are scratch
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

NearName near_name(std::string_view cleaned, std::size_t item);

// The name nearest a cleaned reading of 8 or more characters, within one slip
// per 10 characters; ties go to the first in list order. With unique_only, a
// reading as near to two items names neither. Null when none is near.
const NearName* nearest_name(const std::vector<NearName>& list, std::string_view cleaned_reading, bool unique_only);

}  // namespace names
