/*
 * Compares text read from the screen with item names, forgiving the mistakes reading makes with
 * zeros and look-alike letters. nearest_name leads: it runs bounded_distance over a list of
 * prepared NearName entries, narrowing the bound as better names turn up, and then turns down
 * ambiguous results. The distance judges single characters through the look-alike rules, and
 * keeps_short_words reuses it with a limit of 0 to compare whole words.
 */
#include "prices/name_matching.h"

#include <algorithm>
#include <array>

#include "base/text_normalize.h"

namespace names {

// Knows the letters in lower case only, so the text must be lower-cased before.
bool reads_as_zero(char32_t c) {
    return c == U'0' || c == U'9' || c == U'6' || c == U'8' || c == U'o' || c == U'q' || c == U'd' || c == U'\u00f8';
}

namespace {

// A reading's character for a name's: the same, its look-alike, any of
// those for a zero, or a zero for the letter O the game's font draws alike.
bool same_glyph(char32_t reading, char32_t name) {
    if (reading == name) return true;
    if (name == U'0') return reads_as_zero(reading);
    const char32_t r = fold_lookalike(reading), n = fold_lookalike(name);
    return r == n || (n == U'o' && (r == U'0' || r == U'\u00f8'));
}

}  // namespace

// Different names can share a skeleton: "m80" and "m60" both become "m". A hit is therefore a
// candidate, not yet a match.
std::u32string zero_skeleton(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        if (!reads_as_zero(c)) out.push_back(c);
    return out;
}

char32_t fold_lookalike(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    // Cyrillic capital and small, and the Latin letter each is taken for.
    static constexpr struct {
        char32_t upper, lower, latin;
    } kAlike[] = {
        {U'А', U'а', U'a'}, {U'В', U'в', U'b'}, {U'Е', U'е', U'e'}, {U'К', U'к', U'k'}, {U'М', U'м', U'm'},
        {U'Н', U'н', U'h'}, {U'О', U'о', U'o'}, {U'Р', U'р', U'p'}, {U'С', U'с', U'c'}, {U'Т', U'т', U't'},
        {U'Х', U'х', U'x'}, {U'У', U'у', U'y'}, {U'І', U'і', U'i'}, {U'Ј', U'ј', U'j'}, {U'Ѕ', U'ѕ', U's'},
    };
    // By its place in the Cyrillic block: the distance's inner loop asks often.
    static const std::array<char32_t, 256> kFolded = [] {
        std::array<char32_t, 256> folded{};
        // Each place starts as its own character, so a Cyrillic letter without a look-alike comes
        // back unchanged, capitals included.
        for (std::size_t i = 0; i < folded.size(); ++i) folded[i] = U'\u0400' + static_cast<char32_t>(i);
        for (const auto& a : kAlike) folded[a.upper - U'\u0400'] = folded[a.lower - U'\u0400'] = a.latin;
        return folded;
    }();
    return c >= U'\u0400' && c <= U'\u04ff' ? kFolded[c - U'\u0400'] : c;
}

std::u32string without_spaces(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        if (c != U' ' && c != U'\t' && c != U'\u3000' && c != U'\u00a0') out.push_back(c);
    return out;
}

std::size_t zeros_in(const std::u32string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), U'0'));
}

std::size_t bounded_distance(const std::u32string& a, const std::u32string& b, std::size_t b_zeros, std::size_t limit,
                             std::vector<std::size_t>& prev, std::vector<std::size_t>& cur) {
    const std::size_t n = a.size(), m = b.size();
    // Every surplus character of a costs one, while b may also be longer by its zeros, which are
    // free to lose. With 3 against 6 characters, one zero and limit 1, 6 > 5 ends it here. A
    // b_zeros set too low would turn down true matches.
    if (n > m + limit || m > n + limit + b_zeros) return limit + 1;
    prev.resize(m + 1);
    cur.resize(m + 1);
    // The cost of a name's character missing from the reading: "m8" against "m80" has distance 0.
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
        // Costs are never negative, so no later row can fall below this row's minimum.
        if (row_min > limit) return limit + 1;
        std::swap(prev, cur);
    }
    // The last row filled is in prev after the swap; for an empty reading it is the starting row.
    return std::min(prev[m], limit + 1);
}

// The words are views into text, which must outlive them.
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

NearName near_name(std::string_view cleaned, std::size_t item, bool ignore_spaces) {
    NearName n;
    n.name = to_code_points(cleaned);
    if (ignore_spaces) n.name = without_spaces(n.name);
    n.zeros = zeros_in(n.name);
    n.item = item;
    return n;
}

namespace {

std::vector<std::u32string> words_of(const std::u32string& text) {
    std::vector<std::u32string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further space find gives npos, which min cuts to the end of the text. Runs of
        // spaces give empty pieces, skipped below.
        const std::size_t end = std::min(text.find(U' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool naming_word(const std::u32string& word) {
    return word.size() <= 3 || std::any_of(word.begin(), word.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

}  // namespace

// Both directions are needed: for the name "m4 grip" and the reading "m4 grip 20" the first loop
// passes, and the second finds the 20 the name lacks. The reading's word goes first in same() both
// times, as the glyph rules are one-sided.
bool keeps_short_words(const std::u32string& reading, const std::u32string& name) {
    const auto read = words_of(reading);
    const auto named = words_of(name);
    std::vector<std::size_t> row_a, row_b;
    const auto same = [&](const std::u32string& r, const std::u32string& n) {
        return bounded_distance(r, n, zeros_in(n), 0, row_a, row_b) == 0;
    };
    for (const auto& n : named)
        if (naming_word(n) && std::none_of(read.begin(), read.end(), [&](const auto& r) { return same(r, n); }))
            return false;
    for (const auto& r : read)
        if (naming_word(r) && std::none_of(named.begin(), named.end(), [&](const auto& n) { return same(r, n); }))
            return false;
    return true;
}

const NearName* nearest_name(const std::vector<NearName>& list, std::string_view cleaned_reading, bool unique_only,
                             const NearRule& rule) {
    std::u32string reading = to_code_points(cleaned_reading);
    if (rule.ignore_spaces) reading = without_spaces(reading);
    if (reading.size() < rule.min_length) return nullptr;
    // Whole division: with per_slip 10, 25 characters allow 2 slips, and 9 still allow 1.
    const std::size_t limit = std::max<std::size_t>(1, reading.size() / rule.per_slip);
    // How far another item's name still counts against the nearest.
    const std::size_t reach = limit + rule.margin;
    // Both start one past what can count: best above limit means no name yet, and the starting
    // rival exceeds best + margin for every accepted best.
    std::size_t best = limit + 1, rival = reach + 1;
    const NearName* best_name = nullptr;
    std::vector<std::size_t> row_a, row_b;
    for (const auto& full : list) {
        // Searching within best + margin (not best - 1) finds the rivals too.
        const std::size_t bound = unique_only ? std::min(best + rule.margin, reach) : best - 1;
        const std::size_t d = bounded_distance(reading, full.name, full.zeros, bound, row_a, row_b);
        if (d > bound) continue;
        // Another name of the same item can improve the distance but is no rival to it.
        if (best_name && full.item == best_name->item) {
            if (d < best) best = d, best_name = &full;
        } else if (d < best) {
            // The name overtaken belongs to another item, so its distance now counts as a rival's.
            if (best_name) rival = std::min(rival, best);
            best = d;
            best_name = &full;
            if (d == 0 && !unique_only) break;
        } else {
            // Also takes names between limit and reach: too far to be chosen, yet near enough to
            // make the choice doubtful.
            rival = std::min(rival, d);
        }
    }
    // An exact match, at distance 0, skips the word check.
    if (best_name && best > 0 && rule.keep_short_words && !keeps_short_words(reading, best_name->name)) return nullptr;
    if (!best_name || !unique_only) return best_name;
    // With margin 1 and best 1, a rival at 2 leaves the reading undecided and one at 3 does not. A
    // shared name fits two items equally, so it is turned down even at distance 0.
    return best_name->shared || rival <= best + rule.margin ? nullptr : best_name;
}

}  // namespace names
