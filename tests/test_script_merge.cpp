// Reading by script on words as the engines give them: where the language's
// data reads again, and the one text made of both engines' words.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "reading/script_merge.h"

namespace {

using script_merge::Word;

// Feeds hand-made words to the three steps of script_merge and compares the results with tables.
// unsure_stretches picks the parts of the image to read again from what English read, merged
// settles which engine's words stand where both read, and joined turns words into lines of text.
// No engine runs here: the boxes, confidences and blanks in the tables are the whole input. The
// checks do not stop at a failure, so each table runs to its end, and the case's why names the one
// that failed.
constexpr int kEnglish = 1, kLanguage = 0;  // the engines, as the reader numbers them

// blank_before comes last here, unlike in Word, so that it can default to true; the body puts the
// arguments back in Word's order.
Word word(const char* text, cv::Rect box, float confidence, int source, int index, bool blank_before = true) {
    return {text, box, confidence, blank_before, source, index};
}

// Words at 60 or below count as unsure here and those at 90 or above as sure, unless their letters
// rule them out. For the side-by-side case, the boxes join to x 70 to 140 and y 10 to 30; a third
// of the height 20 gives 6 px of padding, hence {64, 4, 82, 32}. Padding that would cross the
// image's edge is cut, as for the words starting at x = 0. Stretches on two lines stay apart even
// where their padding overlaps, here in rows 24 to 26.
TEST(ScriptMerge, WhereTheLanguagesDataReadsAgain) {
    const cv::Size image(300, 60);
    const struct {
        const char* why;
        std::vector<Word> english;
        std::vector<cv::Rect> stretches;  // padded by a third of the height, 4 to 16 px
    } cases[] = {
        {"English sure of every word",
         {word("Salewa", {0, 10, 60, 20}, 90, kEnglish, 0), word("kit", {70, 10, 30, 20}, 95, kEnglish, 1)},
         {}},
        {"two unsure words side by side: one stretch",
         {word("Salewa", {0, 10, 60, 20}, 90, kEnglish, 0), word("BSS", {70, 10, 40, 20}, 60, kEnglish, 1),
          word("X7", {120, 10, 20, 20}, 50, kEnglish, 2)},
         {{64, 4, 82, 32}}},
        {"a sure word between: two, kept inside the image",
         {word("BSS", {0, 10, 40, 20}, 60, kEnglish, 0), word("kit", {50, 10, 30, 20}, 95, kEnglish, 1),
          word("QQ", {90, 10, 30, 20}, 40, kEnglish, 2)},
         {{0, 4, 46, 32}, {84, 4, 42, 32}}},
        {"sure, but of letters no English name has",
         {word("Grüne", {0, 10, 60, 20}, 95, kEnglish, 0)},
         {{0, 4, 66, 32}}},
        {"unsure on two lines: two",
         {word("BSS", {0, 0, 40, 20}, 60, kEnglish, 0), word("QQ", {0, 30, 40, 20}, 60, kEnglish, 1)},
         {{0, 0, 46, 26}, {0, 24, 46, 32}}},
        {"English read nothing: the whole image", {}, {{0, 0, 300, 60}}},
    };
    for (const auto& c : cases) EXPECT_EQ(script_merge::unsure_stretches(c.english, image), c.stretches) << c.why;
}

// Order comes from the boxes, not from the order in the list: "card" is given first but printed
// second. Between consecutive words of one engine blank_before decides, so 13.5 and its unit join
// despite a 10 px gap. Between engines the flag is ignored and the gap decides: 6 px gives a space
// though the flag is false, and 2 px gives none though it is true.
TEST(ScriptMerge, WordsInReadingOrderSpacedAsRead) {
    const struct {
        const char* why;
        std::vector<Word> words;
        const char* text;
    } cases[] = {
        {"lines by height, each from the left",
         {word("card", {60, 0, 40, 10}, 90, kEnglish, 1), word("Electronics", {0, 20, 80, 10}, 90, kEnglish, 2),
          word("Graphics", {0, 0, 50, 10}, 90, kEnglish, 0)},
         "Graphics card\nElectronics"},
        {"one engine's words read one after the other: its own blanks",
         {word("13.5", {0, 0, 30, 20}, 90, kLanguage, 0), word("인치", {40, 0, 30, 20}, 90, kLanguage, 1, false)},
         "13.5인치"},
        {"the two engines' words: a space where they do not touch",
         {word("THICC", {0, 0, 50, 20}, 90, kEnglish, 0), word("무기", {56, 0, 30, 20}, 80, kLanguage, 0, false)},
         "THICC 무기"},
        {"the two engines' words touching: none",
         {word("M4A1", {0, 0, 50, 20}, 90, kEnglish, 0), word("소총", {52, 0, 30, 20}, 80, kLanguage, 0)},
         "M4A1소총"},
    };
    for (const auto& c : cases) EXPECT_EQ(script_merge::joined(c.words), c.text) << c.why;
}

// Confidence is not compared plainly: a Hangul word at 80 replaces English at 85, but one at 60
// loses to 95. Only words in the same place compete, so THICC at x 0 to 50 survives beside a
// replacement starting at 56. One English box may give way to several words, as THICCAT does to
// two. The words that stand are then spaced as in joined: the 2 px gap after the language's THICC
// still gets a space, because both words are the language engine's and the flag is true.
TEST(ScriptMerge, TheLanguagesOwnWordsStandWhereEnglishReadJunk) {
    const struct {
        const char* why;
        std::vector<Word> english, read;
        const char* text;
    } cases[] = {
        {"a Hangul word for English's surer junk",
         {word("BSS", {0, 0, 60, 20}, 85, kEnglish, 0)},
         {word("골동품", {0, 0, 60, 20}, 80, kLanguage, 0)},
         "골동품"},
        {"English much surer: its word stays",
         {word("BSS", {0, 0, 60, 20}, 95, kEnglish, 0)},
         {word("무기", {0, 0, 60, 20}, 60, kLanguage, 0)},
         "BSS"},
        {"an English word beside the script's words stays",
         {word("THICC", {0, 0, 50, 20}, 85, kEnglish, 0), word("BSS", {56, 0, 40, 20}, 60, kEnglish, 1)},
         {word("무기", {56, 0, 40, 20}, 75, kLanguage, 0)},
         "THICC 무기"},
        {"English read the line as one word: the language's Latin word stands",
         {word("THICCAT", {0, 0, 100, 20}, 40, kEnglish, 0)},
         {word("THICC", {0, 0, 38, 20}, 70, kLanguage, 0), word("무기", {40, 0, 60, 20}, 80, kLanguage, 1)},
         "THICC 무기"},
        {"digits and the script's piece read without a blank: one word",
         {word("135QI", {0, 0, 60, 20}, 50, kEnglish, 0)},
         {word("13.5", {0, 0, 30, 20}, 90, kLanguage, 0), word("인치", {30, 0, 30, 20}, 85, kLanguage, 1, false)},
         "13.5인치"},
        {"Hangul's letters on their own are no word",
         {word("MP-133", {0, 0, 60, 20}, 70, kEnglish, 0)},
         {word("ㅡ", {0, 0, 10, 20}, 60, kLanguage, 0)},
         "MP-133"},
    };
    for (const auto& c : cases) EXPECT_EQ(script_merge::merged(c.english, c.read), c.text) << c.why;
}

}  // namespace
