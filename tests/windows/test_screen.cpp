// GDI capture against a window of our own painting. Runs in Wine's virtual
// desktop (scripts/windows/test-backend), where the capture sees Wine's windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/core.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

// A colour for every pixel that differs from its neighbours in each channel.
cv::Vec3b pattern(int x, int y) {
    // Values wrap at 256. pattern(17, 9) is {94, 67, 46}: 17*5+9, 9*3+40 and 17 xor 63. The middle
    // channel depends on y alone, so a sideways shift shows in the other two.
    return {static_cast<uchar>((x * 5 + y) & 255), static_cast<uchar>((y * 3 + 40) & 255),
            static_cast<uchar>((x ^ (y * 7)) & 255)};
}

// A topmost popup that paints the pattern.
class PatternWindow {
public:
    // The pixels must be complete before the window is made, because UpdateWindow already has them
    // painted from inside this constructor.
    PatternWindow(int left, int top, int width, int height) : width_(width), height_(height) {
        bits_.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const cv::Vec3b c = pattern(x, y);
                // A 32-bit DIB pixel keeps blue in its lowest byte, which matches the channel
                // order of an OpenCV image. {94, 67, 46} becomes 0x2E435E.
                bits_[static_cast<size_t>(y) * width + x] = c[0] | (c[1] << 8) | (c[2] << 16);
            }
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PatternWindow::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrimlookCapturePattern";
        RegisterClassW(&wc);
        // A popup without a border has a client area as large as the window, so pattern pixel (0,
        // 0) lands exactly on (left, top). The last argument hands this object to the window
        // procedure.
        window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"pattern", WS_POPUP, left,
                                  top, width, height, nullptr, nullptr, wc.hInstance, this);
        if (!window_) throw std::runtime_error("CreateWindowExW failed");
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        // Sends WM_PAINT straight to the procedure instead of leaving it for the next pump.
        UpdateWindow(window_);
    }
    // Windows lets only the thread that created a window destroy it, so the object must end on the
    // thread that made it.
    ~PatternWindow() { DestroyWindow(window_); }

    // Handles what is queued for the calling thread's windows and returns without waiting, so it
    // can be called from a polling loop.
    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

private:
    // WM_NCCREATE carries the object's address, which is kept in the window's user data for later
    // messages. Before that the pointer is null, which is why painting checks it.
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        auto* self = reinterpret_cast<PatternWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_PAINT && self) {
            PAINTSTRUCT ps;
            // BeginPaint also clears the region to be repainted. Without it WM_PAINT would stay
            // pending and the loop in pump would not end.
            HDC dc = BeginPaint(hwnd, &ps);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = self->width_;
            // A negative height means the top row comes first, as in bits_. A positive one would
            // show the pattern upside down.
            info.bmiHeader.biHeight = -self->height_;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, self->width_, self->height_, 0, 0, 0, self->height_, self->bits_.data(),
                              &info, DIB_RGB_COLORS);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // Claims the background is already erased, so nothing is drawn between two paints of the
        // pattern.
        if (message == WM_ERASEBKGND) return 1;
        return DefWindowProcW(hwnd, message, w, l);
    }

    int width_, height_;
    std::vector<uint32_t> bits_;
    HWND window_ = nullptr;
};

// Where the first pixel differs, or empty.
std::string mismatch(const cv::Mat& image, int left, int top, int window_left, int window_top) {
    // An image without pixels also counts as a match, so callers that care must check the size
    // first.
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            // Goes from image to screen to window coordinates: with a capture at (17, 9) and the
            // window at (0, 0), image pixel (0, 0) must be pattern(17, 9).
            const cv::Vec3b want = pattern(left + x - window_left, top + y - window_top);
            const cv::Vec3b got = image.at<cv::Vec3b>(y, x);
            if (got != want) {
                std::ostringstream s;
                s << "pixel (" << x << ", " << y << ") is " << got << ", want " << want;
                return s.str();
            }
        }
    return {};
}

TEST(Screen, OneMonitorTheDesktopsSize) {
    const char* desktop = std::getenv("BRIMLOOK_TEST_DESKTOP");  // "1920x1080", set by the runner
    if (!desktop) GTEST_SKIP() << "BRIMLOOK_TEST_DESKTOP not set";
    const auto monitors = platform::make_system_screen()->monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].left, 0);
    EXPECT_EQ(monitors[0].top, 0);
    EXPECT_EQ(std::to_string(monitors[0].width) + "x" + std::to_string(monitors[0].height), desktop);
}

TEST(Screen, CaptureIsPixelExact) {
    constexpr int left = 0, top = 0, width = 320, height = 200;
    PatternWindow window(left, top, width, height);
    auto screen = platform::make_system_screen();
    // Until the window is on the screen.
    ASSERT_TRUE(test::eventually([&] {
        // The window belongs to this thread, so its messages are handled only if the wait itself
        // pumps them.
        PatternWindow::pump();
        return mismatch(screen->capture(left, top, width, height), left, top, left, top).empty();
    })) << mismatch(screen->capture(left, top, width, height), left, top, left, top);

    struct Case {
        const char* what;
        int left, top, width, height;
    };
    // The odd width is deliberate in effect: 101 pixels of three bytes make 303 bytes, no multiple
    // of four, so a slip in DIB row padding would skew the rows. The last case is the window's far
    // corner, (319, 199).
    const Case cases[] = {
        {"the whole window from the screen's corner", 0, 0, width, height},
        {"a part off both axes", 17, 9, 101, 53},
        {"one row", 3, 150, 300, 1},
        {"one pixel", width - 1, height - 1, 1, 1},
    };
    for (const Case& c : cases) {
        const cv::Mat image = screen->capture(c.left, c.top, c.width, c.height);
        // Type and size come first because mismatch reads three bytes per pixel and takes its
        // bounds from the image.
        ASSERT_EQ(image.type(), CV_8UC3) << c.what;
        ASSERT_EQ(image.cols, c.width) << c.what;
        ASSERT_EQ(image.rows, c.height) << c.what;
        EXPECT_EQ(mismatch(image, c.left, c.top, left, top), "") << c.what;
    }
}

TEST(Screen, EmptyRectangleIsAnError) {
    auto screen = platform::make_system_screen();
    EXPECT_THROW(screen->capture(0, 0, 0, 10), std::runtime_error);
    EXPECT_THROW(screen->capture(0, 0, 10, -1), std::runtime_error);
}

}  // namespace
