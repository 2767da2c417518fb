#include "reading/box_finders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace box_finders {

const cv::Mat& BoxImage::grey() const {
    if (grey_.empty()) cv::cvtColor(image_, grey_, cv::COLOR_BGR2GRAY);
    return grey_;
}

const cv::Mat& BoxImage::frame() const {
    if (frame_.empty()) frame_ = frame_mask(image_);
    return frame_;
}

cv::Mat frame_mask(const cv::Mat& image) {
    const int t = Limits::kFrameTolerance;
    cv::Mat frame;
    cv::inRange(image, cv::Scalar(90 - t, 89 - t, 82 - t), cv::Scalar(90 + t, 89 + t, 82 + t), frame);
    return frame;
}

cv::Rect with_margin(const cv::Rect& box, cv::Size image, double scale) {
    const int margin = static_cast<int>(Limits::kMargin * scale);
    const int left = std::max(0, box.x - margin);
    const int top = std::max(0, box.y - margin);
    const int width = std::min(image.width - left, box.width + 2 * margin);
    const int height = std::min(image.height - top, box.height + 2 * margin);
    return {left, top, width, height};
}

bool within_limits(const cv::Rect& r, cv::Size image, double s, bool narrow) {
    const double aspect = r.height > 0 ? static_cast<double>(r.width) / r.height : 0.0;
    const double distance =
        std::hypot(r.x + r.width / 2.0 - image.width / 2.0, r.y + r.height / 2.0 - image.height / 2.0);
    const double min_width = (narrow ? Limits::kNarrowMinWidth : Limits::kMinWidth) * s;
    const bool wide_enough = narrow ? r.width < Limits::kMinWidth * s : r.width <= Limits::kMaxWidth * s;
    return r.width >= min_width && wide_enough && r.height >= Limits::kMinHeight * s &&
           r.height <= Limits::kMaxHeight * s && aspect >= (narrow ? Limits::kNarrowMinAspect : Limits::kMinAspect) &&
           distance <= Limits::kMaxDistance * s;
}

std::optional<DarkBox> find_dark_box(const BoxImage& image, double s, bool narrow) {
    cv::Mat dark;
    cv::threshold(image.grey(), dark, Limits::kDarkLevel, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::optional<cv::Rect> best;
    long long best_area = 0;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        const long long area = static_cast<long long>(r.width) * r.height;
        if (area <= best_area || !within_limits(r, image.image().size(), s, narrow)) continue;
        // Pieces of cells come in these sizes too; a short name's box must
        // show that it is the tooltip.
        if (narrow && !is_tooltip_box(image, r, s)) continue;
        best = r;
        best_area = area;
    }
    if (!best) return std::nullopt;
    return DarkBox{*best, with_margin(*best, image.image().size(), s)};
}

bool is_tooltip_box(const BoxImage& image, const cv::Rect& box, double scale) {
    const cv::Mat& bgr = image.image();
    const cv::Rect all(0, 0, bgr.cols, bgr.rows);
    if (bgr.empty() || bgr.type() != CV_8UC3 || (box & all) != box || box.width < 3 || box.height < 3) return false;
    const int line = std::max(1, static_cast<int>(std::lround(scale)));
    const int far = 2 + static_cast<int>(6 * scale);
    const cv::Mat& frame = image.frame();
    const cv::Mat& grey = image.grey();

    // The strip beside one side of the box from `from` to `to` pixels out,
    // inside the image; empty when that side lies on the image's edge.
    auto strip = [&](int side, int from, int to) {
        cv::Rect r;
        switch (side) {
            case 0: r = {box.x, box.y - to, box.width, to - from + 1}; break;  // above
            case 1: r = {box.x, box.y + box.height - 1 + from, box.width, to - from + 1}; break;  // below
            case 2: r = {box.x - to, box.y, to - from + 1, box.height}; break;  // left
            default: r = {box.x + box.width - 1 + from, box.y, to - from + 1, box.height}; break;  // right
        }
        return r & all;
    };
    // On every side: the frame's line right at the edge, or, for a box
    // without one, no dark area close by (a cell's dark inside has its
    // neighbours' around it, a piece of a box the rest). A box on the
    // image's edge may go on beyond it.
    bool framed = true, apart = true;
    for (int side = 0; side < 4; ++side) {
        const cv::Rect at = strip(side, 1, line);
        if (at.area() == 0) return false;
        framed = framed && cv::countNonZero(frame(at)) >= 0.7 * at.area();
        const cv::Rect near = strip(side, 2, far);
        if (near.area() == 0) {
            apart = false;
            continue;
        }
        cv::Mat dark;
        cv::threshold(grey(near), dark, Limits::kDarkLevel, 255, cv::THRESH_BINARY_INV);
        apart = apart && cv::countNonZero(dark) <= 0.4 * near.area();
    }
    return framed || apart;
}

std::optional<FramedBox> find_framed_in_mask(const cv::Mat& frame, const cv::Mat& grey, double scale,
                                             const std::function<bool(const cv::Mat& inside)>& inside_ok) {
    std::vector<std::vector<cv::Point>> contours;
    // Every contour: where an icon of the frame's grey touches the frame
    // from outside, the hole's contour still traces the frame alone.
    cv::findContours(frame, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const cv::Rect all(0, 0, frame.cols, frame.rows);
    auto covered = [&](const cv::Rect& line) {
        return line.area() > 0 && (line & all) == line && cv::countNonZero(frame(line)) >= 0.9 * line.area();
    };
    auto edges_covered = [&](const cv::Rect& r) {
        return covered({r.x, r.y, r.width, 1}) && covered({r.x, r.y + r.height - 1, r.width, 1}) &&
               covered({r.x, r.y, 1, r.height}) && covered({r.x + r.width - 1, r.y, 1, r.height});
    };
    std::optional<FramedBox> best;
    long long best_area = 0;
    for (const auto& contour : contours) {
        cv::Rect r = cv::boundingRect(contour);
        // Far off the limits even when grown to its outer edge (3 px a side
        // at most): most contours are specks.
        if (r.width + 6 < Limits::kNarrowMinWidth * scale || r.height + 6 < Limits::kMinHeight * scale ||
            r.width > Limits::kMaxWidth * scale || r.height > Limits::kMaxHeight * scale)
            continue;
        if (!edges_covered(r)) continue;
        // A thicker frame gives a contour along its inner edge too: find
        // its outer edge, then how thick it is.
        for (int k = 0; k < 3 && edges_covered(r - cv::Point(1, 1) + cv::Size(2, 2)); ++k)
            r = r - cv::Point(1, 1) + cv::Size(2, 2);
        const long long area = static_cast<long long>(r.width) * r.height;
        if (r.width < Limits::kNarrowMinWidth * scale || r.width > Limits::kMaxWidth * scale ||
            r.height < Limits::kMinHeight * scale || r.height > Limits::kMaxHeight * scale ||
            r.width < Limits::kFramedMinAspect * r.height || area <= best_area)
            continue;
        // The frame is a line, not the edge of a filled area of its grey or
        // of a ground of that grey around a dark box.
        int thick = 1;
        while (thick < r.height / 4 && covered({r.x, r.y + thick, r.width, 1})) ++thick;
        if (thick > std::max(2, static_cast<int>(std::lround(scale)) + 1)) continue;
        const cv::Rect beyond[] = {
            cv::Rect(r.x, r.y - 1, r.width, 1) & all, cv::Rect(r.x, r.y + r.height, r.width, 1) & all,
            cv::Rect(r.x - 1, r.y, 1, r.height) & all, cv::Rect(r.x + r.width, r.y, 1, r.height) & all};
        int outside = 0, outside_frame = 0;
        for (const cv::Rect& b : beyond) {
            outside += b.area();
            if (b.area() > 0) outside_frame += cv::countNonZero(frame(b));
        }
        if (outside > 0 && outside_frame > 0.5 * outside) continue;
        const cv::Rect inside(r.x + thick, r.y + thick, r.width - 2 * thick, r.height - 2 * thick);
        if (inside.width < 4 || inside.height < 4) continue;
        if (!inside_ok(grey(inside))) continue;
        best = FramedBox{r, inside};
        best_area = area;
    }
    return best;
}

std::optional<FramedBox> find_framed_box(const BoxImage& image, double scale) {
    if (image.image().empty() || image.image().type() != CV_8UC3) return std::nullopt;
    return find_framed_in_mask(image.frame(), image.grey(), scale, [](const cv::Mat& in) {
        cv::Mat dark_pixels, light_pixels;
        cv::threshold(in, dark_pixels, 60, 255, cv::THRESH_BINARY_INV);
        cv::threshold(in, light_pixels, 140, 255, cv::THRESH_BINARY);
        const double n = static_cast<double>(in.total());
        return cv::countNonZero(dark_pixels) >= 0.5 * n && cv::countNonZero(light_pixels) >= 0.01 * n;
    });
}

int frame_runs_off(const BoxImage& image, double scale) {
    if (image.image().empty() || image.image().type() != CV_8UC3) return 0;
    const cv::Mat& frame = image.frame();
    const int run = std::max(8, static_cast<int>(40 * scale));
    if (frame.cols < run) return 0;
    for (int r = 0; r < frame.rows; ++r) {
        if (cv::countNonZero(frame.row(r).colRange(0, run)) == run) return -1;
        if (cv::countNonZero(frame.row(r).colRange(frame.cols - run, frame.cols)) == run) return 1;
    }
    return 0;
}

}  // namespace box_finders
