#pragma once
// A private Xvfb server for one test program: a known screen size and no
// interference from other tests or from a desktop.

#include <sys/types.h>
#include <array>
#include <string>
#include <vector>

class XvfbServer {
public:
    // Starts "Xvfb -displayfd" with one screen of the given size, 24-bit.
    // Throws std::runtime_error when it does not come up within 10 s.
    XvfbServer(int width = 1920, int height = 1080);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    // Sets DISPLAY in this process's environment to this server.
    void export_display() const;
    // Splits the screen into RandR monitors, {left, top, width, height}
    // each, the first the primary: what a desktop of several monitors
    // reports. They stay until the server ends.
    void set_monitors(const std::vector<std::array<int, 4>>& monitors) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};
