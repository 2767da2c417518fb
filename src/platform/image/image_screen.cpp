/*
 * Serves a still image as the screen, cutting captures out of it by virtual-desktop coordinates.
 * The constructors and setters bring their input to 8-bit blue-green-red and hand it to take, the
 * one place that checks the image against the layout and replaces image, layout and origin
 * together. Readers lock the same mutex, so they never see a mix of old and new. A rejected change
 * throws before anything is replaced.
 */
#include "platform/image/image_screen.h"

#include <algorithm>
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
        // Copying a cv::Mat shares its pixels; the clone keeps the caller's later drawing out of
        // the screen.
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
        // Rethrown so that callers meet one exception type for every unreadable file.
        throw std::runtime_error("cannot read image " + path + ": " + e.what());
    }
    // imread reports a file it cannot decode by returning an empty image.
    if (image.empty()) throw std::runtime_error("cannot read image " + path);
    return image;
}

// The layout's bounding box, which the image must cover.
cv::Rect desktop_of(const std::vector<DesktopRect>& layout) {
    // The layout must not be empty. Monitors left of or above the primary have negative
    // coordinates: 1920x1080 at (-1920, 0) beside 2560x1440 at (0, 0) gives a 4480x1440 box
    // starting at (-1920, 0).
    long long left = layout.front().left, top = layout.front().top;
    long long right = layout.front().right(), bottom = layout.front().bottom();
    for (const DesktopRect& m : layout) {
        if (m.empty()) throw std::runtime_error("a monitor of the layout is empty");
        left = std::min<long long>(left, m.left);
        top = std::min<long long>(top, m.top);
        right = std::max(right, m.right());
        bottom = std::max(bottom, m.bottom());
    }
    // The shift binds tighter than the comparison: the limit is 1048576 pixels a side, which keeps
    // both sizes within int.
    if (right - left > 1 << 20 || bottom - top > 1 << 20) throw std::runtime_error("the layout is too large");
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

}  // namespace

ImageScreen::ImageScreen(const std::string& path, std::vector<DesktopRect> layout) {
    take(read_bgr(path), std::move(layout));
}

ImageScreen::ImageScreen(const cv::Mat& image, std::vector<DesktopRect> layout) {
    take(to_bgr(image), std::move(layout));
}

void ImageScreen::take(cv::Mat bgr, std::vector<DesktopRect> layout) {
    // Stays (0, 0) without a layout, so desktop and image coordinates are then the same.
    cv::Point origin;
    if (!layout.empty()) {
        const cv::Rect desktop = desktop_of(layout);
        if (bgr.cols < desktop.width || bgr.rows < desktop.height)
            throw std::runtime_error("the image is " + std::to_string(bgr.cols) + "x" + std::to_string(bgr.rows) +
                                     ", smaller than the monitors' desktop of " + std::to_string(desktop.width) + "x" +
                                     std::to_string(desktop.height));
        origin = desktop.tl();
    }
    // Locked only after the checks. The mutex is not recursive, so callers must not hold it here.
    std::lock_guard<std::mutex> lock(mutex_);
    image_ = std::move(bgr);
    layout_ = std::move(layout);
    origin_ = origin;
}

void ImageScreen::load(const std::string& path) {
    // Decoded before any lock is taken, so captures go on meanwhile.
    cv::Mat image = read_bgr(path);
    take(std::move(image), current_layout());
}

void ImageScreen::set_image(const cv::Mat& image) { take(to_bgr(image), current_layout()); }

void ImageScreen::set_layout(std::vector<DesktopRect> layout) {
    cv::Mat image;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shares the pixels instead of copying them, which works because no method writes into a
        // stored image. The block releases the mutex before take locks it again.
        image = image_;
    }
    take(std::move(image), std::move(layout));
}

std::vector<DesktopRect> ImageScreen::current_layout() {
    std::lock_guard<std::mutex> lock(mutex_);
    return layout_;
}

std::vector<DesktopRect> ImageScreen::monitors() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (layout_.empty()) return {DesktopRect{0, 0, image_.cols, image_.rows}};
    return layout_;
}

cv::Mat ImageScreen::capture(int left, int top, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width <= 0 || height <= 0) throw std::runtime_error("empty capture rectangle");
    // In long long, because the difference of two ints can overflow. With the origin at -1920, a
    // left of -1900 becomes column 20.
    const long long x = static_cast<long long>(left) - origin_.x;
    const long long y = static_cast<long long>(top) - origin_.y;
    // The limit is the image, not the monitors: gaps between them and any surplus at the right or
    // bottom can be captured.
    if (x < 0 || y < 0 || x > image_.cols - width || y > image_.rows - height)
        throw std::runtime_error("capture rectangle leaves the screen");
    // The region alone would be a view into image_; the clone gives the caller pixels of its own.
    return image_(cv::Rect(static_cast<int>(x), static_cast<int>(y), width, height)).clone();
}

}  // namespace platform
