#pragma once
// Places on the virtual desktop, the monitors side by side, in pixels. On
// Windows the primary's top-left corner is (0, 0), so a monitor left of or
// above it has negative coordinates. Header only: the platform layer reports
// monitors in it without linking the rest of base.

#include <algorithm>
#include <cstddef>
#include <vector>

struct DesktopRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    long long right() const { return static_cast<long long>(left) + width; }  // exclusive
    long long bottom() const { return static_cast<long long>(top) + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int x, int y) const { return x >= left && y >= top && x < right() && y < bottom(); }
    bool operator==(const DesktopRect&) const = default;
};

// The monitor holding (x, y), else the nearest one: the pointer may sit
// on a gap between monitors of different sizes. 0 for an empty list.
inline std::size_t monitor_at(const std::vector<DesktopRect>& monitors, int x, int y) {
    std::size_t best = 0;
    long long best_distance = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const DesktopRect& m = monitors[i];
        if (m.contains(x, y)) return i;
        const long long dx = std::max({static_cast<long long>(m.left) - x, 0LL, x - (m.right() - 1)});
        const long long dy = std::max({static_cast<long long>(m.top) - y, 0LL, y - (m.bottom() - 1)});
        const long long distance = dx * dx + dy * dy;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}
