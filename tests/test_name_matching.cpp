// How a reading is matched to names, as pure functions: the letters that
// look alike, the game's slashed zero, near readings by characters for
// languages without spaces and by syllables for Korean.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "prices/name_matching.h"

// The matching's pieces: which letters count as alike, and a near reading
// between two names of a language without spaces.
TEST(NameMatching, LookAlikesZerosAndCharacters) {
    const std::pair<char32_t, char32_t> alike[] = {
        {U'А', U'a'}, {U'а', U'a'}, {U'В', U'b'}, {U'в', U'b'}, {U'Е', U'e'}, {U'К', U'k'}, {U'М', U'm'},
        {U'Н', U'h'}, {U'н', U'h'}, {U'О', U'o'}, {U'Р', U'p'}, {U'С', U'c'}, {U'Т', U't'}, {U'Х', U'x'},
        {U'у', U'y'}, {U'У', U'y'}, {U'B', U'b'}, {U'ж', U'ж'}, {U'п', U'п'}, {U'7', U'7'},
    };
    for (const auto& [letter, folded] : alike)
        EXPECT_EQ(names::fold_lookalike(letter), folded) << static_cast<unsigned>(letter);

    std::vector<std::size_t> a, b;
    const auto distance = [&](const std::u32string& reading, const std::u32string& name) {
        return names::bounded_distance(reading, name, names::zeros_in(name), 3, a, b);
    };
    EXPECT_EQ(distance(U"Пачка", U"Пaчкa"), 0u);  // Latin a read for Cyrillic а
    EXPECT_EQ(distance(U"m4a1 1øø", U"m4a1 100"), 0u);  // the game's slashed zero
    EXPECT_EQ(distance(U"м0локо", U"молоко"), 0u);  // the letter O the font draws like its zero
    EXPECT_EQ(distance(U"пачка", U"рачка"), 1u) << "п and р are different letters";

    std::vector<names::NearName> list = {names::near_name("急救包 ai-2 一号", 1, true),
                                         names::near_name("急救包 ai-2 二号", 2, true)};
    const names::NearRule rule = names::kNearByCharacters;
    EXPECT_EQ(names::nearest_name(list, "急救包ai-2一号", true, rule), &list[0]);
    EXPECT_EQ(names::nearest_name(list, "急救包ai-2三号", true, rule), nullptr) << "as near to both";
    EXPECT_EQ(names::nearest_name(list, "急救包", true, rule), nullptr) << "too short to guess";
}

// Korean variants differ by a syllable or two: a near reading names an item
// only when it is clearly nearer that one than any other, whichever comes
// first in the list.
TEST(NameMatching, KoreanReadingsNearerOneVariantByMoreThanASlip) {
    const std::vector<names::NearName> list = {
        names::near_name("kac urx 331 짧은 패널", 1), names::near_name("kac urx 331 긴 패널", 2),
        names::near_name("hogue overmolded 고무 손잡이 (fde)", 3),
        names::near_name("hogue overmolded 고무 손잡이 (검은색)", 4)};
    const struct {
        const char* reading;
        std::size_t by_syllables, by_words;  // the item named, 0 for none
    } cases[] = {
        {"kac urx 331 긴 패널", 2, 2},
        {"kac urx 331 짧은 페널", 1, 1},  // one slip from 짧은, three from 긴
        {"kac urx 331 2 패널", 0, 2},  // one slip from 긴, two from 짧은
        {"hogue overmolded 고무 손잡이 (검은샥)", 4, 4},
        {"hogue overmolded 고무 손잡이 (ae)", 0, 3},  // two slips from fde, three from 검은색
    };
    const auto named = [&list](const char* reading, const names::NearRule& rule) -> std::size_t {
        const names::NearName* near = names::nearest_name(list, reading, true, rule);
        return near ? near->item : 0;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(named(c.reading, names::kNearBySyllables), c.by_syllables) << c.reading;
        EXPECT_EQ(named(c.reading, names::kNearByWords), c.by_words) << c.reading;
    }
}
