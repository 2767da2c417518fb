#pragma once
// Where the game draws an item's name tooltip relative to the pointer, at a
// game scale of 1: the capture the reader takes and the calibration dialog shows.

namespace scan_area {

inline constexpr int WIDTH = 600;
inline constexpr int HEIGHT = 80;
// The capture's centre from the pointer; fixed pixels, not scaled.
inline constexpr int OFFSET_X = 200;
inline constexpr int OFFSET_Y = -20;

// The monitor's size against 1920x1080, by the side that fits least: x4/3
// at 1440 rows on 16:9, 21:9 and 32:9 alike; on a narrower screen the width
// decides (x2/3 at 1280x1024).
inline double game_scale_for(int monitor_width, int monitor_height) {
    const double by_width = monitor_width / 1920.0, by_height = monitor_height / 1080.0;
    return by_width < by_height ? by_width : by_height;
}

// Sizes at a game scale, cut to whole pixels (not rounded).
inline int width_at(double scale) { return static_cast<int>(WIDTH * scale); }
inline int height_at(double scale) { return static_cast<int>(HEIGHT * scale); }

}  // namespace scan_area
