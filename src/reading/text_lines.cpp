/*
 * Turns light text on a darker fill into separate line images. The grey histogram gives a fill
 * level and an ink level, and their midpoint gives a black and white mask. The mask serves only to
 * find the rows and columns that hold text; the pixels handed out come from the grey image, so
 * letter edges keep their soft steps. A tall block is split at most once, so there are no more
 * than two images, the upper line first.
 */
#include "reading/text_lines.h"

#include <algorithm>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace text_lines {

std::vector<cv::Mat> line_images(const cv::Mat& box, double scale) {
    std::vector<cv::Mat> lines;
    if (box.empty() || box.rows < 6 || box.cols < 6) return lines;
    cv::Mat grey;
    if (box.channels() == 3)
        cv::cvtColor(box, grey, cv::COLOR_BGR2GRAY);
    else
        grey = box;
    // The outer pixel row may still hold the frame or the ground beyond it.
    const cv::Mat inner = grey(cv::Rect(1, 1, grey.cols - 2, grey.rows - 2));
    int histogram[256] = {};
    for (int r = 0; r < inner.rows; ++r) {
        const uchar* p = inner.ptr<uchar>(r);
        for (int c = 0; c < inner.cols; ++c) ++histogram[p[c]];
    }
    const int total = inner.rows * inner.cols;
    // The smallest grey value with at least the share q of the pixels at or below it: of 1000
    // pixels, 0.5 stops where the running sum reaches 500.
    auto percentile = [&](double q) {
        int sum = 0;
        for (int v = 0; v < 256; ++v)
            if ((sum += histogram[v]) >= q * total) return v;
        return 255;
    };
    const int ground = percentile(0.5);
    const int ink = percentile(0.995);
    // A span under 60 counts as no text. The test also keeps ink - ground from being zero where it
    // divides below.
    if (ink - ground < 60) return lines;
    cv::Mat text;
    cv::threshold(inner, text, ground + (ink - ground) / 2, 255, cv::THRESH_BINARY);

    std::vector<int> rows(static_cast<std::size_t>(text.rows));
    for (int r = 0; r < text.rows; ++r) rows[static_cast<std::size_t>(r)] = cv::countNonZero(text.row(r));
    int top = 0, bottom = text.rows - 1;
    while (top <= bottom && rows[static_cast<std::size_t>(top)] == 0) ++top;
    while (bottom >= top && rows[static_cast<std::size_t>(bottom)] == 0) --bottom;
    if (top > bottom) return lines;
    // A name the game wrapped: split at the emptiest row of the middle.
    std::vector<std::pair<int, int>> bands{{top, bottom}};
    const int height = bottom - top + 1;
    if (height > 22 * scale) {
        const int peak = *std::max_element(rows.begin() + top, rows.begin() + bottom + 1);
        int cut = -1;
        // With top 2 and height 30, rows 11 to 23 are compared; the first of equally empty rows
        // wins.
        for (int r = top + height * 3 / 10; r <= top + height * 7 / 10; ++r)
            if (cut < 0 || rows[static_cast<std::size_t>(r)] < rows[static_cast<std::size_t>(cut)]) cut = r;
        // A peak of 30 lets the cut row hold 7 lit pixels at most; otherwise the block stays
        // whole. The cut row itself goes to the upper band.
        if (cut >= 0 && rows[static_cast<std::size_t>(cut)] <= peak / 4) bands = {{top, cut}, {cut + 1, bottom}};
    }
    for (const auto& [band_top, band_bottom] : bands) {
        const cv::Mat band = text.rowRange(band_top, band_bottom + 1);
        int left = 0, right = band.cols - 1;
        while (left <= right && cv::countNonZero(band.col(left)) == 0) ++left;
        while (right >= left && cv::countNonZero(band.col(right)) == 0) --right;
        // Specks, not letters: the engine cannot read a line of them.
        if (right - left < 3 || band_bottom - band_top < 3) continue;
        const int pad = 2;
        const cv::Rect keep =
            cv::Rect(left - pad, band_top - pad, right - left + 1 + 2 * pad, band_bottom - band_top + 1 + 2 * pad) &
            cv::Rect(0, 0, inner.cols, inner.rows);
        // Ground to white, ink to black.
        cv::Mat line;
        // With ground 40 and ink 200 the factor is -1.59 and the offset 318.75, so 40 becomes 255
        // and 200 becomes 0; values outside that span are clipped.
        inner(keep).convertTo(line, CV_8U, -255.0 / (ink - ground), 255.0 + 255.0 * ground / (ink - ground));
        // 14 rows grow 2.86 times to 40, 8 rows stop at 32, and 60 rows stay as they are.
        const double factor = std::clamp(40.0 / keep.height, 1.0, 4.0);
        cv::Mat big, framed, bgr;
        cv::resize(line, big, cv::Size(), factor, factor, cv::INTER_CUBIC);
        cv::copyMakeBorder(big, framed, 10, 10, 10, 10, cv::BORDER_CONSTANT, cv::Scalar(255));
        cv::cvtColor(framed, bgr, cv::COLOR_GRAY2BGR);
        lines.push_back(bgr);
    }
    return lines;
}

}  // namespace text_lines
