// The recognizer's dark-box finder (find_black_tooltip_box) on small
// synthetic captures, at each of its limits: the crop and its line.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "console_lines.h"

namespace {

// Checks which dark rectangles find_black_tooltip_box accepts, how large a crop it returns and
// what it prints. The helpers paint filled boxes on a light capture, find hands that capture to
// the recognizer, and the tests compare the crop with sizes worked out from the painted box. One
// recognizer and the screen beneath it serve the whole suite, so the game scale is shared state. A
// test that changes the scale has to put 1.0 back, because the others expect unscaled limits and a
// 5 px margin.
const cv::Scalar kLight(200, 200, 200);
const cv::Scalar kDark(10, 10, 10);

class BoxFinderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        screen_ = new platform::ImageScreen(cv::Mat(1080, 1920, CV_8UC3, kLight));
        recognizer_ = new ItemRecognizerV5(*screen_);
    }
    static void TearDownTestSuite() {
        // The recognizer was built on a reference to the screen, so it has to go first.
        delete recognizer_;
        delete screen_;
    }

    static cv::Mat capture(int cols, int rows) { return cv::Mat(rows, cols, CV_8UC3, kLight); }
    // The Rect form of cv::rectangle leaves out the right and bottom ends, so exactly w x h pixels
    // are painted and a box one pixel over a limit really is one pixel over.
    static void box(cv::Mat& image, int left, int top, int w, int h, cv::Scalar colour = kDark) {
        cv::rectangle(image, cv::Rect(left, top, w, h), colour, cv::FILLED);
    }
    // A box of w x h whose centre is (dx, dy) from the capture's centre.
    static cv::Mat centred(int cols, int rows, int w, int h, int dx = 0, int dy = 0) {
        cv::Mat image = capture(cols, rows);
        // Halves are cut to whole pixels. In an 800 x 200 capture a 200 x 20 box with dx 80 starts
        // at (400 + 80 - 100, 100 - 10) = (380, 90), and a box 99 wide starts at 400 - 49 = 351.
        box(image, cols / 2 + dx - w / 2, rows / 2 + dy - h / 2, w, h);
        return image;
    }
    std::optional<cv::Mat> find(const cv::Mat& image) { return recognizer_->find_black_tooltip_box(image); }

    static platform::ImageScreen* screen_;
    static ItemRecognizerV5* recognizer_;
};
platform::ImageScreen* BoxFinderTest::screen_ = nullptr;
ItemRecognizerV5* BoxFinderTest::recognizer_ = nullptr;

// The rows step across the limits one or two pixels at a time. 140 / 70 is exactly 2 while 138 /
// 70 is about 1.97. An offset of (48, 64) is 80 px away, as 2304 + 4096 = 6400, while (49, 64)
// gives 6497, about 80.6 px.
TEST_F(BoxFinderTest, TakesOnlyBoxesWithinTheLimits) {
    struct Case {
        int w, h, dx, dy;
        bool found;
        const char* why;
    };
    const Case cases[] = {
        {100, 20, 0, 0, true, "width 100"},
        {99, 20, 0, 0, false, "width 99"},
        {600, 20, 0, 0, true, "width 600"},
        {601, 20, 0, 0, false, "width 601"},
        {620, 20, 0, 0, false, "width 620 (a capture at a large game scale)"},
        {200, 15, 0, 0, true, "height 15"},
        {200, 14, 0, 0, false, "height 14"},
        {200, 70, 0, 0, true, "height 70"},
        {200, 71, 0, 0, false, "height 71"},
        {140, 70, 0, 0, true, "aspect exactly 2"},
        {138, 70, 0, 0, false, "aspect below 2"},
        {200, 20, 80, 0, true, "centre 80 px to the right"},
        {200, 20, 81, 0, false, "centre 81 px to the right"},
        {200, 20, 48, -64, true, "centre 80 px away diagonally (48, 64)"},
        {200, 20, 49, -64, false, "centre just over 80 px away diagonally"},
    };
    for (const auto& c : cases) {
        // The capture leaves room for the margin round the widest box: 620 px spans 90 to 709 of
        // 800. Clamping at the edges therefore never alters the sizes checked below.
        const cv::Mat image = centred(800, 200, c.w, c.h, c.dx, c.dy);
        const auto crop = find(image);
        EXPECT_EQ(crop.has_value(), c.found) << c.why;
        if (crop && c.found) {
            // The 10 is the 5 px margin on both sides.
            EXPECT_EQ(crop->cols, c.w + 10) << c.why;
            EXPECT_EQ(crop->rows, c.h + 10) << c.why;
        }
    }
}

// Every limit, and the margin, times the game scale: at 2x the capture is
// 1200 x 160 and so are the boxes the game draws in it.
TEST_F(BoxFinderTest, TheLimitsFollowTheGameScale) {
    // At 4/3 the limits are no longer whole: the width of 100 becomes 133.3, so 134 passes and 133
    // fails. The height of 20 in those rows is 15 * 4/3, the lowest height at that scale.
    struct Case {
        double scale;
        int w, h, dx, dy;
        bool found;
        const char* why;
    };
    const Case cases[] = {
        {2.0, 200, 40, 0, 0, true, "width 200"},
        {2.0, 199, 40, 0, 0, false, "width 199"},
        {2.0, 1200, 40, 0, 0, true, "width 1200"},
        {2.0, 1201, 40, 0, 0, false, "width 1201"},
        {2.0, 400, 30, 0, 0, true, "height 30"},
        {2.0, 400, 29, 0, 0, false, "height 29"},
        {2.0, 400, 140, 0, 0, true, "height 140"},
        {2.0, 400, 141, 0, 0, false, "height 141"},
        {2.0, 400, 40, 160, 0, true, "centre 160 px away"},
        {2.0, 400, 40, 161, 0, false, "centre 161 px away"},
        {4.0 / 3.0, 134, 20, 0, 0, true, "width 134 at 4/3 (limit 133.3)"},
        {4.0 / 3.0, 133, 20, 0, 0, false, "width 133 at 4/3"},
        {4.0 / 3.0, 300, 20, 106, 0, true, "centre 106 px away at 4/3 (limit 106.7)"},
        {4.0 / 3.0, 300, 20, 107, 0, false, "centre 107 px away at 4/3"},
    };
    for (const auto& c : cases) {
        recognizer_->set_game_scale(c.scale);
        const cv::Mat image = centred(1400, 400, c.w, c.h, c.dx, c.dy);
        capture_console();
        const auto crop = find(image);
        captured_console();
        EXPECT_EQ(crop.has_value(), c.found) << c.why;
        // The margin: 5 px times the scale, cut to whole pixels (10 at 2x, 6 at 4/3).
        const int margin = static_cast<int>(5 * c.scale);
        if (crop && c.found) {
            // For the 134 x 20 box at 4/3 the margin is 6, so the crop is 146 x 32.
            EXPECT_EQ(crop->size(), cv::Size(c.w + 2 * margin, c.h + 2 * margin)) << c.why;
        }
    }
    // The recognizer is shared by the suite, so the scale goes back to 1.0 for the tests that
    // follow.
    recognizer_->set_game_scale(1.0);
}

TEST_F(BoxFinderTest, CropsTheBoxWithItsMarginAndSaysWhere) {
    cv::Mat image = capture(600, 80);
    box(image, 240, 30, 120, 24);
    // The at call takes the row first, so the mark is at x 250, y 40. Dark pixels surround it,
    // which leaves the outer bounds of the box unchanged.
    image.at<cv::Vec3b>(40, 250) = {255, 255, 255};  // a mark to check the crop's place
    capture_console();
    const auto crop = find(image);
    const std::string out = captured_console();
    ASSERT_TRUE(crop);
    EXPECT_EQ(out, "[DEBUG] Black tooltip box found: 130x34px at (235,25)\n");
    // A largest difference of 0 means that every pixel matches.
    EXPECT_EQ(cv::norm(*crop, image(cv::Rect(235, 25, 130, 34)), cv::NORM_INF), 0.0);
}

TEST_F(BoxFinderTest, KeepsTheMarginInsideTheImage) {
    // Left and top edges: the start is clamped, the width stays w + 10.
    cv::Mat image = capture(200, 60);
    // The start would be (-3, -5) and becomes (0, 0).
    box(image, 2, 0, 120, 20);
    auto crop = find(image);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(130, 30));

    // Right and bottom edges: the size is cut at the image's end.
    image = capture(200, 60);
    // The crop starts at (73, 35), leaving 200 - 73 = 127 columns and 60 - 35 = 25 rows.
    box(image, 78, 40, 120, 20);
    crop = find(image);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(127, 25));

    // A box as wide as the capture.
    image = capture(600, 80);
    box(image, 0, 30, 600, 20);
    crop = find(image);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(600, 30));
}

TEST_F(BoxFinderTest, PrefersTheLargestAndKeepsTheFirstOfEqualAreas) {
    cv::Mat image = capture(800, 200);
    box(image, 300, 60, 200, 20);  // area 4000
    box(image, 350, 110, 120, 40);  // area 4800: wins wherever it comes in the order
    auto crop = find(image);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(130, 50));

    // Equal areas, told apart by shape: the one the contour search finds first stays.
    image = capture(800, 200);
    box(image, 300, 60, 200, 20);  // 200 x 20
    box(image, 350, 110, 100, 40);  // 100 x 40
    cv::Mat dark;
    // Dark pixels, grey 40 or less, become 255 because findContours looks for nonzero areas. The
    // test runs the same kind of search itself instead of assuming an order of contours.
    cv::threshold(
        [&] {
            cv::Mat g;
            cv::cvtColor(image, g, cv::COLOR_BGR2GRAY);
            return g;
        }(),
        dark, 40, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // Guards front() below, and shows that the two boxes have not merged.
    ASSERT_EQ(contours.size(), 2u);
    const cv::Rect first = cv::boundingRect(contours.front());
    crop = find(image);
    ASSERT_TRUE(crop);
    // Either 210 x 30 or 110 x 50, so the size alone tells which box was kept.
    EXPECT_EQ(crop->size(), cv::Size(first.width + 10, first.height + 10));
}

// Grey is 0.299 red + 0.587 green + 0.114 blue, so blue 255 gives 29 and red 255 gives 76. Reading
// the channels in the opposite order would swap those two results.
TEST_F(BoxFinderTest, DarkMeansGreyAtMost40InBlueGreenRedOrder) {
    struct Case {
        cv::Scalar bgr;
        bool dark;
        const char* why;
    };
    const Case cases[] = {
        {{40, 40, 40}, true, "grey 40"},           {{41, 41, 41}, false, "grey 41"},
        {{255, 0, 0}, true, "pure blue: grey 29"}, {{0, 0, 255}, false, "pure red: grey 76"},
        {{0, 68, 0}, true, "green 68: grey 40"},   {{0, 70, 0}, false, "green 70: grey 41"},
    };
    for (const auto& c : cases) {
        cv::Mat image = capture(600, 80);
        // The box is centred and its size is within the limits, so only its colour decides.
        box(image, 200, 30, 200, 20, c.bgr);
        EXPECT_EQ(find(image).has_value(), c.dark) << c.why;
    }
}

TEST_F(BoxFinderTest, FindsNothingWithoutAFittingDarkArea) {
    EXPECT_FALSE(find(capture(600, 80)));
    EXPECT_FALSE(find(cv::Mat(80, 600, CV_8UC3, kDark)));  // all dark: 80 high
    capture_console();
    // An empty image gives no crop and an error line, not an exception. Only the start of the line
    // is compared, so the rest of the message may vary.
    EXPECT_FALSE(find(cv::Mat()));
    EXPECT_EQ(captured_console().rfind("[ERROR] Finding tooltip box: ", 0), 0u);
}

}  // namespace
