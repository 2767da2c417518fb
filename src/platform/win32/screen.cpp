// The Windows screen: the monitors from EnumDisplayMonitors and captures
// through GDI, BitBlt from the virtual desktop into a DIB section. With the
// manifest's per-monitor awareness both are in physical pixels on every
// monitor, whatever its display scaling.
#include "platform/win32/os.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using win32::last_error_text;

class GdiScreen : public Screen {
public:
    // Lists the primary monitor first and the others in the order the system enumerates them: A,
    // primary B, C comes back as B, A, C. When the enumeration yields nothing, the primary
    // screen's size at origin 0,0 stands in, and if even that is not positive the list is empty.
    std::vector<DesktopRect> monitors() override {
        std::vector<DesktopRect> found;
        // The call returns only after the last callback, so passing the address of a local vector
        // is fine.
        EnumDisplayMonitors(nullptr, nullptr, &GdiScreen::add_monitor, reinterpret_cast<LPARAM>(&found));
        if (!found.empty()) return found;
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        if (width <= 0 || height <= 0) return {};
        return {DesktopRect{0, 0, width, height}};
    }

    // left and top are virtual desktop coordinates and may be negative, for a monitor left of or
    // above the primary one. The result is a 3-channel BGR image that owns its pixels.
    cv::Mat capture(int left, int top, int width, int height) override {
        if (width <= 0 || height <= 0)
            throw std::runtime_error("empty capture rectangle " + std::to_string(width) + "x" +
                                     std::to_string(height));
        HDC screen = GetDC(nullptr);
        if (!screen) throw std::runtime_error("cannot open the screen: " + last_error_text());
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top row first, as cv::Mat has it
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!bitmap) {
            // Read before the cleanup calls below, which may overwrite the thread's last error.
            const std::string why = last_error_text();
            if (memory) DeleteDC(memory);
            ReleaseDC(nullptr, screen);
            throw std::runtime_error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                                     " capture bitmap: " + why);
        }
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // No CAPTUREBLT: it would only add layered windows (our own price
        // tooltip is one) and make the pointer flicker.
        const bool copied = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY) != 0;
        const std::string why = copied ? std::string() : last_error_text();
        // GDI may batch its calls; the flush makes sure the copy has reached the bitmap's memory
        // before it is read directly.
        GdiFlush();
        cv::Mat bgr;
        if (copied) {
            // Wraps the bitmap's memory without copying. Rows of 32-bit pixels need no padding, so
            // the default step of width * 4 bytes fits. cvtColor then writes into memory of its
            // own, which is why bgr outlives the DeleteObject below.
            const cv::Mat bgra(height, width, CV_8UC4, bits);
            cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        if (!copied) throw std::runtime_error("screen copy failed: " + why);
        return bgr;
    }

private:
    static BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
        auto& found = *reinterpret_cast<std::vector<DesktopRect>*>(data);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        // TRUE means "go on": a monitor that cannot be queried is skipped without ending the
        // enumeration.
        if (!GetMonitorInfoW(monitor, &info)) return TRUE;
        const RECT& r = info.rcMonitor;
        // Turns edges into sizes: left -1920 and right 0 give a width of 1920.
        const DesktopRect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (rect.empty()) return TRUE;
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            found.insert(found.begin(), rect);
        else
            found.push_back(rect);
        return TRUE;
    }
};

}  // namespace

std::unique_ptr<Screen> make_system_screen() { return std::make_unique<GdiScreen>(); }

}  // namespace platform
