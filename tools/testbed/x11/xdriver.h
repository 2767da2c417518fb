#pragma once
// Drives a real X display the way a person would: pointer moves and key
// presses through XTest, screenshots, and a look at the top-level windows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace e2e {

struct WindowInfo {
    unsigned long id = 0;
    std::string title;  // _NET_WM_NAME, else WM_NAME
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

class XDriver {
public:
    explicit XDriver(const std::string& display = "");  // "" = $DISPLAY
    ~XDriver();
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;

    void move_pointer(int x, int y);
    // Moves in a few steps, as a hand would, ending at (x, y).
    void glide_pointer(int x, int y, int steps = 8);
    void tap_key(const std::string& keysym_name);  // "F9", "a"
    cv::Mat screenshot();  // whole root window, BGR
    cv::Mat screenshot(int x, int y, int width, int height);  // that part of it, cut to the screen
    std::vector<WindowInfo> top_windows();
    std::optional<WindowInfo> find_window(const std::function<bool(const WindowInfo&)>& match);
    int screen_width() const;
    int screen_height() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace e2e
