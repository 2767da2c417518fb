#pragma once
// What the program needs from the operating system, behind small interfaces.
// Backends: x11/ (runs here), image/ (a screen read from an image file),
// later win32/. Nothing outside src/platform/ includes a window-system header.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

namespace platform {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

class Screen {
public:
    virtual ~Screen() = default;
    // Size of the primary screen; nullopt when the system cannot say.
    virtual std::optional<ScreenSize> primary_size() = 0;
    // The rectangle as shown on the primary screen, 8-bit blue-green-red.
    // Throws std::runtime_error on failure. The rectangle is already clamped
    // by the caller; a backend may still refuse one that leaves the screen.
    virtual cv::Mat capture(int left, int top, int width, int height) = 0;
};

// A key press as the listener saw it.
struct KeyEvent {
    std::optional<std::string> name;  // symbolic name, lower case ("f8", "enter")
    std::string text;                 // text form when the key has one ("a")
};

// A global listener: observes system-wide, never grabs; callbacks run on the
// listener's own thread.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void start() = 0;
    virtual void stop() = 0;  // returns promptly; no callback runs afterwards
};

using PointerCallback = std::function<void(int x, int y)>;
using KeyCallback = std::function<void(const KeyEvent& key)>;

// Backends for the machine the program runs on.
std::unique_ptr<Screen> make_system_screen();
std::unique_ptr<Listener> make_pointer_listener(PointerCallback on_move);
std::unique_ptr<Listener> make_key_listener(KeyCallback on_press);

// True when the process runs with administrator rights; a failing test
// counts as false.
bool is_administrator();

}  // namespace platform
