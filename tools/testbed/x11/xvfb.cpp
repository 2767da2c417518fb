/*
 * Runs an Xvfb child process for the lifetime of the object. The constructor forks, lets the
 * server choose a free display number and reads that number back through a pipe, which also
 * signals that the server is ready. The other methods use the resulting ":N" name, and the
 * destructor ends the child and reaps it.
 */
#include "xvfb.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbServer::XvfbServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The child inherits the write end across exec under the same descriptor number, so the number
    // can be passed as an argument.
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               "+extension", "RECORD", "+extension", "XTEST", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the parent's atexit handlers and stdio
        // buffers, which fork copied.
        _exit(127);
    }
    // With the parent's copy closed, the child holds the last write end, so its death shows up
    // below as end of file, not as a wait for the full 10 seconds.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked again even when nothing
        // arrives; an interrupted poll also just retries.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child, so that no zombie remains, and returns only once the server is gone.
        waitpid(pid_, nullptr, 0);
    }
}

void XvfbServer::export_display() const { setenv("DISPLAY", display_.c_str(), 1); }

void XvfbServer::set_monitors(const std::vector<std::array<int, 4>>& monitors) const {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) throw std::runtime_error("cannot open " + display_);
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, root);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        // The first takes the server's one output, which ends its automatic
        // monitor of the whole screen; the others have none.
        const bool first = i == 0 && resources && resources->noutput > 0;
        XRRMonitorInfo* m = XRRAllocateMonitor(d, first ? 1 : 0);
        const std::string name = "brimlook-" + std::to_string(i + 1);
        m->name = XInternAtom(d, name.c_str(), False);
        m->primary = i == 0;
        m->x = monitors[i][0];
        m->y = monitors[i][1];
        m->width = monitors[i][2];
        m->height = monitors[i][3];
        // Sizes in millimetres: 1920 pixels become 480 mm, which is 101.6 dpi.
        m->mwidth = m->width / 4;  // about 100 dpi
        m->mheight = m->height / 4;
        if (first) m->outputs[0] = resources->outputs[0];
        XRRSetMonitor(d, root, m);
        XRRFreeMonitors(m);
    }
    if (resources) XRRFreeScreenResources(resources);
    XSync(d, False);
    // The server runs with -noreset, so the monitors outlast this connection even if it was the
    // only client.
    XCloseDisplay(d);
}
