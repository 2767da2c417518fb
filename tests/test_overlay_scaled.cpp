// The tooltip under display scaling: pointer positions are screen pixels,
// so the window must land at the same pixels as without scaling.

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "qt_test_main.h"
#include "ui/overlay.h"

namespace {

TEST(ScaledTooltip, PlacedInScreenPixels) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), 2.0);
    const int sw = qRound(screen->geometry().width() * 2.0);  // 1920 pixels
    PriceTooltip tip;
    tip.show_price_info({"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}}, 1000, 600);
    QCoreApplication::processEvents();
    QWidget* window = tip.tooltip();
    ASSERT_NE(window, nullptr);
    // Whole device-independent units: within a pixel of the target.
    EXPECT_NEAR(window->pos().x() * 2, 1025, 1);
    EXPECT_NEAR(window->pos().y() * 2, 475, 1);

    // Near the right edge it flips left of the pointer, measured in pixels.
    const int x = sw - 10;
    tip.update_position(x, 600);
    QCoreApplication::processEvents();
    const int right_px = (window->pos().x() + window->width()) * 2;
    EXPECT_NEAR(right_px, x - 10, 2);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    return run_qt_tests(argc, argv);
}
