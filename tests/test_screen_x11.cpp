// The X11 screen on a private Xvfb showing a known pattern: its monitors
// (one, and two made with RandR), and captures clamped at the edges of the
// screen and of the pointer's monitor, from more than one thread.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "platform/platform.h"
#include "platform/x11/x11_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "xvfb.h"

// Last: Xlib's macros (None, Bool, Status, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "console_lines.h"

namespace {

// Checks screen capture against a picture whose every pixel can be computed from its position, so
// an offset, a swapped channel or a wrong cut shows as a difference. paint_root puts the pattern
// on a private X server, and expected builds the same pixels in memory for any rectangle to
// compare with. The fixture shares one server and one screen among its tests. The two-monitor test
// starts its own server, so its split leaves the shared one alone. In each setup the display is
// exported and painted before the screen is made.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Every pixel tells its own place: red = x mod 256, green = x / 256 * 32 + y / 256, blue = y mod 256.
cv::Vec3b pattern_bgr(int x, int y) {
    // With x below 1920 and y below 1080, x >> 8 is at most 7 and y >> 8 at most 4, so green peaks
    // at 228 and fits a byte. The pixel at (700, 300) is {44, 65, 188}.
    return {static_cast<uchar>(y & 0xff), static_cast<uchar>((x >> 8) * 32 + (y >> 8)), static_cast<uchar>(x & 0xff)};
}

// Left and top are screen coordinates. The type must match the capture's, since cv::norm throws on
// matrices of different size or type.
cv::Mat expected(int left, int top, int width, int height) {
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) m.at<cv::Vec3b>(y, x) = pattern_bgr(left + x, top + y);
    return m;
}

// Paints the pattern onto the root window with a plain Xlib connection.
void paint_root(const std::string& display_name) {
    Display* d = XOpenDisplay(display_name.c_str());
    // A fatal assertion needs a function returning void, and it leaves only this one: the caller
    // carries on.
    ASSERT_NE(d, nullptr);
    const int s = DefaultScreen(d);
    // No pixel buffer yet: the final 0 lets Xlib work out bytes_per_line, which the allocation
    // below needs.
    XImage* image = XCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap, 0, nullptr,
                                 kWidth, kHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    // From malloc, because XDestroyImage releases the buffer with the image.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const cv::Vec3b p = pattern_bgr(x, y);
            // Packs red, green and blue from the high byte down, so (700, 300) becomes 0xBC412C.
            // This relies on a visual with that channel layout.
            XPutPixel(image, x, y, (static_cast<unsigned long>(p[2]) << 16) | (p[1] << 8) | p[0]);
        }
    GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
    XPutImage(d, DefaultRootWindow(d), gc, image, 0, 0, 0, 0, kWidth, kHeight);
    // Waits until the server has handled the drawing, so captures over another connection find the
    // pattern complete.
    XSync(d, 0);
    XFreeGC(d, gc);
    XDestroyImage(image);
    XCloseDisplay(d);
}

class X11ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new XvfbServer(kWidth, kHeight);
        xvfb_->export_display();
        paint_root(xvfb_->display());
        // The raw static pointer takes over ownership, which TearDownTestSuite ends.
        screen_ = platform::make_system_screen().release();
    }
    static void TearDownTestSuite() {
        // The screen goes first, while the server it is connected to still exists.
        delete screen_;
        delete xvfb_;
    }
    static XvfbServer* xvfb_;
    static platform::Screen* screen_;
};
XvfbServer* X11ScreenTest::xvfb_ = nullptr;
platform::Screen* X11ScreenTest::screen_ = nullptr;

TEST_F(X11ScreenTest, ReportsOneMonitorOfTheScreenSize) {
    EXPECT_EQ(screen_->monitors(), (std::vector<DesktopRect>{{0, 0, kWidth, kHeight}}));
}

TEST_F(X11ScreenTest, CapturesWhatTheScreenShowsInBlueGreenRed) {
    const cv::Mat m = screen_->capture(700, 300, 600, 80);
    ASSERT_EQ(m.type(), CV_8UC3);
    // NORM_INF is the largest difference in any channel, so zero means that every pixel matches.
    EXPECT_EQ(cv::norm(m, expected(700, 300, 600, 80), cv::NORM_INF), 0.0);
}

TEST_F(X11ScreenTest, RecognizerCapturesAreClampedAtTheEdges) {
    capture_console();
    ItemRecognizerV5 recognizer(*screen_);
    // Spans x from -50 to 550, which leaves 550 columns starting at 0.
    const auto left = recognizer.capture_screen_region(-50, 100, 600, 80);
    // Reaches 2300 by 1130, so 1920 - 1700 = 220 columns and 1080 - 1050 = 30 rows remain.
    const auto corner = recognizer.capture_screen_region(1700, 1050, 600, 80);
    // Ends at x = -100 with nothing left to keep: the result is empty and an error line is
    // printed.
    const auto outside = recognizer.capture_screen_region(-700, 100, 600, 80);
    const std::string out = captured_console();
    EXPECT_NE(out.find("[INFO] Screen Resolution: 1920x1080\n[INFO] Game Scale: 1.00x\n"), std::string::npos);
    ASSERT_TRUE(left && corner);
    EXPECT_EQ(left->size(), cv::Size(550, 80));
    EXPECT_EQ(cv::norm(*left, expected(0, 100, 550, 80), cv::NORM_INF), 0.0);
    EXPECT_EQ(corner->size(), cv::Size(220, 30));
    EXPECT_EQ(cv::norm(*corner, expected(1700, 1050, 220, 30), cv::NORM_INF), 0.0);
    EXPECT_FALSE(outside);
    EXPECT_NE(out.find("[ERROR] Screenshot: "), std::string::npos);
}

TEST_F(X11ScreenTest, PlainRequestsCaptureTheSameAsSharedMemory) {
    const auto plain = platform::make_x11_screen(false);
    // 1319 + 601 = 1920, flush with the right edge; the same width from 1320 is one column too far
    // and throws.
    const cv::Mat m = plain->capture(1319, 1000, 601, 80);
    EXPECT_EQ(cv::norm(m, expected(1319, 1000, 601, 80), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(m, screen_->capture(1319, 1000, 601, 80), cv::NORM_INF), 0.0);
    EXPECT_THROW(plain->capture(1320, 1000, 601, 80), std::runtime_error);
}

TEST_F(X11ScreenTest, RefusesRectanglesOffTheScreen) {
    // Unlike the recognizer's capture_screen_region, the screen itself does not clamp: 1800 + 600
    // passes 1920, so it throws.
    EXPECT_THROW(screen_->capture(1800, 0, 600, 80), std::runtime_error);
    EXPECT_THROW(screen_->capture(0, 0, 0, 80), std::runtime_error);
    // The connection is still good afterwards.
    EXPECT_EQ(screen_->capture(10, 10, 4, 4).size(), cv::Size(4, 4));
}

TEST_F(X11ScreenTest, CapturesFromSeveralThreadsAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads run. The furthest
    // rectangle ends at 729 by 169, well inside the screen, so no capture has a reason to throw.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                const int x = 100 * t + i, y = 50 * t + i;
                const int w = 300 + 100 * t;  // sizes differ between threads
                // An exception leaving a thread's function would end the whole program, so it is
                // counted as a wrong capture instead.
                try {
                    if (cv::norm(screen_->capture(x, y, w, 40), expected(x, y, w, 40), cv::NORM_INF) != 0) ++wrong;
                } catch (const std::exception&) {
                    ++wrong;
                }
                // Mixes monitor queries in with the captures, at rounds 0, 10 and 20 of each
                // thread.
                if (i % 10 == 0 && screen_->monitors().size() != 1) ++wrong;
            }
        });
    // The threads use wrong by reference, so they must finish before it is read and goes out of
    // scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The server's screen split in two with RandR: the primary on the right,
// a smaller one at the left, its bottom 416 rows off every monitor.
TEST(X11TwoMonitors, ListedPrimaryFirstAndCapturesKeepToThePointersMonitor) {
    XvfbServer xvfb(kWidth, kHeight);
    xvfb.export_display();
    paint_root(xvfb.display());
    xvfb.set_monitors({{800, 0, 1120, 1080}, {0, 0, 800, 664}});
    const auto screen = platform::make_system_screen();
    EXPECT_EQ(screen->monitors(), (std::vector<DesktopRect>{{800, 0, 1120, 1080}, {0, 0, 800, 664}}));

    capture_console();
    ItemRecognizerV5 recognizer(*screen);
    EXPECT_EQ(recognizer.get_screen_width(), 1120);  // the primary's until a read elsewhere
    // (500, 600) lies on the left monitor, so the size and scale reported afterwards are that
    // monitor's.
    recognizer.recognize_item_at_position(500, 600);
    const std::string out = captured_console();
    EXPECT_EQ(recognizer.get_screen_width(), 800);
    EXPECT_EQ(recognizer.get_screen_height(), 664);
    EXPECT_DOUBLE_EQ(recognizer.get_game_scale(), 800 / 1920.0);
    EXPECT_NE(out.find("[INFO] Reading on monitor 2 of 2, 800x664 at (0, 0), game scale 0.42x\n"), std::string::npos)
        << out;
    // Cut at the monitor's right edge and bottom, not the screen's.
    capture_console();
    // 600 + 400 passes 800 and 640 + 80 passes 664, which leaves 200 columns and 24 rows.
    const auto cut = recognizer.capture_screen_region(600, 640, 400, 80);
    captured_console();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), cv::Size(200, 24));
    EXPECT_EQ(cv::norm(*cut, expected(600, 640, 200, 24), cv::NORM_INF), 0.0);
}

TEST(X11ScreenWithoutDisplay, FailsToOpenWithAMessage) {
    const char* saved = std::getenv("DISPLAY");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("DISPLAY", ":1999", 1);
    EXPECT_THROW(platform::make_system_screen(), std::runtime_error);
    // A variable that was not set is removed again, as an empty one would not be the same.
    if (saved)
        setenv("DISPLAY", keep.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
