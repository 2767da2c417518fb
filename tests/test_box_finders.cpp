// The grey-keyed box finders on small synthetic captures: the game's framed
// box and whether a dark box is the tooltip.
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "box_captures.h"
#include "reading/box_finders.h"

namespace {

using box_captures::framed_capture;
using box_captures::kFrame;
using box_captures::kInside;

// Runs the finder over a table in which an empty frame means nothing may be found. Neighbouring
// cases sit on both sides of a limit: a width of 40 passes and 39 does not.
TEST(FramedBoxFinder, FindsTheGamesFrameAndItsInside) {
    using Framed = box_finders::FramedBox;
    const cv::Rect box(300, 80, 232, 26);
    // Both colour cases fit a frame colour of (90, 89, 82): 102, 101 and 70 are each 12 away and
    // pass, while 103 is 13 away in one channel with the other two equal, and that alone fails.
    // The 2160p box is the 232 by 26 one doubled.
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
        const std::optional<Framed> found = box_finders::find_framed_box(box_finders::BoxImage(c.image), c.scale);
        // Stops at the first mismatch, so the comparisons below never read an empty optional.
        ASSERT_EQ(found.has_value(), c.frame.has_value()) << c.why;
        if (!found) continue;
        EXPECT_EQ(found->frame, *c.frame) << c.why;
        // The inside is the frame less its line on every side: (300, 80, 232, 26) gives (301, 81,
        // 230, 24) at scale 1, and (100, 40, 464, 52) gives (102, 42, 460, 48) at scale 2.
        const int line = c.scale >= 2 ? 2 : 1;
        EXPECT_EQ(found->inside,
                  cv::Rect(c.frame->x + line, c.frame->y + line, c.frame->width - 2 * line, c.frame->height - 2 * line))
            << c.why;
    }
}

// Starts from a box the finder accepts and spoils it in a different way for each image, so every
// one must be refused.
TEST(FramedBoxFinder, NeedsAClosedFrameWithDarkInsideAndText) {
    const cv::Rect box(300, 80, 232, 26);
    cv::Mat gap = framed_capture(box, 1);
    // Both end points are drawn, so rows 90 to 100 of the left side go.
    cv::line(gap, {box.x, box.y + 10}, {box.x, box.y + 20}, cv::Scalar(30, 32, 32));  // a third of a side missing
    cv::Mat light = framed_capture(box, 1);
    // Starting one pixel in leaves the frame line whole; the lighter fill covers the old fill and
    // the name together.
    cv::rectangle(light, cv::Rect(box.x + 1, box.y + 1, box.width - 2, box.height - 2), cv::Scalar(120, 120, 120),
                  cv::FILLED);
    cv::Mat empty = framed_capture(box, 1);
    // The same area painted in the ordinary fill colour, so only the name disappears.
    cv::rectangle(empty, cv::Rect(box.x + 1, box.y + 1, box.width - 2, box.height - 2), kInside, cv::FILLED);
    // A ground of the frame's grey around a dark box is no frame.
    cv::Mat ground(200, 800, CV_8UC3, kFrame);
    // The frame's colour touches the dark box on all four sides here, but as a wide area and not
    // as a thin line.
    cv::rectangle(ground, box, kInside, cv::FILLED);
    for (const cv::Mat* image : {&gap, &light, &empty, &ground})
        EXPECT_FALSE(box_finders::find_framed_box(box_finders::BoxImage(*image), 1.0));
}

TEST(TooltipEvidence, TellsTheTooltipFromACell) {
    // Dark cells, 64 px apart, on a lighter grid.
    cv::Mat cells(200, 800, CV_8UC3, cv::Scalar(30, 32, 32));
    // Lines fall on multiples of 64, starting at 0, in both directions.
    for (int x = 0; x < cells.cols; x += 64) cv::line(cells, {x, 0}, {x, cells.rows - 1}, cv::Scalar(71, 70, 66));
    for (int y = 0; y < cells.rows; y += 64) cv::line(cells, {0, y}, {cells.cols - 1, y}, cv::Scalar(71, 70, 66));
    // Fits between grid lines: x 129 to 255 lies between those at 128 and 256, y 65 to 127 between
    // those at 64 and 128. The line at 192 still runs through it.
    const cv::Rect cell(129, 65, 127, 63);
    cv::Mat lone(200, 800, CV_8UC3, cv::Scalar(80, 82, 78));
    // No frame is drawn, so the contrast of 11 against about 80 has to be evidence enough.
    cv::rectangle(lone, cv::Rect(300, 80, 200, 24), cv::Scalar(11, 11, 11), cv::FILLED);
    const cv::Mat framed = framed_capture(cv::Rect(300, 80, 232, 26), 1);
    // The boxes are fills without their frame line. The 100 px piece keeps the true left, top and
    // bottom edges, but its right edge at x 401 falls inside the fill, which runs on to 530. The
    // box at x 0 has no column to its left to compare with.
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
    for (const auto& c : cases)
        EXPECT_EQ(box_finders::is_tooltip_box(box_finders::BoxImage(*c.image), c.box, 1.0), c.tooltip) << c.why;
}

}  // namespace
