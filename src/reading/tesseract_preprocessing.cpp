#include "reading/tesseract_preprocessing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tesseract_preprocessing {

cv::Mat page_image(const cv::Mat& crop) {
    cv::Mat enlarged, grey, even, binary;
    cv::resize(crop, enlarged, cv::Size(crop.cols * 2, crop.rows * 2), 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(enlarged, grey, cv::COLOR_BGR2GRAY);
    cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey, even);
    cv::threshold(even, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Dark on light: what the engine reads, set up not to try the negative itself.
    cv::bitwise_not(binary, binary);
    // The margin holds the frame and pieces of what lies around the box,
    // now dark like the text, which the engine would read as letters beside
    // the name. The text neither touches the crop's edge nor spans most of it.
    const cv::Mat ink = 255 - binary;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < count; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool at_edge = x == 0 || y == 0 || x + w == binary.cols || y + h == binary.rows;
        if (at_edge || w >= 0.8 * binary.cols || h >= 0.7 * binary.rows) binary.setTo(255, labels == i);
    }
    return binary;
}

cv::Mat line_image(const cv::Mat& line) {
    if (line.channels() != 3) return line;
    cv::Mat grey;
    cv::cvtColor(line, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

}  // namespace tesseract_preprocessing
