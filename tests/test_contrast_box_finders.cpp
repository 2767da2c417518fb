// The box finders by the frame's contrast with the fill, on the game's
// framed box under the players' brightness settings and on what only looks
// like one.
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "box_captures.h"
#include "reading/box_finders.h"
#include "reading/contrast_box_finders.h"

namespace {

using box_captures::framed_capture;
using box_captures::through_look;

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
    // The grey-keyed finder keys on the game's own grey, which these move.
    EXPECT_FALSE(box_finders::find_framed_box(box_finders::BoxImage(through_look(game, 1.6, 0)), 1.0));
    EXPECT_FALSE(box_finders::find_framed_box(box_finders::BoxImage(through_look(game, 1.0, 25)), 1.0));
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

}  // namespace
