/*
 * Sends pointer and key events to an X server through XTest and reads back what it shows. One Xlib
 * connection carries input and window queries; screenshots go through a separate platform screen
 * object, created on first use for the same display name. Each input call syncs with the server
 * before it returns, so events are processed in call order. Window lookups list the root's direct
 * children afresh each time, so their results are snapshots.
 */
#include "xdriver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"
#include "platform/x11/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace e2e {

struct XDriver::Impl {
    Display* dpy = nullptr;
    std::string display;
    Window root = 0;
    // Target of the latest move_pointer call, and the start of the next glide. The server is never
    // asked, so a glide before any move starts from (0, 0).
    int last_x = 0, last_y = 0;
    std::unique_ptr<platform::Screen> screen;  // for screenshots, made on the first
};

XDriver::XDriver(const std::string& display) : impl_(new Impl) {
    impl_->display = display;
    impl_->dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!impl_->dpy) {
        // The destructor does not run when a constructor throws, so impl_ must be freed here.
        delete impl_;
        throw std::runtime_error("cannot open X display " + display);
    }
    impl_->root = DefaultRootWindow(impl_->dpy);
}

XDriver::~XDriver() {
    XCloseDisplay(impl_->dpy);
    delete impl_;
}

int XDriver::screen_width() const { return DisplayWidth(impl_->dpy, DefaultScreen(impl_->dpy)); }
int XDriver::screen_height() const { return DisplayHeight(impl_->dpy, DefaultScreen(impl_->dpy)); }

void XDriver::move_pointer(int x, int y) {
    // Screen -1 means the screen the pointer is on. XSync then flushes the request and waits until
    // the server has handled it.
    XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
    XSync(impl_->dpy, False);
    impl_->last_x = x;
    impl_->last_y = y;
}

void XDriver::glide_pointer(int x, int y, int steps) {
    const int x0 = impl_->last_x, y0 = impl_->last_y;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the rounding from adding up: 0 to 100 in 8 steps
        // visits 12, 25, 37 and so on, and the last step lands exactly on the target. With steps
        // of 0 or less nothing moves.
        move_pointer(x0 + (x - x0) * i / steps, y0 + (y - y0) * i / steps);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

void XDriver::tap_key(const std::string& keysym_name) {
    const KeySym sym = XStringToKeysym(keysym_name.c_str());
    // XTest presses physical keys, so the name must map to a keycode in the server's current
    // layout; 0 means it has none. No modifier is held along with it.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(impl_->dpy, sym);
    if (!code) throw std::runtime_error("no key for " + keysym_name);
    XTestFakeKeyEvent(impl_->dpy, code, True, CurrentTime);
    XSync(impl_->dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XTestFakeKeyEvent(impl_->dpy, code, False, CurrentTime);
    XSync(impl_->dpy, False);
}

cv::Mat XDriver::screenshot() {
    // The program's own capture, through shared memory: a screen by plain
    // requests and per-pixel conversion took 60 to 110 ms here, which a test
    // timing the price window under Wine counted as the window's.
    return screenshot(0, 0, screen_width(), screen_height());
}

cv::Mat XDriver::screenshot(int x, int y, int width, int height) {
    // Clips both corners, so the image can be smaller than asked for: x = -10 with width 50 gives
    // left 0, right 40 and a 40 pixel wide result, whose column 0 is screen column 0.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(screen_width(), x + width), bottom = std::min(screen_height(), y + height);
    if (right <= left || bottom <= top) throw std::runtime_error("screenshot area off the screen");
    if (!impl_->screen) impl_->screen = platform::make_x11_screen(true, impl_->display);
    return impl_->screen->capture(left, top, right - left, bottom - top);
}

namespace {
std::string window_title(Display* dpy, Window w) {
    const Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read. A missing
    // property or one of another type leaves count at 0, and the older WM_NAME is tried below.
    if (XGetWindowProperty(dpy, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}
}  // namespace

std::vector<WindowInfo> XDriver::top_windows() {
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    std::vector<WindowInfo> out;
    if (!XQueryTree(impl_->dpy, impl_->root, &root_ret, &parent, &children, &n)) return out;
    // XQueryTree lists children from the bottom of the stack to the top, so find_window returns
    // the lowest window that matches. Unmapped windows are listed too; callers check viewable.
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(impl_->dpy, children[i], &a)) continue;
        WindowInfo info;
        info.id = children[i];
        info.title = window_title(impl_->dpy, children[i]);
        // Relative to the parent, which is the root here, so these are screen coordinates.
        info.x = a.x;
        info.y = a.y;
        info.width = a.width;
        info.height = a.height;
        info.viewable = a.map_state == IsViewable;
        out.push_back(std::move(info));
    }
    if (children) XFree(children);
    return out;
}

std::optional<WindowInfo> XDriver::find_window(const std::function<bool(const WindowInfo&)>& match) {
    for (auto& w : top_windows())
        if (match(w)) return w;
    return std::nullopt;
}

}  // namespace e2e
