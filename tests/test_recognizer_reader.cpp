// The tooltip reader end to end: rendered tooltips of real item names on a
// 1920x1080 screen, read through the image-file screen with real Tesseract.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "base/text_normalize.h"
#include "console_lines.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "tooltip_render.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> all_item_names() {
    std::ifstream in(std::string(BRIMLOOK_TEST_DATA) + "/items.json");
    std::stringstream buffer;
    buffer << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(buffer.str().c_str());
    std::vector<std::string> names;
    for (const auto& item : doc.GetArray()) names.emplace_back(item["name"].GetString());
    return names;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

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
        style.family = (i / 100) % 2 ? "Liberation Sans" : "DejaVu Sans";
        style.pixel_size = 13 + static_cast<int>((i / 100) % 4);
        const int x = 150 + static_cast<int>((i * 37) % 1500);
        const int y = 100 + static_cast<int>((i * 53) % 900);
        shown.push_back({names[i], x, y, tooltip_render::screen_with_tooltip(names[i], x, y, 1920, 1080, style)});
    }
    return shown;
}

class ReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tooltip_render::ensure_gui_app();
        names_ = new std::vector<std::string>(all_item_names());
        known_ = new std::set<std::string>();
        for (const auto& n : *names_) known_->insert(clean_ocr_text(n));
        screen_ = new platform::ImageScreen(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(80, 80, 80)));
        testing::internal::CaptureStdout();
        // The price store's check as the controller hands it over.
        recognizer_ = new ItemRecognizerV5(*screen_, [](const std::string& text) { return known_->count(text) > 0; });
        construction_ = new std::string(testing::internal::GetCapturedStdout());
    }
    static void TearDownTestSuite() {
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
    ASSERT_GE(shown.size(), 40u);
    int correct = 0;
    std::string misses;
    for (const auto& s : shown) {
        screen_->set_image(s.screen);
        testing::internal::CaptureStdout();
        const auto read = recognizer_->recognize_item_at_position(s.x, s.y);
        const auto lines = lines_of(testing::internal::GetCapturedStdout());
        if (read && *read == clean_ocr_text(s.name)) {
            ++correct;
            EXPECT_TRUE(starts_with(lines.back(), "[DEBUG] Valid item recognized: '" + *read + "' (attempt "));
        } else {
            misses += "\n  '" + s.name + "' read as " + (read ? "'" + *read + "'" : "nothing");
        }
    }
    const double accuracy = 100.0 * correct / static_cast<double>(shown.size());
    std::printf("reader accuracy: %d of %zu rendered tooltips (%.0f %%)%s\n", correct, shown.size(), accuracy,
                misses.c_str());
    EXPECT_GE(accuracy, 75.0) << misses;
}

TEST_F(ReaderTest, KeepsTheLineBreakOfATwoLineTooltipAndTakesTheFirstLine) {
    screen_->set_image(tooltip_render::screen_with_tooltip("Graphics card\nElectronics", 700, 500));
    testing::internal::CaptureStdout();
    const auto capture = recognizer_->capture_screen_region(600, 440, 600, 80);
    ASSERT_TRUE(capture);
    const auto box = recognizer_->find_black_tooltip_box(*capture);
    ASSERT_TRUE(box);
    const auto raw = recognizer_->extract_tooltip_text_ocr(*box);
    const auto read = recognizer_->recognize_item_at_position(700, 500);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "Graphics card\nElectronics");
    EXPECT_EQ(read, "Graphics card");
}

TEST_F(ReaderTest, AcceptsNamesOnlyTheStoreConfirms) {
    screen_->set_image(tooltip_render::screen_with_tooltip("12/70 lead slug", 800, 600));
    testing::internal::CaptureStdout();
    const auto with_store = recognizer_->recognize_item_at_position(800, 600);
    const auto lines = lines_of(testing::internal::GetCapturedStdout());
    EXPECT_EQ(with_store, "1270 lead slug");
    EXPECT_EQ(lines.back(), "[DEBUG] Valid item recognized: '1270 lead slug' (attempt 1)");

    testing::internal::CaptureStdout();
    ItemRecognizerV5 heuristic_only(*screen_);
    const std::string constructed = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const auto without_store = heuristic_only.recognize_item_at_position(800, 600);
    const auto plain = lines_of(testing::internal::GetCapturedStdout());
    EXPECT_FALSE(without_store);
    EXPECT_EQ(std::count(plain.begin(), plain.end(),
                         "[DEBUG] Invalid text detected: '1270 lead slug' (attempt 1) - retrying..."),
              1);
    EXPECT_EQ(plain.back(), "[DEBUG] Could not recognize valid item name after all attempts");
}

TEST_F(ReaderTest, WithoutAnEngineEveryReadIsNoneAndTheReaderSaysSo) {
    setenv("TESSDATA_PREFIX", "/nonexistent/brimlook-tessdata/", 1);
    testing::internal::CaptureStdout();
    ItemRecognizerV5 blind(*screen_);
    const auto construction = lines_of(testing::internal::GetCapturedStdout());
    unsetenv("TESSDATA_PREFIX");
    ASSERT_FALSE(construction.empty());
    EXPECT_TRUE(starts_with(construction.back(), "[WARNING] Tesseract OCR not available: ")) << construction.back();
    EXPECT_FALSE(blind.ocr_available);
    EXPECT_FALSE(blind.use_tesseract);

    screen_->set_image(tooltip_render::screen_with_tooltip("Graphics card", 700, 500));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(blind.extract_tooltip_text_ocr(cv::Mat(30, 200, CV_8UC3, cv::Scalar(10, 10, 10))));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(blind.recognize_item_at_position(700, 500));
    const auto lines = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 6u);  // five boxes found, nothing read, the closing line
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(starts_with(lines[n], "[DEBUG] Black tooltip box found: ")) << lines[n];
    EXPECT_EQ(lines[5], "[DEBUG] Could not recognize valid item name after all attempts");
}

TEST_F(ReaderTest, UsesEnglishDataFromATesseractFolderBesideTheProgram) {
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "tesseract";
    ASSERT_FALSE(fs::exists(folder)) << folder;
    fs::create_directories(folder);
    const fs::path system_data = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";
    fs::create_symlink(system_data, folder / "eng.traineddata");
    testing::internal::CaptureStdout();
    std::string packaged_out, damaged_out;
    bool packaged_ok = false, damaged_ok = true;
    {
        ItemRecognizerV5 packaged(*screen_);
        packaged_ok = packaged.use_tesseract;
    }
    packaged_out = testing::internal::GetCapturedStdout();
    // A damaged copy there is used, fails, and is reported.
    fs::remove(folder / "eng.traineddata");
    std::ofstream(folder / "eng.traineddata") << "not a model";
    testing::internal::CaptureStdout();
    {
        ItemRecognizerV5 damaged(*screen_);
        damaged_ok = damaged.ocr_available;
    }
    damaged_out = testing::internal::GetCapturedStdout();
    fs::remove_all(folder);

    EXPECT_TRUE(packaged_ok);
    EXPECT_NE(packaged_out.find("[INFO] Tesseract found: " + folder.string() + "\n[INFO] Tesseract OCR is being used"),
              std::string::npos)
        << packaged_out;
    EXPECT_FALSE(damaged_ok);
    EXPECT_NE(damaged_out.find("[WARNING] Tesseract OCR not available: "), std::string::npos) << damaged_out;
}

}  // namespace
