// The tooltip box finder on small synthetic captures, at each of its limits.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "platform/image/image_screen.h"
#include "reading/contrast_box_finders.h"
#include "reading/image_recognition_v5_ocr.h"
#include "console_lines.h"

namespace {

const cv::Scalar kLight(200, 200, 200);
const cv::Scalar kDark(10, 10, 10);

class BoxFinderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        screen_ = new platform::ImageScreen(cv::Mat(1080, 1920, CV_8UC3, kLight));
        recognizer_ = new ItemRecognizerV5(*screen_);
    }
    static void TearDownTestSuite() {
        delete recognizer_;
        delete screen_;
    }

    static cv::Mat capture(int cols, int rows) { return cv::Mat(rows, cols, CV_8UC3, kLight); }
    static void box(cv::Mat& image, int left, int top, int w, int h, cv::Scalar colour = kDark) {
        cv::rectangle(image, cv::Rect(left, top, w, h), colour, cv::FILLED);
    }
    // A box of w x h whose centre is (dx, dy) from the capture's centre.
    static cv::Mat centred(int cols, int rows, int w, int h, int dx = 0, int dy = 0) {
        cv::Mat image = capture(cols, rows);
        box(image, cols / 2 + dx - w / 2, rows / 2 + dy - h / 2, w, h);
        return image;
    }
    std::optional<cv::Mat> find(const cv::Mat& image) { return recognizer_->find_black_tooltip_box(image); }

    static platform::ImageScreen* screen_;
    static ItemRecognizerV5* recognizer_;
};
platform::ImageScreen* BoxFinderTest::screen_ = nullptr;
ItemRecognizerV5* BoxFinderTest::recognizer_ = nullptr;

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
        const cv::Mat image = centred(800, 200, c.w, c.h, c.dx, c.dy);
        const auto crop = find(image);
        EXPECT_EQ(crop.has_value(), c.found) << c.why;
        if (crop && c.found) {
            EXPECT_EQ(crop->cols, c.w + 10) << c.why;
            EXPECT_EQ(crop->rows, c.h + 10) << c.why;
        }
    }
}

// Every limit, and the margin, times the game scale: at 2x the capture is
// 1200 x 160 and so are the boxes the game draws in it.
TEST_F(BoxFinderTest, TheLimitsFollowTheGameScale) {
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
            EXPECT_EQ(crop->size(), cv::Size(c.w + 2 * margin, c.h + 2 * margin)) << c.why;
        }
    }
    recognizer_->set_game_scale(1.0);
}

TEST_F(BoxFinderTest, CropsTheBoxWithItsMarginAndSaysWhere) {
    cv::Mat image = capture(600, 80);
    box(image, 240, 30, 120, 24);
    image.at<cv::Vec3b>(40, 250) = {255, 255, 255};  // a mark to check the crop's place
    capture_console();
    const auto crop = find(image);
    const std::string out = captured_console();
    ASSERT_TRUE(crop);
    EXPECT_EQ(out, "[DEBUG] Black tooltip box found: 130x34px at (235,25)\n");
    EXPECT_EQ(cv::norm(*crop, image(cv::Rect(235, 25, 130, 34)), cv::NORM_INF), 0.0);
}

TEST_F(BoxFinderTest, KeepsTheMarginInsideTheImage) {
    // Left and top edges: the start is clamped, the width stays w + 10.
    cv::Mat image = capture(200, 60);
    box(image, 2, 0, 120, 20);
    auto crop = find(image);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(130, 30));

    // Right and bottom edges: the size is cut at the image's end.
    image = capture(200, 60);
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
    cv::threshold(
        [&] {
            cv::Mat g;
            cv::cvtColor(image, g, cv::COLOR_BGR2GRAY);
            return g;
        }(),
        dark, 40, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(contours.size(), 2u);
    const cv::Rect first = cv::boundingRect(contours.front());
    crop = find(image);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(first.width + 10, first.height + 10));
}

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
        box(image, 200, 30, 200, 20, c.bgr);
        EXPECT_EQ(find(image).has_value(), c.dark) << c.why;
    }
}

TEST_F(BoxFinderTest, FindsNothingWithoutAFittingDarkArea) {
    EXPECT_FALSE(find(capture(600, 80)));
    EXPECT_FALSE(find(cv::Mat(80, 600, CV_8UC3, kDark)));  // all dark: 80 high
    capture_console();
    EXPECT_FALSE(find(cv::Mat()));
    EXPECT_EQ(captured_console().rfind("[ERROR] Finding tooltip box: ", 0), 0u);
}

}  // namespace

namespace {

const cv::Scalar kFrame(90, 89, 82);  // RGB(82, 89, 90) in blue-green-red order
const cv::Scalar kInside(26, 26, 26);

// A capture of the stash's dark cells with the game's tooltip drawn on it:
// frame line of `line` px, dark inside and a light bar standing for the text.
cv::Mat framed_capture(const cv::Rect& box, int line, cv::Scalar frame = kFrame) {
    cv::Mat image(200, 800, CV_8UC3, cv::Scalar(30, 32, 32));
    for (int x = 0; x < image.cols; x += 64) cv::line(image, {x, 0}, {x, image.rows - 1}, cv::Scalar(70, 69, 66));
    cv::rectangle(image, box, frame, cv::FILLED);
    const cv::Rect inside(box.x + line, box.y + line, box.width - 2 * line, box.height - 2 * line);
    cv::rectangle(image, inside, kInside, cv::FILLED);
    cv::rectangle(image, cv::Rect(inside.x + 6, inside.y + inside.height / 3, inside.width - 12, inside.height / 3),
                  cv::Scalar(228, 228, 228), cv::FILLED);
    return image;
}

}  // namespace

TEST(FramedBoxFinder, FindsTheGamesFrameAndItsInside) {
    using Framed = ItemRecognizerV5::FramedBox;
    const cv::Rect box(300, 80, 232, 26);
    const struct {
        const char* why;
        cv::Mat image;
        double scale;
        std::optional<cv::Rect> frame;
    } cases[] = {
        {"1 px frame at 1080p", framed_capture(box, 1), 1.0, box},
        {"2 px frame at 2160p", framed_capture(cv::Rect(100, 40, 464, 52), 2), 2.0, cv::Rect(100, 40, 464, 52)},
        {"frame colour 12 off in each channel", framed_capture(box, 1, cv::Scalar(102, 101, 70)), 1.0, box},
        {"13 off", framed_capture(box, 1, cv::Scalar(103, 89, 82)), 1.0, std::nullopt},
        {"a cell's border colour", framed_capture(box, 1, cv::Scalar(71, 70, 66)), 1.0, std::nullopt},
        {"40 px wide", framed_capture(cv::Rect(300, 80, 40, 24), 1), 1.0, cv::Rect(300, 80, 40, 24)},
        {"39 px wide", framed_capture(cv::Rect(300, 80, 39, 24), 1), 1.0, std::nullopt},
        {"71 px high", framed_capture(cv::Rect(300, 60, 232, 71), 1), 1.0, std::nullopt},
        {"a thick block of the frame's grey", framed_capture(box, 8), 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Framed> found = ItemRecognizerV5::find_framed_tooltip_box(c.image, c.scale);
        ASSERT_EQ(found.has_value(), c.frame.has_value()) << c.why;
        if (!found) continue;
        EXPECT_EQ(found->frame, *c.frame) << c.why;
        const int line = c.scale >= 2 ? 2 : 1;
        EXPECT_EQ(found->inside,
                  cv::Rect(c.frame->x + line, c.frame->y + line, c.frame->width - 2 * line, c.frame->height - 2 * line))
            << c.why;
    }
}

TEST(FramedBoxFinder, NeedsAClosedFrameWithDarkInsideAndText) {
    const cv::Rect box(300, 80, 232, 26);
    cv::Mat gap = framed_capture(box, 1);
    cv::line(gap, {box.x, box.y + 10}, {box.x, box.y + 20}, cv::Scalar(30, 32, 32));  // a third of a side missing
    cv::Mat light = framed_capture(box, 1);
    cv::rectangle(light, cv::Rect(box.x + 1, box.y + 1, box.width - 2, box.height - 2), cv::Scalar(120, 120, 120),
                  cv::FILLED);
    cv::Mat empty = framed_capture(box, 1);
    cv::rectangle(empty, cv::Rect(box.x + 1, box.y + 1, box.width - 2, box.height - 2), kInside, cv::FILLED);
    // A ground of the frame's grey around a dark box is no frame.
    cv::Mat ground(200, 800, CV_8UC3, kFrame);
    cv::rectangle(ground, box, kInside, cv::FILLED);
    for (const cv::Mat* image : {&gap, &light, &empty, &ground})
        EXPECT_FALSE(ItemRecognizerV5::find_framed_tooltip_box(*image, 1.0));
}

TEST(TooltipEvidence, TellsTheTooltipFromACell) {
    // Dark cells, 64 px apart, on a lighter grid.
    cv::Mat cells(200, 800, CV_8UC3, cv::Scalar(30, 32, 32));
    for (int x = 0; x < cells.cols; x += 64) cv::line(cells, {x, 0}, {x, cells.rows - 1}, cv::Scalar(71, 70, 66));
    for (int y = 0; y < cells.rows; y += 64) cv::line(cells, {0, y}, {cells.cols - 1, y}, cv::Scalar(71, 70, 66));
    const cv::Rect cell(129, 65, 127, 63);
    cv::Mat lone(200, 800, CV_8UC3, cv::Scalar(80, 82, 78));
    cv::rectangle(lone, cv::Rect(300, 80, 200, 24), cv::Scalar(11, 11, 11), cv::FILLED);
    const cv::Mat framed = framed_capture(cv::Rect(300, 80, 232, 26), 1);
    const struct {
        const char* why;
        const cv::Mat* image;
        cv::Rect box;
        bool tooltip;
    } cases[] = {
        {"the frame's line all round", &framed, {301, 81, 230, 24}, true},
        {"a dark box alone on a lighter ground", &lone, {300, 80, 200, 24}, true},
        {"a cell among dark cells", &cells, cell, false},
        {"a piece of the framed box", &framed, {301, 81, 100, 24}, false},
        {"a box on the capture's edge", &lone, {0, 80, 200, 24}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ItemRecognizerV5::is_tooltip_box(*c.image, c.box, 1.0), c.tooltip) << c.why;
}

TEST(TextLines, TrimsToTheTextDarkOnWhiteOneImagePerLine) {
    const cv::Scalar ink(228, 228, 228);
    cv::Mat one(24, 200, CV_8UC3, kInside);
    cv::rectangle(one, cv::Rect(20, 8, 150, 9), ink, cv::FILLED);
    cv::Mat two(44, 200, CV_8UC3, kInside);
    cv::rectangle(two, cv::Rect(10, 6, 170, 10), ink, cv::FILLED);
    cv::rectangle(two, cv::Rect(10, 26, 90, 10), ink, cv::FILLED);
    const cv::Mat blank(24, 200, CV_8UC3, kInside);

    const auto lines = ItemRecognizerV5::text_line_images(one, 1.0);
    ASSERT_EQ(lines.size(), 1u);
    // Trimmed to the text with 2 px around it, enlarged to 40 px high, a
    // 10 px white border.
    const double factor = 40.0 / 13;
    EXPECT_EQ(lines[0].size(), cv::Size(static_cast<int>(std::lround(154 * factor)) + 20, 40 + 20));
    EXPECT_EQ(lines[0].at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255)) << "ground to white";
    EXPECT_EQ(lines[0].at<cv::Vec3b>(lines[0].rows / 2, lines[0].cols / 2), cv::Vec3b(0, 0, 0)) << "ink to black";

    const auto wrapped = ItemRecognizerV5::text_line_images(two, 1.0);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_GT(wrapped[0].cols, wrapped[1].cols) << "the longer first line first";
    EXPECT_TRUE(ItemRecognizerV5::text_line_images(blank, 1.0).empty());
}

namespace {

// The capture as a player's brightness setting shows it: every channel
// through 255 * (in / 255) ^ (1 / gamma) + shift.
cv::Mat through_look(const cv::Mat& image, double gamma, int shift) {
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v)
        table.at<uchar>(v) =
            cv::saturate_cast<uchar>(static_cast<int>(std::lround(255 * std::pow(v / 255.0, 1 / gamma))) + shift);
    cv::Mat out;
    cv::LUT(image, table, out);
    return out;
}

}  // namespace

TEST(ContrastBoxFinders, FindTheFrameAndTheFillAtAnyBrightness) {
    const cv::Rect box(300, 80, 232, 26);
    const cv::Rect inside(301, 81, 230, 24);
    const cv::Mat game = framed_capture(box, 1);
    const struct {
        double gamma;
        int shift;
    } looks[] = {{1.0, 0}, {0.6, 0}, {1.6, 0}, {1.0, -25}, {1.0, 25}, {0.6, -25}, {1.6, 25}};
    for (const auto& look : looks) {
        SCOPED_TRACE("gamma " + std::to_string(look.gamma) + ", shift " + std::to_string(look.shift));
        const box_finders::BoxImage image(through_look(game, look.gamma, look.shift));
        const auto framed = box_finders::find_framed_box_by_contrast(image, 1.0);
        ASSERT_TRUE(framed);
        EXPECT_EQ(framed->frame, box);
        EXPECT_EQ(framed->inside, inside);
        EXPECT_TRUE(box_finders::framed_by_contrast(image, inside, 1.0));
        const auto dark = box_finders::find_dark_boxes_by_contrast(image, 1.0);
        ASSERT_TRUE(dark.wide);
        EXPECT_EQ(dark.wide->box, inside);
        EXPECT_EQ(dark.wide->crop, cv::Rect(296, 76, 240, 34));
        EXPECT_FALSE(dark.narrow);
    }
    // The described finder keys on the game's own grey, which these move.
    EXPECT_FALSE(ItemRecognizerV5::find_framed_tooltip_box(through_look(game, 1.6, 0), 1.0));
    EXPECT_FALSE(ItemRecognizerV5::find_framed_tooltip_box(through_look(game, 1.0, 25), 1.0));
}

TEST(ContrastBoxFinders, FindAShortNamesBox) {
    const cv::Rect box(360, 80, 70, 24);
    const auto dark = box_finders::find_dark_boxes_by_contrast(
        box_finders::BoxImage(through_look(framed_capture(box, 1), 0.6, 0)), 1.0);
    ASSERT_TRUE(dark.narrow);
    EXPECT_EQ(dark.narrow->box, cv::Rect(361, 81, 68, 22));
    EXPECT_FALSE(dark.wide);
}

TEST(ContrastBoxFinders, ACellOfTheGridOrAFaintOrUnevenFrameIsNoTooltip) {
    const cv::Rect box(300, 80, 232, 26);
    const cv::Rect inside(301, 81, 230, 24);
    // Two cells wide among dark cells on a lighter grid, with a light label:
    // its border is a line of one grey too, but the lines run on past it.
    cv::Mat cells(200, 800, CV_8UC3, cv::Scalar(30, 32, 32));
    for (int x = 0; x < cells.cols; x += 64) cv::line(cells, {x, 0}, {x, cells.rows - 1}, cv::Scalar(71, 70, 66));
    for (int y = 0; y < cells.rows; y += 64) cv::line(cells, {0, y}, {cells.cols - 1, y}, cv::Scalar(71, 70, 66));
    cv::rectangle(cells, cv::Rect(257, 65, 127, 63), cv::Scalar(30, 32, 32), cv::FILLED);
    cv::rectangle(cells, cv::Rect(280, 85, 80, 12), cv::Scalar(228, 228, 228), cv::FILLED);
    // A frame hardly lighter than the fill.
    const cv::Mat faint = framed_capture(box, 1, cv::Scalar(40, 40, 40));
    // One side of another grey than the others.
    cv::Mat uneven = framed_capture(box, 1);
    cv::line(uneven, {box.x, box.y}, {box.x, box.y + box.height - 1}, cv::Scalar(140, 140, 140));
    const struct {
        const char* why;
        const cv::Mat* image;
        cv::Rect fill;
    } cases[] = {
        {"a cell of the grid", &cells, cv::Rect(257, 65, 127, 63)},
        {"a faint frame", &faint, inside},
        {"an uneven frame", &uneven, inside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const box_finders::BoxImage image(*c.image);
        EXPECT_FALSE(box_finders::find_framed_box_by_contrast(image, 1.0));
        EXPECT_FALSE(box_finders::framed_by_contrast(image, c.fill, 1.0));
        const auto dark = box_finders::find_dark_boxes_by_contrast(image, 1.0);
        EXPECT_FALSE(dark.wide || dark.narrow);
    }
}
