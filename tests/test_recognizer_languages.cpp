// The reader in the game's other languages: real Tesseract with the
// language's data (and English, for the names that mix in Latin words) on a
// tooltip drawn as the game draws it, and the engine choice for a language.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_lines.h"
#include "game_screens.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"

namespace {

const GameLanguage& language(const char* code) {
    const GameLanguage* found = find_game_language(code);
    if (!found) throw std::runtime_error(std::string("no language ") + code);
    return *found;
}

TEST(ReaderLanguages, ReadsEachLanguagesNamesWithItsData) {
    const struct {
        const char* language;
        std::string name;
    } cases[] = {
        {"ru", "Гемостатик CALOK-B"},  // Cyrillic and Latin in one name
        {"ru", "Оперативная память"},
        {"ch", "战术羊绒帽"},
        {"ch", "会议室钥匙"},
    };
    std::set<std::string> names;
    for (const auto& c : cases) names.insert(c.name);
    platform::ImageScreen screen(game_screens::with_name(cases[0].name).image);
    // The store's check stands in as the list of the names shown.
    capture_console();
    ItemRecognizerV5 recognizer(
        screen, [&names](const std::string& text) { return names.count(text) > 0; }, language("ru"));
    captured_console();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (recognizer.language().game_code != c.language) {
            capture_console();
            recognizer.set_language(language(c.language));
            const auto lines = lines_of(captured_console());
            EXPECT_TRUE(has_line_starting(lines, "[INFO] Tesseract OCR is being used"))
                << testing::PrintToString(lines);
        }
        const auto shown = game_screens::with_name(c.name);
        screen.set_image(shown.image);
        capture_console();
        const auto read = recognizer.recognize_item_at_position(shown.pointer.x(), shown.pointer.y());
        const std::string log = captured_console();
        EXPECT_EQ(read.value_or("-"), c.name) << log;
    }
}

// English data cannot read the other scripts: the language's data decides.
TEST(ReaderLanguages, EnglishDataDoesNotReadCyrillic) {
    const std::string name = "Оперативная память";
    const auto shown = game_screens::with_name(name);
    platform::ImageScreen screen(shown.image);
    capture_console();
    ItemRecognizerV5 recognizer(screen, [&name](const std::string& text) { return text == name; });
    captured_console();
    capture_console();
    EXPECT_FALSE(recognizer.recognize_item_at_position(shown.pointer.x(), shown.pointer.y()));
    captured_console();
}

// The system's engines for a language: where Windows OCR is absent, as
// here, Tesseract with the language's data; the recognizer knows the language.
TEST(ReaderLanguages, TheSystemsEnginesForALanguage) {
    platform::ImageScreen screen(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(20, 20, 20)));
    for (const char* code : {"en", "ru", "ch", "jp"}) {
        SCOPED_TRACE(code);
        const GameLanguage& lang = language(code);
        capture_console();
        ItemRecognizerV5 recognizer(screen, {}, lang);
        const auto lines = lines_of(captured_console());
        EXPECT_TRUE(recognizer.use_tesseract);
        EXPECT_EQ(recognizer.language().game_code, lang.game_code);
        EXPECT_FALSE(has_line_starting(lines, "[WARNING] Tesseract has no")) << testing::PrintToString(lines);
        EXPECT_TRUE(has_line_starting(lines, "[INFO] Install: ")) << "Windows OCR says what it lacks";
        const std::string tag(lang.windows_tag);
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l == "[WARNING] Windows OCR could not be initialized"; }),
            1)
            << testing::PrintToString(lines);
    }
}

}  // namespace
