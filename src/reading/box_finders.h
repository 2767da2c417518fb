#pragma once
// The tooltip box finders: pure functions on a capture (blue-green-red, 8
// bits) and the game scale. These key on the game's own grey levels; the
// contrast finders (contrast_box_finders.h) on the frame against the fill,
// for screens the player made lighter or darker.

#include <functional>
#include <optional>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace box_finders {

// The tooltip's limits at a game scale of 1, capture pixels.
struct Limits {
    static constexpr int kMinWidth = 100, kMaxWidth = 600;
    static constexpr int kNarrowMinWidth = 40;  // short names: 40 to under kMinWidth
    static constexpr int kMinHeight = 15, kMaxHeight = 70;
    static constexpr double kMinAspect = 2.0, kNarrowMinAspect = 1.5, kFramedMinAspect = 1.5;
    static constexpr int kMaxDistance = 80;  // from the capture's centre
    static constexpr int kMargin = 5;  // around a dark box's crop
    static constexpr int kDarkLevel = 40;  // grey at or below: dark
    // The frame: RGB(82, 89, 90) within this much per channel.
    static constexpr int kFrameTolerance = 12;
};

// A capture and what the finders compute of it, each once.
class BoxImage {
public:
    explicit BoxImage(const cv::Mat& image) : image_(image) {}
    const cv::Mat& image() const { return image_; }
    const cv::Mat& grey() const;
    // 255 where a pixel has the frame's colour.
    const cv::Mat& frame() const;

private:
    cv::Mat image_;
    mutable cv::Mat grey_, frame_;
};

struct DarkBox {
    cv::Rect box;  // the dark area's bounding box
    cv::Rect crop;  // with the margin, inside the image
};

struct FramedBox {
    cv::Rect frame;  // its outer edge
    cv::Rect inside;  // within the frame line
};

// 255 where a pixel has the frame's colour.
cv::Mat frame_mask(const cv::Mat& image);

// The box with its margin, kept inside an image of that size.
cv::Rect with_margin(const cv::Rect& box, cv::Size image, double scale);

// Whether a box's bounding rectangle fits the limits: width, height,
// aspect and distance from the image's centre (narrow: a short name's box).
bool within_limits(const cv::Rect& r, cv::Size image, double scale, bool narrow);

// Largest dark area (grey <= kDarkLevel) within the limits; narrow: 40 to
// under 100 px wide, aspect from 1.5, and it must pass is_tooltip_box.
std::optional<DarkBox> find_dark_box(const BoxImage& image, double scale, bool narrow);

// Whether a dark box is the tooltip and not a cell or a piece of a box: on
// all four sides, inside the image, either the frame's line lies right along
// it (70 % of it), or nothing much dark (at most 40 % at kDarkLevel or below)
// lies within 2 to 2 + 6 px (times the scale) of it.
bool is_tooltip_box(const BoxImage& image, const cv::Rect& box, double scale);

// The outer edge of the largest closed frame 40-600 by 15-70 px times the
// scale, a line (not a filled area), dark inside with light text.
std::optional<FramedBox> find_framed_box(const BoxImage& image, double scale);

// -1 or 1 when a line of the frame's colour, 40 px times the scale long,
// runs off the image's left or right edge; else 0.
int frame_runs_off(const BoxImage& image, double scale);

// The framed-box search on any mask of frame pixels; inside_ok judges the
// grey inside a candidate. Shared by the grey-keyed and the contrast finders.
std::optional<FramedBox> find_framed_in_mask(const cv::Mat& frame, const cv::Mat& grey, double scale,
                                             const std::function<bool(const cv::Mat& inside)>& inside_ok);

}  // namespace box_finders
