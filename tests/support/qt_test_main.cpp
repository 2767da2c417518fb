#include "qt_test_main.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>

#include "xvfb.h"

int run_qt_tests(int argc, char** argv) {
    std::unique_ptr<XvfbServer> xvfb;
    if (!std::getenv("DISPLAY")) {
        xvfb = std::make_unique<XvfbServer>();
        xvfb->export_display();
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
