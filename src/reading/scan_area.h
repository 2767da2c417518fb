#pragma once
// Where the game draws an item's name tooltip relative to the pointer, at a
// game scale of 1: the capture the reader takes and the calibration dialog shows.

namespace scan_area {

inline constexpr int WIDTH = 600;
inline constexpr int HEIGHT = 80;
// The capture's centre from the pointer; fixed pixels, not scaled.
inline constexpr int OFFSET_X = 200;
inline constexpr int OFFSET_Y = -20;

// The game's interface follows the height of its monitor, whatever the
// width: x4/3 at 1440 rows on 16:9, 21:9 and 32:9 alike, x10/9 on a
// 1920x1200 screen.
inline double game_scale_for(int monitor_height) { return monitor_height / 1080.0; }

// Sizes at a game scale, cut to whole pixels (not rounded).
inline int width_at(double scale) { return static_cast<int>(WIDTH * scale); }
inline int height_at(double scale) { return static_cast<int>(HEIGHT * scale); }

}  // namespace scan_area
