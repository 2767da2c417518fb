// Tesseract's data: a set's names, which are installed, the engines set up
// for reading by script, and the fallback to English where a language's data
// is missing (real Tesseract with the system's data).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_lines.h"
#include "files.h"
#include "game_screens.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/tesseract_data.h"
#include "reading/tesseract_ocr.h"

namespace {

// What the process writes on its standard error stream while alive, whoever
// writes it: Tesseract prints its own complaints there, past the console.
class StderrText {
public:
    // Redirects at descriptor level: dup keeps the real stream under a spare number, then
    // descriptor 2 is pointed at the temporary file. Text that never passes through the test's
    // console helpers is caught this way too.
    StderrText() : file_(std::tmpfile()) {
        // Flushed before the switch, or text buffered earlier would end up in the file.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    // Stderr goes back before the file is closed; otherwise descriptor 2 would stay on the
    // temporary file for the rest of the process.
    ~StderrText() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture as well as reading it: whatever is written after this call reaches the real
    // stream again.
    std::string take() {
        restore();
        std::string text;
        // Duplicated descriptors share one file offset, which stands at the end after the writes,
        // so reading has to start over from the beginning.
        std::rewind(file_);
        // An int holds every byte value and EOF apart; a char could confuse byte 0xFF with the
        // end.
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    // Acts once: -1 in saved_ marks the stream as already put back, so take() followed by the
    // destructor does not close the descriptor twice.
    void restore() {
        if (saved_ < 0) return;
        // Still pointed at the file here, so that the last buffered text belongs to the capture.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

// Names are split at "+" in the order written and empty pieces are dropped: "rus++eng+" gives two
// names, the empty string none.
TEST(TesseractData, NamesOfADataSet) {
    const struct {
        const char* data;
        std::vector<std::string> names;
    } cases[] = {
        {"eng", {"eng"}}, {"rus+eng", {"rus", "eng"}}, {"chi_sim", {"chi_sim"}}, {"rus++eng+", {"rus", "eng"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tesseract_data::names(c.data), c.names) << c.data;
}

// A data file is installed when it is a file of the folder; a folder of that
// name is not one.
TEST(TesseractData, OnlyAFileOfTheFolderCountsAsInstalled) {
    ScratchDir folder;
    write_file(folder / "rus.traineddata", "model");
    write_file(folder / "eng.traineddata", "model");
    std::filesystem::create_directory(folder / "kor.traineddata");
    // The files hold only the word "model", so presence decides here, not whether the content
    // would load.
    EXPECT_EQ(tesseract_data::missing_warning(folder.path(), {"rus", "eng"}), "");
    // Only kor is named: eng is a file and counts as installed, while kor is a folder.
    EXPECT_EQ(tesseract_data::missing_warning(folder.path(), {"kor", "eng"}),
              "[WARNING] Tesseract has no kor data: install tesseract-ocr-kor; reading English");
}

// A second, English engine is expected only when reading by script and when the set names English
// beside another language. The same kor+eng gives one engine or two depending on by_script. The
// data string stays whole in either case.
TEST(TesseractData, ReadingByScriptSetsUpTheLanguageAndEnglishApart) {
    const struct {
        const char* data;
        bool by_script;
        bool english_apart;
        const char* reads_with;
    } cases[] = {
        {"kor+eng", true, true, "kor+eng"},   {"jpn+eng", true, true, "jpn+eng"},  {"kor+eng", false, false, "kor+eng"},
        {"rus+eng", false, false, "rus+eng"}, {"chi_sim", true, false, "chi_sim"},  // no English to read apart with
        {"eng", false, false, "eng"},
    };
    for (const auto& c : cases) {
        // kor+eng stands in the table twice, so the trace has to tell the mode as well as the set.
        SCOPED_TRACE(std::string(c.data) + (c.by_script ? ", by script" : ""));
        const tesseract_data::Loaded loaded = tesseract_data::load(c.data, c.by_script);
        ASSERT_TRUE(loaded.api) << loaded.error;
        EXPECT_EQ(loaded.english != nullptr, c.english_apart);
        EXPECT_EQ(loaded.data, c.reads_with);
        EXPECT_TRUE(loaded.warnings.empty()) << testing::PrintToString(loaded.warnings);
    }
}

// One missing language sends the whole set to English: rus+qqq+zzz ends as "eng", without rus. The
// warning lists only the missing names, and an underscore becomes a hyphen in the package name, as
// abc_def becomes tesseract-ocr-abc-def.
TEST(TesseractData, MissingDataWarnsOnceAndReadsEnglish) {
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
        // Comparing the whole list makes a repeated warning, or any other console line, a failure.
        EXPECT_EQ(lines, std::vector<std::string>{c.warning});
        EXPECT_EQ(errors, "") << "the engine is not asked for data it cannot find";
        EXPECT_EQ(engine->data(), "eng");
        // English still reads.
        const auto shown = game_screens::with_name("Salewa first aid kit");
        platform::ImageScreen screen(shown.image);
        OcrEngines engines;
        // A lambda owning a unique_ptr could not be copied, which a std::function needs. The raw
        // pointer is wrapped again when the factory is called, so it may be called only once: a
        // second call would create a second owner.
        TesseractOCR* kept = engine.release();
        engines.tesseract = [kept]() -> std::unique_ptr<OcrEngine> { return std::unique_ptr<OcrEngine>(kept); };
        capture_console();
        ItemRecognizerV5 recognizer(screen, {}, std::move(engines));
        // With "-" for no reading, a miss shows up as an ordinary mismatch instead of an
        // exception.
        EXPECT_EQ(recognizer.recognize_item_at_position(shown.pointer.x(), shown.pointer.y()).value_or("-"),
                  "Salewa first aid kit");
        captured_console();
    }
}

}  // namespace
