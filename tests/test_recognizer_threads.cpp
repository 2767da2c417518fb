// A read uses the calling thread alone: Tesseract's OpenMP regions and
// OpenCV's pool must start no worker threads that could spin afterwards.
// Its own program, so that the first reads of the process happen here.
#include <dirent.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "tooltip_render.h"
#include "console_lines.h"

namespace {

int thread_count() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

TEST(ReaderThreads, ReadsStartNoThreads) {
    tooltip_render::ensure_gui_app();
    std::vector<cv::Mat> screens;  // rendered first: the toolkit may start threads of its own
    const std::vector<std::string> names = {"Glock 17 9x19 pistol", "Deadlyslob's beard oil",
                                            "M700 Magpul Pro 700 chassis"};
    for (const auto& name : names) screens.push_back(tooltip_render::screen_with_tooltip(name, 900, 400));
    platform::ImageScreen screen(screens.front());
    capture_console();
    ItemRecognizerV5 recognizer(screen);
    const int before = thread_count();
    const auto read_all = [&] {
        int read = 0;
        for (const auto& s : screens) {
            screen.set_image(s);
            read += recognizer.recognize_item_at_position(900, 400).has_value();
        }
        return read;
    };
    EXPECT_EQ(read_all(), 3);
    EXPECT_EQ(thread_count(), before) << "reading on the thread that made the engine";
    // The hover loop reads on a thread of its own, not the one that made the
    // engine. Counted while that thread lives: libgomp ends a thread's workers
    // when the thread ends.
    int read_elsewhere = 0;
    int during = 0;
    std::thread loop([&] {
        read_elsewhere = read_all();
        during = thread_count();
    });
    loop.join();
    captured_console();
    EXPECT_EQ(read_elsewhere, 3);
    EXPECT_EQ(during, before + 1) << "reading on another thread (itself counted)";
}

}  // namespace
