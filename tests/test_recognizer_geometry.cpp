// Screen size and game scale, the capture rectangles of the five attempts,
// capture failures, and the debug images.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "console_lines.h"
#include "files.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"

namespace fs = std::filesystem;

namespace {

// The image screen, noting every rectangle it is asked for.
class RecordingScreen : public platform::Screen {
public:
    // The flat grey of 120 is far above the finder's limit of 40, so no read on this screen finds
    // a box and all the attempts are made.
    explicit RecordingScreen(cv::Size size, std::vector<DesktopRect> layout = {})
        : inner(cv::Mat(size, CV_8UC3, cv::Scalar(120, 120, 120)), std::move(layout)) {}
    std::vector<DesktopRect> monitors() override { return inner.monitors(); }
    cv::Mat capture(int left, int top, int width, int height) override {
        // Noted before the call is passed on, so a rectangle is kept even if the inner capture
        // throws. Rectangles that the recognizer rejects itself never get here.
        asked.emplace_back(left, top, width, height);
        return inner.capture(left, top, width, height);
    }
    platform::ImageScreen inner;
    std::vector<cv::Rect> asked;
};

class GeometryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        screen_ = new RecordingScreen({1920, 1080});
        recognizer_ = new ItemRecognizerV5(*screen_);
    }
    static void TearDownTestSuite() {
        // The recognizer refers to the screen, so it is deleted first.
        delete recognizer_;
        delete screen_;
    }
    // Undoes what an earlier test left in the shared objects. The image comes first because
    // detection takes its size from it, and detection also replaces a scale set by hand. The list
    // is cleared last, so a test sees only its own captures.
    void SetUp() override {
        screen_->inner.set_image(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(120, 120, 120)));
        recognizer_->detect_screen_resolution();
        screen_->asked.clear();
    }
    static RecordingScreen* screen_;
    static ItemRecognizerV5* recognizer_;
};
RecordingScreen* GeometryTest::screen_ = nullptr;
ItemRecognizerV5* GeometryTest::recognizer_ = nullptr;

// The scale is the smaller of width / 1920 and height / 1080. For 3440 x 1440 that is min(1.79,
// 1.33) = 1.33. For 1366 x 768 the two are 0.7115 and 0.7111, so the height decides by a hair.
TEST_F(GeometryTest, GameScaleFollowsTheScreenSize) {
    struct Case {
        int w, h;
        double scale;
        const char* shown;
    };
    // The side that fits least decides: the height on wide screens, the width on narrow ones.
    const Case cases[] = {
        {1920, 1080, 1.0, "1.00x"},         {2560, 1440, 4.0 / 3.0, "1.33x"},  {3840, 2160, 2.0, "2.00x"},
        {3440, 1440, 4.0 / 3.0, "1.33x"},   {5120, 1440, 4.0 / 3.0, "1.33x"},  // 21:9, 32:9
        {1920, 1200, 1.0, "1.00x"},  // 16:10: the height does not enlarge it
        {1280, 1024, 1280 / 1920.0, "0.67x"},  // 5:4: the width decides
        {800, 600, 800 / 1920.0, "0.42x"},  {1366, 768, 768 / 1080.0, "0.71x"},
    };
    for (const auto& c : cases) {
        screen_->inner.set_image(cv::Mat(c.h, c.w, CV_8UC3, cv::Scalar(0, 0, 0)));
        capture_console();
        recognizer_->detect_screen_resolution();
        const std::string out = captured_console();
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        // The printed scale is rounded to two decimals, while the getter checked next must keep
        // the full value.
        EXPECT_EQ(out, "[INFO] Screen Resolution: " + size + "\n[INFO] Game Scale: " + c.shown + "\n");
        EXPECT_DOUBLE_EQ(recognizer_->get_game_scale(), c.scale) << size;
        EXPECT_EQ(recognizer_->get_screen_width(), c.w);
        EXPECT_EQ(recognizer_->get_screen_height(), c.h);
    }
}

// The attempts run in a fixed order: unshifted, 30 px right, 30 px left, 15 px down, 15 px up. The
// retry line appears once, not once per attempt.
TEST_F(GeometryTest, FiveShiftedCapturesAroundThePointer) {
    capture_console();
    EXPECT_FALSE(recognizer_->recognize_item_at_position(500, 400));
    const auto out = lines_of(captured_console());
    // Box centre 200 px right and 20 px up: the rectangle starts at (x - 100, y - 60).
    const std::vector<cv::Rect> expected = {
        {400, 340, 600, 80}, {430, 340, 600, 80}, {370, 340, 600, 80}, {400, 355, 600, 80}, {400, 325, 600, 80}};
    EXPECT_EQ(screen_->asked, expected);
    EXPECT_EQ(out, (std::vector<std::string>{"[DEBUG] No black box found - retrying with different position...",
                                             "[DEBUG] Could not recognize valid item name after all attempts"}));
}

// The shifts follow the game scale like the capture, cut to whole pixels.
TEST_F(GeometryTest, TheShiftsFollowTheGameScale) {
    // Only the size and the shifts scale; the offset of 200 right and 20 up from the pointer does
    // not. At 2x the left edge is 1000 + 200 - 600 = 600 and the shifts are 60 and 30. At 4/3 the
    // height 106.7 is cut to 106, its half is 53, and the top is 700 - 20 - 53 = 627.
    const struct {
        cv::Size screen;
        std::vector<cv::Rect> expected;
    } cases[] = {
        {{3840, 2160},
         {{600, 600, 1200, 160},
          {660, 600, 1200, 160},
          {540, 600, 1200, 160},
          {600, 630, 1200, 160},
          {600, 570, 1200, 160}}},
        {{2560, 1440},
         {{800, 627, 800, 106},
          {840, 627, 800, 106},
          {760, 627, 800, 106},
          {800, 647, 800, 106},
          {800, 607, 800, 106}}},
    };
    for (const auto& c : cases) {
        screen_->inner.set_image(cv::Mat(c.screen, CV_8UC3, cv::Scalar(120, 120, 120)));
        capture_console();
        recognizer_->detect_screen_resolution();
        // Cleared after the new detection so that only the five attempts are compared.
        screen_->asked.clear();
        EXPECT_FALSE(recognizer_->recognize_item_at_position(1000, 700));
        captured_console();
        EXPECT_EQ(screen_->asked, c.expected) << c.screen;
    }
}

// With 1.3333 the width is 600 * 1.3333 = 799.98, cut to 799, and its half is cut to 399. The
// detected 4/3 gives the full 800. Rounding instead of cutting would make the two cases alike.
TEST_F(GeometryTest, CaptureSizeFollowsTheGameScaleTruncated) {
    struct Case {
        bool detected;
        double scale;  // typed in when not detected
        cv::Size screen;
        cv::Rect first;
    };
    const Case cases[] = {
        {true, 0, {2560, 1440}, {1000 + 200 - 400, 700 - 20 - 53, 800, 106}},  // 4/3 detected
        {false, 1.3333, {2560, 1440}, {1000 + 200 - 399, 700 - 20 - 53, 799, 106}},
        {false, 0.5, {2560, 1440}, {1000 + 200 - 150, 700 - 20 - 20, 300, 40}},
    };
    for (const auto& c : cases) {
        screen_->inner.set_image(cv::Mat(c.screen, CV_8UC3, cv::Scalar(120, 120, 120)));
        capture_console();
        recognizer_->detect_screen_resolution();
        // Set after detection, which would otherwise overwrite it.
        if (!c.detected) recognizer_->set_game_scale(c.scale);
        screen_->asked.clear();
        recognizer_->recognize_item_at_position(1000, 700);
        captured_console();
        ASSERT_FALSE(screen_->asked.empty());
        EXPECT_EQ(screen_->asked.front(), c.first) << c.scale;
    }
}

// The first two rectangles overlap the screen and are cut to the shared part: 600 - 50 = 550
// columns, then 1920 - 1700 = 220 columns by 1080 - 1050 = 30 rows. The other two only touch an
// edge. Column 1920 is the first one past the screen, and -80 + 80 ends at row 0, so nothing is
// left to capture.
TEST_F(GeometryTest, CapturesAreClampedToTheScreen) {
    capture_console();
    const auto left = recognizer_->capture_screen_region(-50, 100, 600, 80);
    const auto corner = recognizer_->capture_screen_region(1700, 1050, 600, 80);
    const auto outside = recognizer_->capture_screen_region(1920, 100, 600, 80);
    const auto above = recognizer_->capture_screen_region(100, -80, 600, 80);
    const auto out = lines_of(captured_console());
    ASSERT_TRUE(left && corner);
    EXPECT_EQ(left->size(), cv::Size(550, 80));
    EXPECT_EQ(corner->size(), cv::Size(220, 30));
    EXPECT_EQ(screen_->asked.front(), cv::Rect(0, 100, 550, 80));
    EXPECT_FALSE(outside);
    EXPECT_FALSE(above);
    // One error line for each rejected rectangle; the two that were cut print nothing.
    ASSERT_EQ(out.size(), 2u);
    for (const auto& line : out) EXPECT_EQ(line.rfind("[ERROR] Screenshot: ", 0), 0u) << line;
}

TEST_F(GeometryTest, APointerNearTheEdgeStillReadsWhatIsOnScreen) {
    // Attempts that leave the screen fail on their own; the rest go on.
    capture_console();
    // Base rectangle x from -580 to 20; shifted 30 px left it ends at -10.
    EXPECT_FALSE(recognizer_->recognize_item_at_position(-480, 400));
    const auto out = lines_of(captured_console());
    // The attempt shifted left is rejected before the screen is asked, so four of the five arrive.
    EXPECT_EQ(screen_->asked.size(), 4u);
    EXPECT_EQ(screen_->asked.front(), cv::Rect(0, 340, 20, 80));
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& l) { return l.rfind("[ERROR] Screenshot: ", 0) == 0; }),
              1);
    EXPECT_EQ(out.back(), "[DEBUG] Could not recognize valid item name after all attempts");
}

// Two monitors: each read sizes itself by the pointer's monitor and keeps
// its captures to it, in desktop pixels, whichever side of the primary it is.
TEST(TwoMonitorGeometry, CapturesOfThePointersMonitorAtItsScale) {
    // In the last row the base rectangle runs from -30 - 20 - 53 = -103 to 3, and the part below y
    // = 0 belongs to the primary, which leaves 103 rows. In the row before it the top is 1100 - 20
    // - 26 = 1054, so 26 of the 53 rows lie above the second monitor and 27 remain.
    const struct {
        const char* what;
        DesktopRect second;
        cv::Point pointer;
        double scale;
        cv::Rect first;  // the first attempt's capture
    } cases[] = {
        // Base rectangle from x - 200 (x + 200 - 400): cut at the second's left edge.
        {"right, larger", {1920, 0, 2560, 1440}, {2100, 700}, 4.0 / 3.0, {1920, 627, 780, 106}},
        // Ends at x + 500, cut at the second's right edge (x = 0).
        {"left, negative x", {-2560, 0, 2560, 1440}, {-100, 700}, 4.0 / 3.0, {-300, 627, 300, 106}},
        {"left, the primary", {-2560, 0, 2560, 1440}, {150, 500}, 1.0, {50, 440, 600, 80}},
        // 400 x 53 at 1280 columns (the width decides), its top at y - 46: cut at the second's top.
        {"below, smaller", {0, 1080, 1280, 1024}, {300, 1100}, 1280 / 1920.0, {300, 1080, 400, 27}},
        {"above, negative y", {0, -1440, 2560, 1440}, {1000, -30}, 4.0 / 3.0, {800, -103, 800, 103}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<DesktopRect> layout{{0, 0, 1920, 1080}, c.second};
        // The image has to cover both monitors. With the second at (-2560, 0) the desktop runs
        // from x -2560 to 1920, so the image is 4480 wide.
        const int left = std::min(0, c.second.left), top = std::min(0, c.second.top);
        const int right = std::max<int>(1920, static_cast<int>(c.second.right()));
        const int bottom = std::max<int>(1080, static_cast<int>(c.second.bottom()));
        RecordingScreen screen({right - left, bottom - top}, layout);
        capture_console();
        // Made anew for each case, so that it starts on the primary, and inside the console
        // capture, so that the opening monitor line is caught.
        ItemRecognizerV5 recognizer(screen);
        EXPECT_FALSE(recognizer.recognize_item_at_position(c.pointer.x, c.pointer.y));
        const std::string out = captured_console();
        ASSERT_FALSE(screen.asked.empty());
        EXPECT_EQ(screen.asked.front(), c.first);
        EXPECT_DOUBLE_EQ(recognizer.get_game_scale(), c.scale);
        // Both arms are const lvalues of the same type, so this refers to the monitor itself and
        // not to a copy. The address comparisons below depend on that.
        const DesktopRect& on = c.second.contains(c.pointer.x, c.pointer.y) ? c.second : layout[0];
        EXPECT_EQ(recognizer.get_screen_width(), on.width);
        // The index counts from 0, while the printed monitor number counts from 1.
        EXPECT_EQ(recognizer.monitor_in_use().index, &on == &layout[0] ? 0u : 1u);
        // Checks the shifted attempts as well as the first. The last pixel is at x + width - 1,
        // since the far edge already belongs to the neighbour.
        for (const cv::Rect& r : screen.asked)
            EXPECT_TRUE(on.contains(r.x, r.y) && on.contains(r.x + r.width - 1, r.y + r.height - 1)) << r;
        // The primary at the start; a line whenever a read moves to another monitor.
        EXPECT_NE(out.find("[INFO] Monitor: 1 of 2 (primary), 1920x1080 at (0, 0)\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("[INFO] Reading on monitor ") != std::string::npos, &on != &layout[0]) << out;
    }
}

// A scale typed in holds on every monitor until the next detection, which
// takes the monitor it is asked about.
TEST(TwoMonitorGeometry, AScaleSetByHandHoldsUntilDetectionAtAPointer) {
    RecordingScreen screen({4480, 1440}, {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}});
    capture_console();
    ItemRecognizerV5 recognizer(screen);
    recognizer.set_game_scale(0.75);
    recognizer.recognize_item_at_position(3000, 700);
    EXPECT_DOUBLE_EQ(recognizer.get_game_scale(), 0.75);
    // 600 * 0.75 by 80 * 0.75, although the monitor under the pointer would give 4/3 if detected.
    EXPECT_EQ(screen.asked.front().size(), cv::Size(450, 60));
    recognizer.detect_screen_resolution_at(3000, 700);
    const std::string out = captured_console();
    EXPECT_DOUBLE_EQ(recognizer.get_game_scale(), 4.0 / 3.0);
    EXPECT_EQ(recognizer.monitor_in_use().rect, (DesktopRect{1920, 0, 2560, 1440}));
    // Searched as one string, so the three lines must follow each other directly.
    EXPECT_NE(out.find("[INFO] Screen Resolution: 2560x1440\n[INFO] Game Scale: 1.33x\n"
                       "[INFO] Monitor: 2 of 2, 2560x1440 at (1920, 0)\n"),
              std::string::npos)
        << out;
    // Detecting again without a pointer keeps to the monitor in use.
    capture_console();
    // Index 1 must survive this call; falling back to the primary would give 0.
    recognizer.detect_screen_resolution();
    captured_console();
    EXPECT_EQ(recognizer.monitor_in_use().index, 1u);
}

// Adds a scratch folder and switched-on debug images to the shared recognizer. The screen and
// recognizer are made again for this suite by the inherited set-up, after the other suite has
// deleted its own.
class DebugImageTest : public GeometryTest {
protected:
    void SetUp() override {
        // The base set-up restores the screen and the scale, which the expected 600 x 80 captures
        // rely on.
        GeometryTest::SetUp();
        scratch_ = std::make_unique<ScratchDir>();
        folder_ = scratch_->path();
        recognizer_->debug_mode = true;
        recognizer_->debug_folder = folder_.string();
        // File numbers come from this counter, so it restarts for each test.
        recognizer_->debug_counter = 0;
    }
    void TearDown() override {
        recognizer_->debug_mode = false;
        scratch_.reset();
    }
    // A directory is listed in no particular order. The names begin with a zero-padded counter, so
    // sorting puts them in the order in which they were saved.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<ScratchDir> scratch_;
    fs::path folder_;
};

TEST_F(DebugImageTest, SavesTrueColoursAndCounts) {
    cv::Mat image(10, 20, CV_8UC3, cv::Scalar(0, 0, 0));
    image.at<cv::Vec3b>(2, 3) = {255, 0, 0};  // blue
    image.at<cv::Vec3b>(4, 5) = {0, 0, 255};  // red
    cv::Mat grey(8, 8, CV_8UC1, cv::Scalar(77));
    capture_console();
    recognizer_->save_debug_screenshot(image, "colour");
    // Saved without a label, so the file name ends in a bare underscore before the extension.
    recognizer_->save_debug_screenshot(grey);
    const auto out = lines_of(captured_console());
    EXPECT_EQ(recognizer_->debug_counter, 2);
    const auto names = files();
    ASSERT_EQ(names.size(), 2u);
    // Only the start and end of the name are compared; the part between them is left open.
    EXPECT_EQ(names[0].substr(0, 10), "scan_0001_");
    EXPECT_EQ(names[0].substr(names[0].size() - 11), "_colour.png");
    EXPECT_EQ(names[1].substr(names[1].size() - 5), "_.png");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "[DEBUG] Saved: " + (folder_ / names[0]).string());
    // Read back in the file's own order: red-green-blue pixels as shown.
    const cv::Mat back = cv::imread((folder_ / names[0]).string(), cv::IMREAD_UNCHANGED);
    // PNG is lossless, so the pixels must come back exactly. Blue and red marks would expose
    // swapped channels, which a grey image could not.
    EXPECT_EQ(cv::norm(back, image, cv::NORM_INF), 0.0);
    // The default read mode would turn this into three channels and hide how it was stored.
    const cv::Mat back_grey = cv::imread((folder_ / names[1]).string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(back_grey.channels(), 1);
}

TEST_F(DebugImageTest, AFailedSaveIsReportedAndStillCounted) {
    // This folder is never created, so the image cannot be written.
    recognizer_->debug_folder = (folder_ / "missing").string();
    capture_console();
    recognizer_->save_debug_screenshot(cv::Mat(4, 4, CV_8UC3), "x");
    const std::string out = captured_console();
    EXPECT_EQ(out.rfind("[ERROR] Saving debug screenshot: ", 0), 0u) << out;
    // The number is used up even though no file exists, so a gap in the numbering can mean a
    // failed save.
    EXPECT_EQ(recognizer_->debug_counter, 1);
}

// Tries both ways in, a direct save and a full read; neither may write a file or move the counter.
TEST_F(DebugImageTest, NothingIsWrittenWithDebugModeOff) {
    recognizer_->debug_mode = false;
    capture_console();
    recognizer_->save_debug_screenshot(cv::Mat(4, 4, CV_8UC3), "x");
    recognizer_->recognize_item_at_position(500, 400);
    captured_console();
    EXPECT_EQ(recognizer_->debug_counter, 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(DebugImageTest, TheReaderSavesEachRawCapture) {
    capture_console();
    recognizer_->recognize_item_at_position(500, 400);
    captured_console();
    const auto names = files();
    ASSERT_EQ(names.size(), 5u);  // no box anywhere: five raw captures
    for (int n = 0; n < 5; ++n) {
        // File numbers start at 1 and attempts at 0, so the first file is scan_0001 with
        // attempt_0.
        EXPECT_EQ(names[n].substr(0, 9), "scan_000" + std::to_string(n + 1));
        EXPECT_NE(names[n].find("_attempt_" + std::to_string(n) + "_raw.png"), std::string::npos) << names[n];
    }
    // The raw image is the whole capture at scale 1.0.
    EXPECT_EQ(cv::imread((folder_ / names[0]).string()).size(), cv::Size(600, 80));
}

}  // namespace
