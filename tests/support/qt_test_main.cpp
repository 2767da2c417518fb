#include "qt_test_main.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>

#include "files.h"
#include "xvfb.h"

int run_qt_tests(int argc, char** argv) {
    std::unique_ptr<XvfbServer> xvfb;
    if (!std::getenv("DISPLAY")) {
        xvfb = std::make_unique<XvfbServer>();
        xvfb->export_display();
    }
    // Before anything reads settings (Qt keeps the folder it first found):
    // the player's own settings file stays out of reach.
    ScratchDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
