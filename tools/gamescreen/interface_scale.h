#pragma once
// The game's interface follows the screen height: sizes are given at 1080p,
// times the scale, and lines stay whole pixels.

#include <algorithm>
#include <cmath>

#include <QSize>

namespace gamescreen {

// 1.0 at 1080 rows.
inline double ui_scale(QSize screen) { return screen.height() / 1080.0; }
// A size at 1080p on this scale's screen, in whole pixels.
inline int px(double v, double scale) { return static_cast<int>(std::lround(v * scale)); }
// A line's width: a pixel at 1080p, never less.
inline int line_px(double scale) { return std::max(1, static_cast<int>(std::lround(scale))); }

}  // namespace gamescreen
