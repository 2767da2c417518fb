#include "prices/name_matching.h"

#include <algorithm>

#include "base/text_normalize.h"

namespace names {

bool reads_as_zero(char32_t c) {
    return c == U'0' || c == U'9' || c == U'6' || c == U'8' || c == U'o' || c == U'q' || c == U'd' || c == U'\u00f8';
}

namespace {

// A reading's character for a name's: the same, or any of those for a zero.
bool same_glyph(char32_t reading, char32_t name) { return reading == name || (name == U'0' && reads_as_zero(reading)); }

}  // namespace

std::u32string zero_skeleton(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        if (!reads_as_zero(c)) out.push_back(c);
    return out;
}

std::size_t zeros_in(const std::u32string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), U'0'));
}

std::size_t bounded_distance(const std::u32string& a, const std::u32string& b, std::size_t b_zeros, std::size_t limit,
                             std::vector<std::size_t>& prev, std::vector<std::size_t>& cur) {
    const std::size_t n = a.size(), m = b.size();
    if (n > m + limit || m > n + limit + b_zeros) return limit + 1;
    prev.resize(m + 1);
    cur.resize(m + 1);
    auto lost = [&](std::size_t j) -> std::size_t { return b[j - 1] == U'0' ? 0 : 1; };
    prev[0] = 0;
    for (std::size_t j = 1; j <= m; ++j) prev[j] = prev[j - 1] + lost(j);
    for (std::size_t i = 1; i <= n; ++i) {
        cur[0] = i;
        std::size_t row_min = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t sub = prev[j - 1] + (same_glyph(a[i - 1], b[j - 1]) ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + lost(j), sub});
            row_min = std::min(row_min, cur[j]);
        }
        if (row_min > limit) return limit + 1;
        std::swap(prev, cur);
    }
    return std::min(prev[m], limit + 1);
}

std::vector<std::string_view> distinct_words(std::string_view text) {
    std::vector<std::string_view> words;
    for (const auto word : split_words(text)) {
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    return words;
}

std::size_t common_words(std::string_view text, const std::vector<std::string_view>& key_words) {
    std::size_t n = 0;
    for (const auto word : distinct_words(text)) {
        if (std::find(key_words.begin(), key_words.end(), word) != key_words.end()) ++n;
    }
    return n;
}

NearName near_name(std::string_view cleaned, std::size_t item) {
    NearName n;
    n.name = to_code_points(cleaned);
    n.zeros = zeros_in(n.name);
    n.item = item;
    return n;
}

const NearName* nearest_name(const std::vector<NearName>& list, std::string_view cleaned_reading, bool unique_only) {
    const std::u32string reading = to_code_points(cleaned_reading);
    if (reading.size() < 8) return nullptr;
    const std::size_t limit = std::max<std::size_t>(1, reading.size() / 10);
    std::size_t best = limit + 1;
    const NearName* best_name = nullptr;
    bool tied = false;
    std::vector<std::size_t> row_a, row_b;
    for (const auto& full : list) {
        // Searching within best (not best - 1) finds the ties too.
        const std::size_t bound = unique_only ? std::min(best, limit) : best - 1;
        const std::size_t d = bounded_distance(reading, full.name, full.zeros, bound, row_a, row_b);
        if (d < best) {
            best = d;
            best_name = &full;
            tied = full.shared;
            if (d == 0 && !unique_only) break;
        } else if (d == best && d <= limit && full.item != best_name->item) {
            tied = true;
        }
    }
    return unique_only && tied ? nullptr : best_name;
}

}  // namespace names
