#include "reading/contrast_box_finders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace box_finders {
namespace {

struct Level {
    int median = 0;
    double flat = 0;  // the share of pixels within kFlatTolerance of the median
};

Level level_of(const cv::Mat& grey) {
    int histogram[256] = {};
    for (int r = 0; r < grey.rows; ++r) {
        const uchar* p = grey.ptr<uchar>(r);
        for (int c = 0; c < grey.cols; ++c) ++histogram[p[c]];
    }
    const int total = grey.rows * grey.cols;
    Level level;
    if (total == 0) return level;
    for (int v = 0, sum = 0; v < 256; ++v)
        if ((sum += histogram[v]) * 2 >= total) {
            level.median = v;
            break;
        }
    int near = 0;
    for (int v = std::max(0, level.median - kFlatTolerance); v <= std::min(255, level.median + kFlatTolerance); ++v)
        near += histogram[v];
    level.flat = static_cast<double>(near) / total;
    return level;
}

// Whether lines of the frame's level go on past the corners of the frame
// (outer edge, lines `line` px thick): a grid of cells, whose lines run on,
// and not the tooltip, whose frame closes at its corners.
bool runs_past_corners(const cv::Mat& grey, const cv::Rect& r, int line, int level, double scale) {
    const int e = std::max(3, static_cast<int>(4 * scale));
    const cv::Rect all(0, 0, grey.cols, grey.rows);
    const cv::Rect beyond[] = {
        {r.x - e, r.y, e, line},
        {r.x + r.width, r.y, e, line},  // the top line, left and right
        {r.x - e, r.y + r.height - line, e, line},
        {r.x + r.width, r.y + r.height - line, e, line},
        {r.x, r.y - e, line, e},
        {r.x, r.y + r.height, line, e},  // the left line, up and down
        {r.x + r.width - line, r.y - e, line, e},
        {r.x + r.width - line, r.y + r.height, line, e},
    };
    // The tooltip may lie on an area of its frame's grey, such as the lit
    // item beside the pointer, on one side: a grid's lines run on at all
    // four corners.
    int known = 0, running = 0;
    for (const cv::Rect& b : beyond) {
        const cv::Rect inside = b & all;
        if (inside.area() < b.area() / 2) continue;  // beyond the image: not known
        ++known;
        cv::Mat same;
        cv::inRange(grey(inside), cv::Scalar(level - kFlatTolerance), cv::Scalar(level + kFlatTolerance), same);
        running += cv::countNonZero(same) >= 0.6 * inside.area();
    }
    return known >= 4 && running >= 0.7 * known;
}

}  // namespace

bool framed_by_contrast(const BoxImage& image, const cv::Rect& box, double scale) {
    const cv::Mat& grey = image.grey();
    const cv::Rect all(0, 0, grey.cols, grey.rows);
    if (grey.empty() || (box & all) != box || box.width < 3 || box.height < 3) return false;
    const int line = std::max(1, static_cast<int>(std::lround(scale)));
    const Level fill = level_of(grey(box));
    // The text takes a part of the box; the rest is the flat fill.
    if (fill.flat < 0.5) return false;
    int lowest = 255, highest = 0;
    const cv::Rect sides[] = {{box.x, box.y - line, box.width, line},
                              {box.x, box.y + box.height, box.width, line},
                              {box.x - line, box.y, line, box.height},
                              {box.x + box.width, box.y, line, box.height}};
    for (const cv::Rect& side : sides) {
        if ((side & all) != side) return false;
        const Level edge = level_of(grey(side));
        if (edge.flat < 0.7 || edge.median < fill.median + kMinFrameContrast) return false;
        lowest = std::min(lowest, edge.median);
        highest = std::max(highest, edge.median);
    }
    // One line of one colour all round, closed at the corners.
    if (highest - lowest > kFlatTolerance) return false;
    const cv::Rect outer(box.x - line, box.y - line, box.width + 2 * line, box.height + 2 * line);
    return !runs_past_corners(grey, outer, line, (lowest + highest) / 2, scale);
}

ContrastBoxes find_dark_boxes_by_contrast(const BoxImage& image, double scale) {
    const cv::Mat& grey = image.grey();
    if (grey.empty()) return {};
    std::optional<cv::Rect> best[2];
    long long best_area[2] = {0, 0};
    // The fill lies below the threshold and the frame above it at one of
    // these (they differ by 35 levels at the least); the frame's check
    // decides, not the level.
    for (int threshold = 8; threshold <= 164; threshold += 12) {
        cv::Mat dark;
        cv::threshold(grey, dark, threshold, 255, cv::THRESH_BINARY_INV);
        std::vector<std::vector<cv::Point>> contours;
        // Every contour: on a screen made darker the ground around the
        // frame is dark too, and the fill a hole within it.
        cv::findContours(dark, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
            const cv::Rect r = cv::boundingRect(contour);
            const long long area = static_cast<long long>(r.width) * r.height;
            for (const int narrow : {0, 1}) {
                if (area <= best_area[narrow] || !within_limits(r, grey.size(), scale, narrow != 0)) continue;
                if (!framed_by_contrast(image, r, scale)) continue;
                best[narrow] = r;
                best_area[narrow] = area;
            }
        }
    }
    ContrastBoxes found;
    if (best[0]) found.wide = DarkBox{*best[0], with_margin(*best[0], grey.size(), scale)};
    if (best[1]) found.narrow = DarkBox{*best[1], with_margin(*best[1], grey.size(), scale)};
    return found;
}

std::optional<FramedBox> find_framed_box_by_contrast(const BoxImage& image, double scale) {
    const cv::Mat& grey = image.grey();
    if (grey.empty()) return std::nullopt;
    std::optional<FramedBox> best;
    // Masks of 2 x kFlatTolerance + 1 levels that overlap: a flat line
    // lies wholly inside one of them.
    for (int level = kFlatTolerance; level <= 255 - kFlatTolerance; level += kFlatTolerance + 4) {
        cv::Mat frame;
        cv::inRange(grey, cv::Scalar(level - kFlatTolerance), cv::Scalar(level + kFlatTolerance), frame);
        const auto found = find_framed_in_mask(frame, grey, scale, [level](const cv::Mat& in) {
            const Level fill = level_of(in);
            if (fill.flat < 0.5 || fill.median > level - kMinFrameContrast) return false;
            cv::Mat light;
            cv::threshold(in, light, level + kMinFrameContrast, 255, cv::THRESH_BINARY);
            return cv::countNonZero(light) >= 0.01 * static_cast<double>(in.total());
        });
        if (!found || (best && found->frame.area() <= best->frame.area())) continue;
        const int line = found->inside.x - found->frame.x;
        if (!runs_past_corners(grey, found->frame, line, level, scale)) best = found;
    }
    return best;
}

}  // namespace box_finders
