// The tooltip reader end to end: rendered tooltips of real item names on a
// 1920x1080 screen, read through the image-file screen with real Tesseract.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QPainter>

#include "base/json_text.h"
#include "base/text_normalize.h"
#include "console_lines.h"
#include "platform/image/image_screen.h"
#include "read_steps.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/tesseract_ocr.h"
#include "tooltip_render.h"

namespace fs = std::filesystem;

namespace {

// Draws item names from items.json as tooltips and checks what ItemRecognizerV5 reads back, which
// step found it and which lines it prints. One recognizer over one image screen serves the suite:
// a test swaps the picture with set_image(), then reads at the pointer position the tooltip was
// drawn for. Output is taken between capture_console() and captured_console(), so where the pair
// stands decides which lines a check sees. The store's check is a set of cleaned names, and tests
// that need other conditions build a recognizer of their own. Two tests put a tesseract folder
// beside the test program and remove it again.
std::vector<std::string> all_item_names() {
    std::ifstream in(std::string(BRIMLOOK_TEST_DATA) + "/items.json");
    std::stringstream buffer;
    buffer << in.rdbuf();
    rapidjson::Document doc = json::document(buffer.str());
    std::vector<std::string> names;
    for (const auto& item : doc.GetArray()) names.emplace_back(item["name"].GetString());
    return names;
}

// rfind() starting at position 0 can match only at index 0, so this tests the prefix without
// searching the rest of the string.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The name is the raw one from items.json, so it has to go through clean_ocr_text() before it is
// compared with a read. x and y are the pointer position given to the renderer and later to the
// reader.
struct Shown {
    std::string name;
    int x, y;
    cv::Mat screen;
};

// A varied set of real names: every 100th item, in two fonts at 13 to 16 px,
// at pointer positions spread over the screen.
std::vector<Shown> rendered_tooltips(const std::vector<std::string>& names) {
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < names.size(); i += 100) {
        tooltip_render::Style style;
        // Font and size both follow the picture's number i / 100, so they are tied: DejaVu Sans
        // comes at 13 and 15 px, Liberation Sans at 14 and 16 px. For i = 300 the number is 3,
        // which gives Liberation Sans at 16 px.
        style.family = (i / 100) % 2 ? "Liberation Sans" : "DejaVu Sans";
        style.pixel_size = 13 + static_cast<int>((i / 100) % 4);
        // The remainders keep x within 150 to 1649 and y within 100 to 999, on the 1920x1080
        // screen. For i = 300, 11100 % 1500 = 600 gives x = 750 and 15900 % 900 = 600 gives y =
        // 700.
        const int x = 150 + static_cast<int>((i * 37) % 1500);
        const int y = 100 + static_cast<int>((i * 53) % 900);
        shown.push_back({names[i], x, y, tooltip_render::screen_with_tooltip(names[i], x, y, 1920, 1080, style)});
    }
    return shown;
}

// The state is static so that the engine is loaded once for the suite. The screen keeps the last
// picture set on it, so a test must set its own before it reads.
class ReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt needs its application object before text can be drawn, so this comes ahead of any
        // rendering.
        tooltip_render::ensure_gui_app();
        names_ = new std::vector<std::string>(all_item_names());
        known_ = new std::set<std::string>();
        // The recognizer asks about cleaned text, so the set must hold cleaned names: "12/70 lead
        // slug" is stored as "1270 lead slug", and the raw form would never match.
        for (const auto& n : *names_) known_->insert(clean_ocr_text(n));
        screen_ = new platform::ImageScreen(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(80, 80, 80)));
        // Capturing starts right before the constructor, so construction_ holds the constructor's
        // lines alone. ChoosesTesseractAfterWindowsOcrFails checks them later.
        capture_console();
        // The price store's check as the controller hands it over.
        recognizer_ = new ItemRecognizerV5(*screen_, [](const std::string& text) { return known_->count(text) > 0; });
        construction_ = new std::string(captured_console());
    }
    static void TearDownTestSuite() {
        // The recognizer goes first because it was built on *screen_ and its check looks into
        // known_.
        delete recognizer_;
        delete screen_;
        delete known_;
        delete names_;
        delete construction_;
    }

    static std::vector<std::string>* names_;
    static std::set<std::string>* known_;
    static platform::ImageScreen* screen_;
    static ItemRecognizerV5* recognizer_;
    static std::string* construction_;
};
std::vector<std::string>* ReaderTest::names_ = nullptr;
std::set<std::string>* ReaderTest::known_ = nullptr;
platform::ImageScreen* ReaderTest::screen_ = nullptr;
ItemRecognizerV5* ReaderTest::recognizer_ = nullptr;
std::string* ReaderTest::construction_ = nullptr;

TEST_F(ReaderTest, ChoosesTesseractAfterWindowsOcrFails) {
    const auto lines = lines_of(*construction_);
    // The count is exact, so an additional line from the constructor fails here. It is an ASSERT
    // because the checks below index up to lines[5].
    ASSERT_EQ(lines.size(), 6u) << *construction_;
    EXPECT_EQ(lines[0], "[INFO] Screen Resolution: 1920x1080");
    EXPECT_EQ(lines[1], "[INFO] Game Scale: 1.00x");
    EXPECT_TRUE(starts_with(lines[2], "[ERROR] Windows OCR not available: ")) << lines[2];
    EXPECT_TRUE(starts_with(lines[3], "[INFO] Install: ")) << lines[3];
    EXPECT_NE(lines[3].find("Windows.Media.Ocr"), std::string::npos);
    EXPECT_EQ(lines[4], "[WARNING] Windows OCR could not be initialized");
    EXPECT_EQ(lines[5], "[INFO] Tesseract OCR is being used");
    EXPECT_TRUE(recognizer_->use_tesseract && recognizer_->ocr_available);
    EXPECT_FALSE(recognizer_->use_windows_ocr);
    EXPECT_EQ(recognizer_->ocr_engine, nullptr);
}

TEST_F(ReaderTest, ReadsRenderedTooltipsOfRealItemNames) {
    const auto shown = rendered_tooltips(*names_);
    // One picture per hundred names means 40 pictures need at least 3901 names. This also keeps
    // the divisor of the accuracy above zero.
    ASSERT_GE(shown.size(), 40u);
    int correct = 0;
    std::string misses;
    for (const auto& s : shown) {
        screen_->set_image(s.screen);
        capture_console();
        const auto read = recognizer_->recognize_item_at_position(s.x, s.y);
        const auto lines = lines_of(captured_console());
        // A wrong read is counted, not failed on the spot, so one run reports every miss along
        // with the accuracy.
        if (read && *read == clean_ocr_text(s.name)) {
            ++correct;
            // The closing line names the step that found it, as last_step() does.
            const auto step = recognizer_->last_step();
            // An ASSERT, because the next line dereferences the step.
            ASSERT_TRUE(step) << s.name;
            EXPECT_EQ(lines.back(), "[DEBUG] Valid item recognized: '" + *read + "' (" + step_in_lines(*step) + ")");
        } else {
            misses += "\n  '" + s.name + "' read as " + (read ? "'" + *read + "'" : "nothing");
        }
    }
    const double accuracy = 100.0 * correct / static_cast<double>(shown.size());
    std::printf("reader accuracy: %d of %zu rendered tooltips (%.0f %%)%s\n", correct, shown.size(), accuracy,
                misses.c_str());
    // With 40 pictures, 38 correct reads give 95.0 and pass, while 37 give 92.5 and fail. The
    // message lists each missed name and what was read for it.
    EXPECT_GE(accuracy, 95.0) << misses;
}

// Calls the capture, the box finder and the text extraction one by one to see the raw text, then
// runs the whole read on the same picture. The difference between the two results shows that the
// second line is dropped after extraction.
TEST_F(ReaderTest, KeepsTheLineBreakOfATwoLineTooltipAndTakesTheFirstLine) {
    screen_->set_image(tooltip_render::screen_with_tooltip("Graphics card\nElectronics", 700, 500));
    capture_console();
    const auto capture = recognizer_->capture_screen_region(600, 440, 600, 80);
    ASSERT_TRUE(capture);
    // Each stage returns an optional that the next one dereferences, hence an ASSERT after each.
    const auto box = recognizer_->find_black_tooltip_box(*capture);
    ASSERT_TRUE(box);
    const auto raw = recognizer_->extract_tooltip_text_ocr(*box);
    const auto read = recognizer_->recognize_item_at_position(700, 500);
    captured_console();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "Graphics card\nElectronics");
    EXPECT_EQ(read, "Graphics card");
}

// The same picture is read with and without the store's check. The heuristic alone refuses "1270
// lead slug", so the first result can only come from the store's answer.
TEST_F(ReaderTest, AcceptsNamesOnlyTheStoreConfirms) {
    screen_->set_image(tooltip_render::screen_with_tooltip("12/70 lead slug", 800, 600));
    capture_console();
    const auto with_store = recognizer_->recognize_item_at_position(800, 600);
    const auto lines = lines_of(captured_console());
    EXPECT_EQ(with_store, "1270 lead slug");
    EXPECT_EQ(lines.back(), "[DEBUG] Valid item recognized: '1270 lead slug' (attempt 1)");

    capture_console();
    ItemRecognizerV5 heuristic_only(*screen_);
    // Takes the constructor's lines out of the way, so that plain holds only the lines of the
    // read.
    const std::string constructed = captured_console();
    capture_console();
    const auto without_store = heuristic_only.recognize_item_at_position(800, 600);
    const auto plain = lines_of(captured_console());
    EXPECT_FALSE(without_store);
    // The attempt's number is part of the line, so the refusal for attempt 1 must appear exactly
    // once, whatever the later attempts print.
    EXPECT_EQ(std::count(plain.begin(), plain.end(),
                         "[DEBUG] Invalid text detected: '1270 lead slug' (attempt 1) - retrying..."),
              1);
    EXPECT_EQ(plain.back(), "[DEBUG] Could not recognize valid item name after all attempts");
}

// With the store at hand, what looks like a name is not enough: a piece of
// a name or a cell's label would be priced as another item.
TEST_F(ReaderTest, WithTheStoreOnlyAFullNameIsTaken) {
    capture_console();
    // Built once ahead of the loop, so the three cases share one engine. It gets no check, which
    // leaves the decision to the name heuristic.
    ItemRecognizerV5 heuristic_only(*screen_);
    captured_console();
    const struct {
        const char* shown;
        // std::nullopt stands for a text that has to be refused. Only the first case is accepted
        // both ways; the other two pass the heuristic but are no full name in the store.
        std::optional<std::string> with_store, without;
    } cases[] = {
        {"Graphics card", "Graphics card", "Graphics card"},
        {"Field med kit extra", std::nullopt, "Field med kit extra"},  // no item's name
        {"Mosin Infantry", std::nullopt, "Mosin Infantry"},  // a short name, as a cell's label shows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        screen_->set_image(tooltip_render::screen_with_tooltip(c.shown, 800, 600));
        capture_console();
        const auto with_store = recognizer_->recognize_item_at_position(800, 600);
        const auto without = heuristic_only.recognize_item_at_position(800, 600);
        captured_console();
        EXPECT_EQ(with_store, c.with_store);
        EXPECT_EQ(without, c.without);
    }
}

// A dark two-cell item among dark cells passes the box finder, and its text
// reads as a name the store knows; it is still not the tooltip, and with the
// store at hand it is not even read.
TEST_F(ReaderTest, AMatchingNameInACellIsNotTheTooltip) {
    QImage image(1920, 1080, QImage::Format_RGB888);
    image.fill(QColor(32, 32, 30));
    {
        // The inner block ends the painter before the image is converted, since a QPainter should
        // be finished with its image before others use it.
        QPainter p(&image);
        for (int x = 0; x < 1920; x += 64) p.fillRect(x, 0, 2, 1080, QColor(66, 70, 71));
        for (int y = 0; y < 1080; y += 64) p.fillRect(0, y, 1920, 2, QColor(66, 70, 71));
        // The grid lines are 2 px wide and start at multiples of 64, so this rectangle begins
        // right after the lines at x = 832 and y = 448. It covers x 834 to 957 and y 450 to 511,
        // up to the line at y = 512.
        const QRect cell(834, 450, 124, 62);  // two cells wide
        // Paints over the divider at x = 896, which turns two cells into one wide dark box.
        p.fillRect(cell, QColor(32, 32, 30));
        QFont font("DejaVu Sans");
        font.setPixelSize(15);
        p.setFont(font);
        p.setPen(QColor(214, 214, 204));
        p.drawText(cell, Qt::AlignCenter, "Pliers");
    }
    screen_->set_image(tooltip_render::to_bgr(image));
    capture_console();
    ItemRecognizerV5 heuristic_only(*screen_);
    captured_console();
    capture_console();
    // The pointer is 134 px left of the box's edge at x = 834 and level with it, so the box is
    // near enough for the finder to pick up.
    const auto with_store = recognizer_->recognize_item_at_position(700, 500);
    const auto lines = lines_of(captured_console());
    capture_console();
    // The control: the same picture read without the store gives "Pliers", which proves that the
    // text is legible and that the refusal above is not a failed read.
    const auto without = heuristic_only.recognize_item_at_position(700, 500);
    captured_console();
    EXPECT_FALSE(with_store);
    // Each attempt finds the cell and leaves it unread.
    for (int n = 1; n <= 5; ++n)
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "[DEBUG] Not the tooltip: no frame, dark areas around it (attempt " + std::to_string(n) +
                                ") - retrying..."),
                  lines.end())
            << testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "[DEBUG] Could not recognize valid item name after all attempts");
    EXPECT_EQ(without, "Pliers") << "without the store the name heuristic alone decides";
}

// Where the five attempts find nothing, the further steps run in turn,
// each saying what it found; the closing line names the step that read it.
TEST_F(ReaderTest, EachFurtherStepSaysWhatItFound) {
    // An expected step is the finder that supplied the box plus whether its text was read a second
    // time. The two "Hand drill" cases differ only in the font, and only the DejaVu Sans one needs
    // the second read.
    const FoundBy reread{.step = ReadStep::DarkBox, .reread = true}, short_name{.step = ReadStep::ShortName},
        short_name_reread{.step = ReadStep::ShortName, .reread = true};
    const struct {
        const char* name;
        const char* family;
        int pixel_size;
        const char* found_line;  // how the step's line begins
        FoundBy step;
    } cases[] = {
        // The engine's road misreads "51" as "Si"; read as one line it is right.
        {"7.62x51mm M61", "Liberation Sans", 14, "[DEBUG] Re-reading box as one line: ", reread},
        // Under 100 px wide: the attempts' dark-box finder does not take it.
        {"Hand drill", "Liberation Sans", 13, "[DEBUG] Short-name box found: ", short_name},
        {"Hand drill", "DejaVu Sans", 13, "[DEBUG] Short-name box found: ", short_name_reread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.family + " " + std::to_string(c.pixel_size));
        tooltip_render::Style style;
        style.family = c.family;
        style.pixel_size = c.pixel_size;
        screen_->set_image(tooltip_render::screen_with_tooltip(c.name, 700, 500, 1920, 1080, style));
        capture_console();
        const auto read = recognizer_->recognize_item_at_position(700, 500);
        const auto lines = lines_of(captured_console());
        EXPECT_EQ(read, clean_ocr_text(c.name)) << testing::PrintToString(lines);
        EXPECT_EQ(recognizer_->last_step(), c.step);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return starts_with(l, c.found_line); });
        // Must stop the test when the line is missing, because the next check dereferences found.
        ASSERT_NE(found, lines.end()) << testing::PrintToString(lines);
        // regex_match() has to cover the whole line, so nothing may follow the coordinates. A line
        // ending in ": 90x24px at (712,508)" passes; a negative coordinate would not, as \d+ takes
        // no sign.
        EXPECT_TRUE(std::regex_match(*found, std::regex(R"(.*: \d+x\d+px at \(\d+,\d+\))"))) << *found;
        EXPECT_EQ(lines.back(),
                  "[DEBUG] Valid item recognized: '" + clean_ocr_text(c.name) + "' (" + step_in_lines(c.step) + ")");
    }
}

// Points Tesseract at a folder that does not exist while the recognizer is built, then checks that
// reading still runs through its attempts and returns nothing.
TEST_F(ReaderTest, WithoutAnEngineEveryReadIsNoneAndTheReaderSaysSo) {
    setenv("TESSDATA_PREFIX", "/nonexistent/brimlook-tessdata/", 1);
    capture_console();
    ItemRecognizerV5 blind(*screen_);
    const auto construction = lines_of(captured_console());
    // The variable belongs to the whole process, so it is cleared as soon as the constructor is
    // done and ahead of the first ASSERT that could leave the test. Otherwise recognizers built
    // later would fail too.
    unsetenv("TESSDATA_PREFIX");
    ASSERT_FALSE(construction.empty());
    EXPECT_TRUE(starts_with(construction.back(), "[WARNING] Tesseract OCR not available: ")) << construction.back();
    EXPECT_FALSE(blind.ocr_available);
    EXPECT_FALSE(blind.use_tesseract);

    screen_->set_image(tooltip_render::screen_with_tooltip("Graphics card", 700, 500));
    capture_console();
    // Called directly, extraction without an engine gives nothing and prints nothing. That is why
    // the full read below shows no line between the boxes found.
    EXPECT_FALSE(blind.extract_tooltip_text_ocr(cv::Mat(30, 200, CV_8UC3, cv::Scalar(10, 10, 10))));
    EXPECT_EQ(captured_console(), "");

    capture_console();
    EXPECT_FALSE(blind.recognize_item_at_position(700, 500));
    const auto lines = lines_of(captured_console());
    ASSERT_EQ(lines.size(), 6u);  // five boxes found, nothing read, the closing line
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(starts_with(lines[n], "[DEBUG] Black tooltip box found: ")) << lines[n];
    EXPECT_EQ(lines[5], "[DEBUG] Could not recognize valid item name after all attempts");
}

TEST_F(ReaderTest, UsesEnglishDataFromATesseractFolderBesideTheProgram) {
    // /proc/self/exe links to the running program, so the folder lands beside the binary whatever
    // the working directory is.
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "tesseract";
    // The test ends by removing this whole folder, so it must not start with one that was already
    // there.
    ASSERT_FALSE(fs::exists(folder)) << folder;
    fs::create_directories(folder);
    const fs::path system_data = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";
    fs::create_symlink(system_data, folder / "eng.traineddata");
    capture_console();
    std::string packaged_out, damaged_out;
    // Both start at the opposite of what is expected, so neither check can pass unless its block
    // has set the value.
    bool packaged_ok = false, damaged_ok = true;
    {
        // The block destroys this recognizer before its data file is replaced below.
        ItemRecognizerV5 packaged(*screen_);
        packaged_ok = packaged.use_tesseract;
    }
    packaged_out = captured_console();
    // A damaged copy there is used, fails, and is reported.
    fs::remove(folder / "eng.traineddata");
    // The link has to be removed first: opening it for writing would follow it to the system's own
    // data file.
    std::ofstream(folder / "eng.traineddata") << "not a model";
    capture_console();
    {
        ItemRecognizerV5 damaged(*screen_);
        damaged_ok = damaged.ocr_available;
    }
    damaged_out = captured_console();
    // Removed once both outputs are held, because a recognizer built later would find the damaged
    // data here, and the next test requires that the folder is absent.
    fs::remove_all(folder);

    EXPECT_TRUE(packaged_ok);
    EXPECT_NE(packaged_out.find("[INFO] Tesseract found: " + folder.string() + "\n[INFO] Tesseract OCR is being used"),
              std::string::npos)
        << packaged_out;
    EXPECT_FALSE(damaged_ok);
    EXPECT_NE(damaged_out.find("[WARNING] Tesseract OCR not available: "), std::string::npos) << damaged_out;
}

TEST_F(ReaderTest, AnEngineLoadedOnAnotherThreadSpeaksWhenTheRecognizerTakesIt) {
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "tesseract";
    ASSERT_FALSE(fs::exists(folder)) << folder;
    fs::create_directories(folder);
    fs::create_symlink("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata", folder / "eng.traineddata");
    // Makes an engine set whose Tesseract factory moves an already loaded result into the engine.
    // The result is held by reference and is used up by the first call, so it must outlive the
    // recognizer's construction and serves one recognizer only.
    const auto taking = [](TesseractOCR::Loaded& loaded) {
        OcrEngines engines;
        engines.tesseract = [&loaded]() -> std::unique_ptr<OcrEngine> {
            return std::make_unique<TesseractOCR>(std::move(loaded));
        };
        return engines;
    };

    capture_console();
    // std::launch::async forces a separate thread, and get() waits for it, so the load is over
    // before the console is checked.
    TesseractOCR::Loaded loaded = std::async(std::launch::async, [] { return TesseractOCR::load(); }).get();
    EXPECT_EQ(captured_console(), "");
    // Checked before the recognizer is built, since taking the engine moves the result away.
    EXPECT_TRUE(loaded.api);
    capture_console();
    std::string out, damaged_out;
    {
        ItemRecognizerV5 reader(
            *screen_, [](const std::string& text) { return known_->count(text) > 0; }, taking(loaded));
        out = captured_console();
        EXPECT_TRUE(reader.use_tesseract);
        screen_->set_image(tooltip_render::screen_with_tooltip("Graphics card", 700, 500));
        capture_console();
        EXPECT_EQ(reader.recognize_item_at_position(700, 500), "Graphics card");
        captured_console();
    }
    // A load that failed says so, with its reason, when it is taken.
    fs::remove(folder / "eng.traineddata");
    std::ofstream(folder / "eng.traineddata") << "not a model";
    // Loaded before capturing begins, so the lines in damaged_out come from the recognizer that
    // takes the result.
    TesseractOCR::Loaded damaged = TesseractOCR::load();
    capture_console();
    {
        ItemRecognizerV5 blind(*screen_, {}, taking(damaged));
        EXPECT_FALSE(blind.ocr_available);
    }
    damaged_out = captured_console();
    fs::remove_all(folder);

    // Both lines have to be in the output captured around the constructor, one right after the
    // other: the load kept silent and its message appears at the moment of taking.
    EXPECT_NE(out.find("[INFO] Tesseract found: " + folder.string() + "\n[INFO] Tesseract OCR is being used"),
              std::string::npos)
        << out;
    EXPECT_FALSE(damaged.api);
    EXPECT_NE(damaged_out.find("[INFO] Tesseract found: " + folder.string() +
                               "\n[WARNING] Tesseract OCR not available: cannot load the English data"),
              std::string::npos)
        << damaged_out;
}

}  // namespace
