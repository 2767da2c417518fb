#pragma once
// Small captures for the box finders' tests: the game's framed tooltip on
// the stash's dark cells, and a capture as the player's brightness shows it.
// Header only.

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace box_captures {

inline const cv::Scalar kFrame(90, 89, 82);  // RGB(82, 89, 90) in blue-green-red order
inline const cv::Scalar kInside(26, 26, 26);

// The stash's dark cells with the game's tooltip drawn on them: a frame
// line of `line` px, dark inside and a light bar standing for the text.
inline cv::Mat framed_capture(const cv::Rect& box, int line, cv::Scalar frame = kFrame) {
    cv::Mat image(200, 800, CV_8UC3, cv::Scalar(30, 32, 32));
    for (int x = 0; x < image.cols; x += 64) cv::line(image, {x, 0}, {x, image.rows - 1}, cv::Scalar(70, 69, 66));
    cv::rectangle(image, box, frame, cv::FILLED);
    const cv::Rect inside(box.x + line, box.y + line, box.width - 2 * line, box.height - 2 * line);
    cv::rectangle(image, inside, kInside, cv::FILLED);
    cv::rectangle(image, cv::Rect(inside.x + 6, inside.y + inside.height / 3, inside.width - 12, inside.height / 3),
                  cv::Scalar(228, 228, 228), cv::FILLED);
    return image;
}

// The capture as a player's brightness setting shows it: every channel
// through 255 * (in / 255) ^ (1 / gamma) + shift.
inline cv::Mat through_look(const cv::Mat& image, double gamma, int shift) {
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v)
        table.at<uchar>(v) =
            cv::saturate_cast<uchar>(static_cast<int>(std::lround(255 * std::pow(v / 255.0, 1 / gamma))) + shift);
    cv::Mat out;
    cv::LUT(image, table, out);
    return out;
}

}  // namespace box_captures
