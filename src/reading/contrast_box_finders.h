#pragma once
// The box finders for screens the player made lighter or darker (the game's
// brightness, colour filters, HDR): the fill and the frame are found by their
// contrast with each other, at whatever grey they now have. They run only
// when the grey-keyed finders (box_finders.h) found nothing.

#include <optional>

#include "reading/box_finders.h"

namespace box_finders {

// How much lighter the frame is than the fill, and the text than the frame,
// at the least (grey levels); the game draws about 60 and 140, a gamma of
// 0.6 with a shift of -25 leaves about 18 between frame and fill.
inline constexpr int kMinFrameContrast = 15;
// How far a pixel of one flat area (frame line, fill) may stray from its level.
inline constexpr int kFlatTolerance = 10;

// Whether the box's edges on all four sides, inside the image, are one
// flat line lighter than the box's fill by kMinFrameContrast: the frame.
bool framed_by_contrast(const BoxImage& image, const cv::Rect& box, double scale);

// The largest dark areas within the limits whose edges are the frame
// (framed_by_contrast), the dark threshold swept over the grey levels: a
// name's box and a short name's (40 to under 100 px wide).
struct ContrastBoxes {
    std::optional<DarkBox> wide, narrow;
};
ContrastBoxes find_dark_boxes_by_contrast(const BoxImage& image, double scale);

// find_framed_box with the frame's grey found in the image: a flat closed
// line, the inside darker than it by kMinFrameContrast, with text lighter
// than the line.
std::optional<FramedBox> find_framed_box_by_contrast(const BoxImage& image, double scale);

}  // namespace box_finders
