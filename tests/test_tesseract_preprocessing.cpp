// A box's crop as Tesseract is handed it: doubled, dark text on white, and
// nothing dark but the text.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "reading/tesseract_preprocessing.h"

namespace {

const cv::Scalar kFill(26, 26, 26);
const cv::Scalar kText(228, 228, 228);

TEST(TesseractPreprocessing, TheTextAloneDarkOnWhiteAtTwiceTheSize) {
    // A box's crop: the frame along its edge, the name's letters, a light
    // rule across most of it and a piece of a neighbour's label at its edge.
    cv::Mat crop(40, 200, CV_8UC3, kFill);
    cv::rectangle(crop, cv::Rect(0, 0, 200, 40), cv::Scalar(90, 89, 82), 1);
    for (int x = 20; x < 140; x += 12) cv::rectangle(crop, cv::Rect(x, 18, 6, 12), kText, cv::FILLED);
    cv::rectangle(crop, cv::Rect(12, 8, 170, 2), kText, cv::FILLED);
    cv::rectangle(crop, cv::Rect(190, 20, 10, 8), kText, cv::FILLED);

    const cv::Mat page = tesseract_preprocessing::page_image(crop);
    ASSERT_EQ(page.size(), cv::Size(400, 80));
    ASSERT_EQ(page.type(), CV_8UC1);
    const struct {
        cv::Point at;  // in the crop
        int grey;
        const char* why;
    } cases[] = {
        {{23, 24}, 0, "a letter: dark"},
        {{131, 24}, 0, "the last letter"},
        {{160, 24}, 255, "the fill: white"},
        {{100, 0}, 255, "the frame on the edge"},
        {{100, 9}, 255, "a rule across most of the box"},
        {{195, 24}, 255, "a piece of a label at the edge"},
    };
    for (const auto& c : cases) EXPECT_EQ(page.at<uchar>(c.at * 2 + cv::Point(1, 1)), c.grey) << c.why;
    // Nothing but black and white.
    EXPECT_EQ(cv::countNonZero(page == 0) + cv::countNonZero(page == 255), page.rows * page.cols);
}

}  // namespace
