// The price window on an X server with two monitors: placed beside the
// pointer and kept inside the pointer's monitor, whichever it is.

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "qt_test_main.h"
#include "ui/overlay.h"
#include "xvfb.h"

namespace {

// The primary on the right, a taller one at its left: the server's screen
// is 3200 x 1440, and the primary's bottom 360 rows are on no monitor.
constexpr QRect kPrimary(1280, 0, 1920, 1080);
constexpr QRect kLeft(0, 0, 1280, 1440);

TEST(TwoMonitorTooltip, QtSeesBothMonitors) {
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), kPrimary);
    EXPECT_TRUE(screens[0]->geometry() == kLeft || screens[1]->geometry() == kLeft);
}

TEST(TwoMonitorTooltip, StaysOnThePointersMonitor) {
    PriceTooltip tip;
    const struct {
        const char* what;
        int x, y;
        QRect monitor;
    } cases[] = {
        {"the left monitor's right edge: flipped left, not onto the primary", 1270, 600, kLeft},
        {"the primary's left edge", 1285, 600, kPrimary},
        {"the primary's bottom, above the left monitor's", 2000, 1075, kPrimary},
        {"the left monitor's bottom, below the primary's", 600, 1435, kLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tip.show_price_info({"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}}, c.x, c.y);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QWidget* window = tip.tooltip();
        ASSERT_NE(window, nullptr);
        const QRect shown = window->frameGeometry();
        EXPECT_TRUE(c.monitor.contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        // Beside the pointer: it never covers it.
        EXPECT_FALSE(shown.contains(c.x, c.y));
        tip.hide();
    }
}

}  // namespace

int main(int argc, char** argv) {
    XvfbServer xvfb(3200, 1440);
    xvfb.set_monitors({{kPrimary.x(), kPrimary.y(), kPrimary.width(), kPrimary.height()},
                       {kLeft.x(), kLeft.y(), kLeft.width(), kLeft.height()}});
    xvfb.export_display();
    return run_qt_tests(argc, argv);
}
