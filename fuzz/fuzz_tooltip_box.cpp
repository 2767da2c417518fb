// The dark-box finder on small images drawn from the input: a grey
// background and filled rectangles, so the fuzzer can build box-like shapes.
// A found box is a blue-green-red crop inside the image and of a box's size.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "fuzz_support.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"

namespace {
std::unique_ptr<platform::ImageScreen> screen;
std::unique_ptr<ItemRecognizerV5> recognizer;

int u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Header: width (2 bytes), height, background; then 8-byte rectangles:
// x (2), y, width (2), height, grey, tint.
cv::Mat decode(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return {};
    const int width = 1 + u16(data) % 400;
    const int height = 1 + data[2] % 120;
    cv::Mat image(height, width, CV_8UC3, cv::Scalar::all(data[3]));
    for (std::size_t pos = 4; pos + 8 <= size; pos += 8) {
        const std::uint8_t* r = data + pos;
        const int x = u16(r) % width, y = r[2] % height;
        const int w = 1 + u16(r + 3) % width, h = 1 + r[5] % height;
        const int grey = r[6];
        const cv::Scalar colour(grey, grey ^ (r[7] & 0x0f), grey ^ (r[7] >> 4));
        cv::rectangle(image, cv::Rect(x, y, w, h), colour, cv::FILLED);
    }
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    screen = std::make_unique<platform::ImageScreen>(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar::all(128)));
    recognizer = std::make_unique<ItemRecognizerV5>(*screen);
    recognizer->debug_mode = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cv::Mat image = decode(data, size);
    if (image.empty()) return 0;
    const auto box = recognizer->find_black_tooltip_box(image);
    if (!box) return 0;
    FUZZ_CHECK(box->type() == CV_8UC3);
    FUZZ_CHECK(box->cols >= 100 && box->cols <= image.cols && box->cols <= 610);
    FUZZ_CHECK(box->rows >= 15 && box->rows <= image.rows && box->rows <= 80);
    return 0;
}
