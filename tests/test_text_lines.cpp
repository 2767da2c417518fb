// A box as line images for the engines' second read.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "box_captures.h"
#include "reading/text_lines.h"

namespace {

using box_captures::kInside;

TEST(TextLines, TrimsToTheTextDarkOnWhiteOneImagePerLine) {
    const cv::Scalar ink(228, 228, 228);
    cv::Mat one(24, 200, CV_8UC3, kInside);
    cv::rectangle(one, cv::Rect(20, 8, 150, 9), ink, cv::FILLED);
    cv::Mat two(44, 200, CV_8UC3, kInside);
    cv::rectangle(two, cv::Rect(10, 6, 170, 10), ink, cv::FILLED);
    cv::rectangle(two, cv::Rect(10, 26, 90, 10), ink, cv::FILLED);
    const cv::Mat blank(24, 200, CV_8UC3, kInside);

    const auto lines = text_lines::line_images(one, 1.0);
    ASSERT_EQ(lines.size(), 1u);
    // Trimmed to the text with 2 px around it, enlarged to 40 px high, a
    // 10 px white border.
    const double factor = 40.0 / 13;
    EXPECT_EQ(lines[0].size(), cv::Size(static_cast<int>(std::lround(154 * factor)) + 20, 40 + 20));
    EXPECT_EQ(lines[0].at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255)) << "ground to white";
    EXPECT_EQ(lines[0].at<cv::Vec3b>(lines[0].rows / 2, lines[0].cols / 2), cv::Vec3b(0, 0, 0)) << "ink to black";

    const auto wrapped = text_lines::line_images(two, 1.0);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_GT(wrapped[0].cols, wrapped[1].cols) << "the longer first line first";
    EXPECT_TRUE(text_lines::line_images(blank, 1.0).empty());
}

}  // namespace
