#pragma once
// The recognizer as the controller uses it.

#include <cstddef>
#include <optional>
#include <string>

#include "base/desktop.h"

// The monitor whose size and game scale the recognizer uses: the one the
// pointer was on.
struct MonitorInUse {
    DesktopRect rect;
    std::size_t index = 0;  // 0: the primary
    std::size_t count = 1;  // monitors on the desktop
};

class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual std::optional<std::string> recognize_item_at_position(int x, int y) = 0;
    // The monitors again; the size and game scale of the one in use.
    virtual void detect_screen_resolution() = 0;
    // The same for the monitor holding (x, y), or the nearest one.
    virtual void detect_screen_resolution_at(int x, int y) = 0;
    virtual double get_game_scale() const = 0;
    virtual void set_game_scale(double scale) = 0;
    virtual int get_screen_width() const = 0;
    virtual int get_screen_height() const = 0;
    virtual MonitorInUse monitor_in_use() const = 0;
};
