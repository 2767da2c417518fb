#pragma once
// A tooltip box prepared as the engines read best on their second try: one
// image per line of text, dark on white, trimmed to the text, about 40 px
// high. Keyed on the text against the fill (percentiles of the box's grey),
// so a lighter or darker screen gives the same lines.

#include <vector>

#include <opencv2/core/mat.hpp>

namespace text_lines {

// A box (no margin) as blue-green-red line images; empty when it holds no text.
std::vector<cv::Mat> line_images(const cv::Mat& box, double scale);

}  // namespace text_lines
