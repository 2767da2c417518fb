#pragma once
// The real recognizer, with real Tesseract and the real store's name check,
// reading game screens: one per test suite, shared by its tests.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "files.h"
#include "game_screens.h"
#include "platform/image/image_screen.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"
#include "console_lines.h"
#include "reading/read_step.h"

class ReaderOnScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game_screens::items();
        store_ = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "/nonexistent/brimlook-price.json").release();
        store_->apply_api_answer(read_file(std::string(BRIMLOOK_TEST_DATA) + "/api-answer.json"));
        screen_ = new platform::ImageScreen(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(20, 20, 20)));
        capture_console();
        recognizer_ = new ItemRecognizerV5(*screen_, [](const std::string& t) { return store_->names_item(t); });
        captured_console();
    }
    static void TearDownTestSuite() {
        delete recognizer_;
        delete screen_;
        delete store_;
    }

    struct Read {
        std::optional<std::string> text;  // what the reader gave
        std::optional<std::string> name;  // the store's item for it
        std::optional<FoundBy> step;
        std::string log;
        double ms = 0;
    };
    // The screen read at its pointer, with the reader's lines.
    static Read read(const game_screens::Screen& shown) { return read(shown.image, {}, shown.pointer); }
    static Read read(const game_screens::Desktop& shown) { return read(shown.image, shown.layout, shown.pointer); }
    // The image as the desktop of those monitors (none: one of its size),
    // read at a pointer in desktop pixels; one monitor again afterwards.
    static Read read(const cv::Mat& image, const std::vector<DesktopRect>& layout, QPoint pointer) {
        screen_->set_image(image);
        screen_->set_layout(layout);
        capture_console();
        recognizer_->detect_screen_resolution();
        const auto start = std::chrono::steady_clock::now();
        Read r;
        r.text = recognizer_->recognize_item_at_position(pointer.x(), pointer.y());
        r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.log = captured_console();
        screen_->set_layout({});  // one monitor again for the next test
        r.step = recognizer_->last_step();
        if (r.text) {
            const ItemRecord found = store_->search_item(*r.text);
            if (found && found->name) r.name = *found->name;
        }
        return r;
    }

    inline static LocalPriceDB* store_ = nullptr;
    inline static platform::ImageScreen* screen_ = nullptr;
    inline static ItemRecognizerV5* recognizer_ = nullptr;
};
