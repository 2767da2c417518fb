// The reader in the game's other languages: real Tesseract with the
// language's data (and English, for the names that mix in Latin words) on a
// tooltip drawn as the game draws it, the engine choice for a language, and
// the fallback to English where the language's data is not installed.
#include <unistd.h>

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
#include "reading/tesseract_ocr.h"

namespace {

// What the process writes on its standard error stream while alive, whoever
// writes it: Tesseract prints its own complaints there, past the console.
class StderrText {
public:
    StderrText() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrText() {
        restore();
        std::fclose(file_);
    }
    std::string take() {
        restore();
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

struct Shown {
    cv::Mat image;
    QPoint pointer;
};

// The stash at 1080p with the name's tooltip where the reader looks first.
Shown screen_with(const std::string& name) {
    const auto& items = game_screens::items();
    static const gamescreen::Stash stash(items, game_screens::k1080, 7);
    const QPoint pointer = stash.cell_rect(stash.columns() * 35 / 100, stash.rows() * 45 / 100).center();
    const gamescreen::Item item{"test", QString::fromStdString(name), ""};
    const auto tip = gamescreen::tooltip_for(item, pointer, gamescreen::Placement::Centred, game_screens::k1080,
                                             gamescreen::pointer_jitter_seed(pointer));
    return {game_screens::to_mat(stash.picture(pointer, tip)), pointer};
}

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
    platform::ImageScreen screen(screen_with(cases[0].name).image);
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
        const Shown shown = screen_with(c.name);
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
    const Shown shown = screen_with(name);
    platform::ImageScreen screen(shown.image);
    capture_console();
    ItemRecognizerV5 recognizer(screen, [&name](const std::string& text) { return text == name; });
    captured_console();
    capture_console();
    EXPECT_FALSE(recognizer.recognize_item_at_position(shown.pointer.x(), shown.pointer.y()));
    captured_console();
}

TEST(ReaderLanguages, MissingDataWarnsOnceAndReadsEnglish) {
    const struct {
        const char* data;
        const char* warning;
    } cases[] = {
        {"xyz", "[WARNING] Tesseract has no xyz data: install tesseract-ocr-xyz; reading English"},
        {"abc_def+eng", "[WARNING] Tesseract has no abc_def data: install tesseract-ocr-abc-def; reading English"},
        {"rus+qqq+zzz",
         "[WARNING] Tesseract has no qqq, zzz data: install tesseract-ocr-qqq tesseract-ocr-zzz; "
         "reading English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        capture_console();
        StderrText stderr_text;
        auto engine = std::make_unique<TesseractOCR>(c.data);
        const auto lines = lines_of(captured_console());
        const std::string errors = captured_errors() + stderr_text.take();
        EXPECT_EQ(lines, std::vector<std::string>{c.warning});
        EXPECT_EQ(errors, "") << "the engine is not asked for data it cannot find";
        EXPECT_EQ(engine->data(), "eng");
        // English still reads.
        const Shown shown = screen_with("Salewa first aid kit");
        platform::ImageScreen screen(shown.image);
        OcrEngines engines;
        TesseractOCR* kept = engine.release();
        engines.tesseract = [kept]() -> std::unique_ptr<OcrEngine> { return std::unique_ptr<OcrEngine>(kept); };
        capture_console();
        ItemRecognizerV5 recognizer(screen, {}, std::move(engines));
        EXPECT_EQ(recognizer.recognize_item_at_position(shown.pointer.x(), shown.pointer.y()).value_or("-"),
                  "Salewa first aid kit");
        captured_console();
    }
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
