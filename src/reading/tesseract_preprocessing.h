#pragma once
// A crop as Tesseract reads it best. The engine reads dark text on a light
// ground, and takes whatever else is dark for letters.

#include <opencv2/core/mat.hpp>

namespace tesseract_preprocessing {

// A blue-green-red crop of a box: doubled (bicubic), grey, CLAHE 2.0 on 8x8
// tiles, Otsu, as its negative (dark text on white), with what touches the
// crop's edge or spans most of it (the frame, pieces of what lies around
// the box) turned white. Grey, 8 bits.
cv::Mat page_image(const cv::Mat& crop);

// A line image (blue-green-red or grey) in grey.
cv::Mat line_image(const cv::Mat& line);

}  // namespace tesseract_preprocessing
