// The X11 screen: the monitors through XRandR, captures of the root window
// (the whole virtual desktop) through XShm (XGetImage where shared memory is
// unavailable).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

#include <opencv2/imgproc.hpp>

#include "platform/platform.h"
#include "platform/x11/x11_screen.h"

namespace platform {
namespace {

// Xlib's default error handler ends the process. Errors on our connections
// are recorded instead and checked after each request; errors on other
// connections go to whatever handler was installed before.
std::mutex g_trap_mutex;  // one trapped request sequence at a time, process-wide
std::atomic<Display*> g_trapped_display{nullptr};
std::atomic<int> g_trapped_error{0};
XErrorHandler g_previous_handler = nullptr;

int trap_handler(Display* display, XErrorEvent* event) {
    if (display == g_trapped_display.load()) {
        g_trapped_error.store(event->error_code);
        return 0;
    }
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

std::string x_error_text(Display* display, int code) {
    char text[256] = {0};
    XGetErrorText(display, code, text, sizeof text);
    return std::string(text) + " (X error " + std::to_string(code) + ")";
}

// Converts any true-colour XImage to 8-bit blue-green-red.
cv::Mat to_bgr(XImage* image) {
    const int w = image->width;
    const int h = image->height;
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
        image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        cv::Mat bgra(h, w, CV_8UC4, image->data, static_cast<size_t>(image->bytes_per_line));
        cv::Mat bgr;
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    if (image->red_mask == 0 || image->green_mask == 0 || image->blue_mask == 0)
        throw std::runtime_error("screen is not a true-colour visual");
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (!((mask >> shift) & 1UL)) ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<uchar>(((pixel & mask) >> shift) * 255UL / max);
    };
    cv::Mat bgr(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        auto* row = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            row[x] = {channel(p, image->blue_mask), channel(p, image->green_mask), channel(p, image->red_mask)};
        }
    }
    return bgr;
}

class X11Screen : public Screen {
public:
    X11Screen(bool allow_shared_memory, const std::string& display) {
        XInitThreads();
        display_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
        if (!display_) throw std::runtime_error("cannot open the X display");
        static std::once_flag installed;
        std::call_once(installed, [] { g_previous_handler = XSetErrorHandler(trap_handler); });
        root_ = DefaultRootWindow(display_);
        int event_base = 0, error_base = 0;
        has_randr_ = XRRQueryExtension(display_, &event_base, &error_base) != 0;
        int randr_major = 0, randr_minor = 0;
        if (has_randr_ && XRRQueryVersion(display_, &randr_major, &randr_minor))
            has_randr_monitors_ = randr_major > 1 || (randr_major == 1 && randr_minor >= 5);
        int major = 0, minor = 0;
        Bool pixmaps = False;
        use_shm_ =
            allow_shared_memory && XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
    }

    ~X11Screen() override {
        std::lock_guard<std::mutex> lock(mutex_);
        drop_shm_image();
        XCloseDisplay(display_);
    }

    std::vector<DesktopRect> monitors() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each way in its own trap: an error of one leaves the next to try.
        for (auto way : {&X11Screen::randr_monitors, &X11Screen::randr_crtcs, &X11Screen::root_size}) {
            Trap trap(display_);
            std::vector<DesktopRect> found = (this->*way)();
            if (!found.empty() && trap.ok()) return found;
        }
        return {};
    }

    cv::Mat capture(int left, int top, int width, int height) override {
        if (width <= 0 || height <= 0) throw std::runtime_error("empty capture rectangle");
        std::lock_guard<std::mutex> lock(mutex_);
        if (use_shm_) {
            try {
                return capture_shm(left, top, width, height);
            } catch (const ShmUnavailable&) {
                // A remote or restricted server: plain requests from now on.
                drop_shm_image();
                use_shm_ = false;
            }
        }
        return capture_plain(left, top, width, height);
    }

private:
    struct ShmUnavailable {};

    // Routes X errors of this connection into a code checked after XSync.
    class Trap {
    public:
        explicit Trap(Display* display) : lock_(g_trap_mutex), display_(display) {
            XSync(display_, False);
            g_trapped_error.store(0);
            g_trapped_display.store(display_);
        }
        ~Trap() {
            XSync(display_, False);
            g_trapped_display.store(nullptr);
        }
        bool ok() {
            XSync(display_, False);
            return g_trapped_error.load() == 0;
        }
        int code() const { return g_trapped_error.load(); }

    private:
        std::lock_guard<std::mutex> lock_;
        Display* display_;
    };

    // RandR 1.5's monitors: what the desktop itself takes for monitors,
    // including ones the player split or joined.
    std::vector<DesktopRect> randr_monitors() {
        if (!has_randr_monitors_) return {};
        int count = 0;
        std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> found(XRRGetMonitors(display_, root_, True, &count),
                                                                          XRRFreeMonitors);
        std::vector<DesktopRect> monitors;
        if (!found) return monitors;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = found.get()[i];
            if (m.width <= 0 || m.height <= 0) continue;
            const DesktopRect rect{m.x, m.y, m.width, m.height};
            if (m.primary)
                monitors.insert(monitors.begin(), rect);
            else
                monitors.push_back(rect);
        }
        return monitors;
    }

    // Older servers: the rectangle of each lit output's CRTC, the primary
    // output's first; mirrored outputs share one.
    std::vector<DesktopRect> randr_crtcs() {
        std::vector<DesktopRect> monitors;
        if (!has_randr_) return monitors;
        std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
            XRRGetScreenResourcesCurrent(display_, root_), XRRFreeScreenResources);
        if (!resources) return monitors;
        const RROutput primary = XRRGetOutputPrimary(display_, root_);
        for (int i = 0; i < resources->noutput; ++i) {
            std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> output(
                XRRGetOutputInfo(display_, resources.get(), resources->outputs[i]), XRRFreeOutputInfo);
            if (!output || output->crtc == None) continue;
            std::unique_ptr<XRRCrtcInfo, decltype(&XRRFreeCrtcInfo)> crtc(
                XRRGetCrtcInfo(display_, resources.get(), output->crtc), XRRFreeCrtcInfo);
            if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
            const DesktopRect rect{crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
            if (std::find(monitors.begin(), monitors.end(), rect) != monitors.end()) continue;
            if (resources->outputs[i] == primary)
                monitors.insert(monitors.begin(), rect);
            else
                monitors.push_back(rect);
        }
        return monitors;
    }

    std::vector<DesktopRect> root_size() {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, root_, &attributes)) return {};
        return {DesktopRect{0, 0, attributes.width, attributes.height}};
    }

    cv::Mat capture_shm(int left, int top, int width, int height) {
        if (!shm_image_ || shm_image_->width != width || shm_image_->height != height) {
            drop_shm_image();
            make_shm_image(width, height);
        }
        Trap trap(display_);
        const Bool done = XShmGetImage(display_, root_, shm_image_, left, top, AllPlanes);
        if (!done || !trap.ok()) throw std::runtime_error("capture failed: " + x_error_text(display_, trap.code()));
        return to_bgr(shm_image_);
    }

    cv::Mat capture_plain(int left, int top, int width, int height) {
        Trap trap(display_);
        XImage* image = XGetImage(display_, root_, left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image || !trap.ok()) {
            if (image) XDestroyImage(image);
            throw std::runtime_error("capture failed: " + x_error_text(display_, trap.code()));
        }
        struct Destroy {
            void operator()(XImage* i) const { XDestroyImage(i); }  // a macro in Xlib
        };
        std::unique_ptr<XImage, Destroy> owned(image);
        return to_bgr(image);
    }

    void make_shm_image(int width, int height) {
        const int screen = DefaultScreen(display_);
        XImage* image = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                        static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr,
                                        &shm_info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image) throw ShmUnavailable{};
        shm_info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (shm_info_.shmid < 0) {
            XDestroyImage(image);
            throw ShmUnavailable{};
        }
        shm_info_.shmaddr = image->data = static_cast<char*>(shmat(shm_info_.shmid, nullptr, 0));
        // Marked for removal at once: the segment goes away with the last detach,
        // even if the process dies.
        shmctl(shm_info_.shmid, IPC_RMID, nullptr);
        if (shm_info_.shmaddr == reinterpret_cast<char*>(-1)) {
            image->data = nullptr;
            XDestroyImage(image);
            throw ShmUnavailable{};
        }
        shm_info_.readOnly = False;
        Trap trap(display_);
        if (!XShmAttach(display_, &shm_info_) || !trap.ok()) {
            shmdt(shm_info_.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            throw ShmUnavailable{};
        }
        shm_image_ = image;
    }

    void drop_shm_image() {
        if (!shm_image_) return;
        XShmDetach(display_, &shm_info_);
        XSync(display_, False);
        shmdt(shm_info_.shmaddr);
        shm_image_->data = nullptr;
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
    Window root_ = 0;
    bool has_randr_ = false;
    bool has_randr_monitors_ = false;
    bool use_shm_ = false;
    XShmSegmentInfo shm_info_{};
    XImage* shm_image_ = nullptr;
};

}  // namespace

std::unique_ptr<Screen> make_x11_screen(bool allow_shared_memory, const std::string& display) {
    return std::make_unique<X11Screen>(allow_shared_memory, display);
}

std::unique_ptr<Screen> make_system_screen() { return make_x11_screen(true); }

}  // namespace platform
