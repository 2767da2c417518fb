#include "platform/image/image_screen.h"

#include <filesystem>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace platform {
namespace {

cv::Mat to_bgr(const cv::Mat& image) {
    if (image.empty()) throw std::runtime_error("empty image");
    if (image.depth() != CV_8U) throw std::runtime_error("image is not 8 bits per channel");
    cv::Mat bgr;
    switch (image.channels()) {
        case 1: cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR); break;
        case 3: bgr = image.clone(); break;
        case 4: cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR); break;
        default: throw std::runtime_error("unsupported number of channels");
    }
    return bgr;
}

cv::Mat read_bgr(const std::string& path) {
    // Checked first: the decoder would also print its own warning.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error("cannot read image " + path + ": no such file");
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
        throw std::runtime_error("cannot read image " + path + ": " + e.what());
    }
    if (image.empty()) throw std::runtime_error("cannot read image " + path);
    return image;
}

}  // namespace

ImageScreen::ImageScreen(const std::string& path) : image_(read_bgr(path)) {}

ImageScreen::ImageScreen(const cv::Mat& image) : image_(to_bgr(image)) {}

void ImageScreen::load(const std::string& path) {
    cv::Mat image = read_bgr(path);
    std::lock_guard<std::mutex> lock(mutex_);
    image_ = std::move(image);
}

void ImageScreen::set_image(const cv::Mat& image) {
    cv::Mat bgr = to_bgr(image);
    std::lock_guard<std::mutex> lock(mutex_);
    image_ = std::move(bgr);
}

std::optional<ScreenSize> ImageScreen::primary_size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ScreenSize{image_.cols, image_.rows};
}

cv::Mat ImageScreen::capture(int left, int top, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width <= 0 || height <= 0) throw std::runtime_error("empty capture rectangle");
    if (left < 0 || top < 0 || left > image_.cols - width || top > image_.rows - height)
        throw std::runtime_error("capture rectangle leaves the screen");
    return image_(cv::Rect(left, top, width, height)).clone();
}

}  // namespace platform
