// What the name check accepts as an item name, and how it cleans a reading.
#include <string>

#include <gtest/gtest.h>

#include "base/text_normalize.h"
#include "reading/name_check.h"

namespace {

// Runs tables of texts through name_check::is_valid_item_name and compares the verdicts, then does
// the same for raw readings after cleaning. The first tables pin the limits of each rule with
// texts just inside and just outside, counted in characters rather than bytes. The last two tests
// cover clean_ocr_text, judged by whether its result passes the name check, and
// name_check::cleaned, compared by exact text.
struct NameCase {
    const char* text;
    bool valid;
    // Only printed when a row fails; the test does not check which rule rejected the text.
    const char* why;
};

TEST(ItemNameCheck, AcceptsNamesAndRejectsByEachRule) {
    // Shares are taken over the whole text, spaces included: "Gas mask, fresh!" has 14 name
    // characters of 16, 87.5 %. For rule 7, "a b item" has two short tokens against one word and
    // fails, while in "ab ab item" the two-character tokens count as words as well, two against
    // three, and it passes.
    const NameCase cases[] = {
        {"XR-74N carbine", true, "a rifle's name"},
        {"Field med kit", true, "a medical item's name"},
        {"Bottle of water (06L)", true, "cleaned example"},
        {"Salewa", true, "one word of 6 letters"},
        {"", false, "rule 1: empty"},
        {"Abc", false, "rule 1: 3 characters"},
        {"Abcd", true, "rule 1: exactly 4"},
        {"Long name with many words filling up the whole tooltip box up to its limit abcde", true,
         "exactly 80 characters"},
        {"Long name with many words filling up the whole tooltip box up to its limit abcdef", false,
         "rule 2: 81 characters"},
        {"Gas mask, fresh!", true, "rule 3: 87.5 % name characters are enough"},
        {"Ammo;box:#1", false, "rule 3: 8 of 11 are name characters"},
        {"M4A1", false, "rule 4: half of the characters are letters"},
        {"AK-74 5.45", false, "rule 4: 2 letters of 10"},
        {"a b c", false, "rule 5: letters exactly 60 %, but no word of 2 characters"},
        {"ab cd", false, "rule 6: no word of 4 characters"},
        {"x x x item", false, "rule 7: three short tokens against one word"},
        {"a b item", false, "rule 7: two short tokens against one word"},
        {"ab ab item", true, "rule 7: two-character tokens count on both sides"},
        {"_item_", false, "rule 3: underscores are not name characters"},
        {"(abc)", false, "rule 8: 3 characters left inside the brackets"},
        {"(abcd)", true, "rule 8: 4 characters left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_check::is_valid_item_name(c.text), c.valid) << "'" << c.text << "': " << c.why;
}

TEST(ItemNameCheck, CountsCodePointsAndUnicodeClasses) {
    // The three "Karten" rows have 6 letters in 10 characters, exactly the 60 % that is still
    // enough. "€€ item" has 5 name characters of 7, about 71 %, which is too few.
    const NameCase cases[] = {
        {"Ёлка", true, "4 Cyrillic letters are 4 characters, not 8 bytes"},
        {"Ёлк", false, "3 letters (6 bytes) are too short"},
        {"Karten ⅓¼½", true, "fractions have numeric values: 100 % name characters, not 70 %"},
        {"Karten ⅫⅪⅩ", true, "Roman numerals have numeric values"},
        {"Karten ²³¹", true, "superscript digits have numeric values"},
        {"日本語の鍵", true, "letters of category Lo"},
        {"Key\u00a0card", true, "no-break space separates words"},
        {"€€ item", false, "currency signs are not name characters"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_check::is_valid_item_name(c.text), c.valid) << "'" << c.text << "': " << c.why;
}

// Digits push the share of letters below 60 %: 16 of 29, 8 of 14 and 8 of 15 characters. Loosening
// that rule to admit them would break this test.
TEST(ItemNameCheck, RejectsSomeRealNamesThatOnlyTheStoreConfirms) {
    // Read perfectly, these still fail the heuristic; the reader accepts them
    // only when the price store names them.
    for (const char* name : {"HK 416A5 556x45 assault rifle", "1270 lead slug", "762x39mm PS gzh"})
        EXPECT_FALSE(name_check::is_valid_item_name(name)) << name;
}

TEST(OcrTextCleaning, CleanedExamplesPassTheNameCheck) {
    // Only the verdict is checked here, so a change in cleaning that still leaves a valid name
    // goes unnoticed.
    for (const char* raw : {"| )Field med kit", "Bottle of water (0.6L)", "- Graphics card\nx"})
        EXPECT_TRUE(name_check::is_valid_item_name(clean_ocr_text(raw))) << raw;
}

// Chinese and Japanese write names without spaces; the engine puts spaces
// between their characters, which the store's names do not have.
TEST(OcrTextCleaning, LanguagesWithoutSpacesLoseTheEnginesSpaces) {
    // With unspaced set, only spaces between two Chinese or Japanese characters go; those beside
    // Latin letters or digits stay, as after "700". Text after the first line break is dropped.
    const struct {
        const char* raw;
        bool unspaced;
        const char* cleaned;
    } cases[] = {
        {"战 术 羊 绒 帽", true, "战术羊绒帽"},
        {"M700 Magpul Pro 700 折 叠 枪 托", true, "M700 Magpul Pro 700 折叠枪托"},
        {"GP-34 アンダー バレル", true, "GP-34 アンダーバレル"},
        {"战 术 羊 绒 帽\n第 二 行", true, "战术羊绒帽"},
        {"战 术 羊 绒 帽", false, "战 术 羊 绒 帽"},
        {"Armband (Blue)", true, "Armband (Blue)"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_check::cleaned(c.raw, c.unspaced), c.cleaned) << "'" << c.raw << "'";
}

}  // namespace
