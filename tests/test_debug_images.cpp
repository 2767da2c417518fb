// The debug images' file names.
#include <ctime>

#include <gtest/gtest.h>

#include "reading/debug_images.h"

namespace {

TEST(DebugImageFile, NameHasCounterTimeAndLabel) {
    std::tm t{};
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // The counter is padded with zeros to at least four digits, so 3 becomes 0003.
    EXPECT_EQ(debug_images::file_name("debug_screenshots", 3, t, "attempt_0_box"),
              "debug_screenshots/scan_0003_140509_attempt_0_box.png");
    // A longer counter keeps all its digits, and an empty label still leaves its underscore.
    EXPECT_EQ(debug_images::file_name("d", 12345, t, ""), "d/scan_12345_140509_.png");
}

}  // namespace
