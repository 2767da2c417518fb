#pragma once
// A "screen" that is an image: the tool reads screenshots through it, and
// tests show the recognizer exactly the pixels they drew.

#include <mutex>
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/platform.h"

namespace platform {

class ImageScreen : public Screen {
public:
    // Reads the file as 8-bit blue-green-red; throws std::runtime_error when
    // it cannot be read as an image.
    explicit ImageScreen(const std::string& path);
    // Takes a copy of an 8-bit image with 1, 3 or 4 channels.
    explicit ImageScreen(const cv::Mat& image);

    // Shows another image from now on (the screen changes, as a real one does).
    void load(const std::string& path);
    void set_image(const cv::Mat& image);

    std::optional<ScreenSize> primary_size() override;
    cv::Mat capture(int left, int top, int width, int height) override;

private:
    std::mutex mutex_;
    cv::Mat image_;  // CV_8UC3, blue-green-red
};

}  // namespace platform
