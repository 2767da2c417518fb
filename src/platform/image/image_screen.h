#pragma once
// A "screen" that is an image: the tool reads screenshots through it, and
// tests show the recognizer exactly the pixels they drew. The image is the
// whole virtual desktop: one monitor of its size, or the monitors of a
// layout, its top-left pixel at their top-left corner.

#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/platform.h"

namespace platform {

class ImageScreen : public Screen {
public:
    // Reads the file as 8-bit blue-green-red; throws std::runtime_error when
    // it cannot be read as an image, or is smaller than the layout's desktop.
    explicit ImageScreen(const std::string& path, std::vector<DesktopRect> layout = {});
    // Takes a copy of an 8-bit image with 1, 3 or 4 channels.
    explicit ImageScreen(const cv::Mat& image, std::vector<DesktopRect> layout = {});

    // Shows another image from now on (the screen changes, as a real one
    // does), in the same layout.
    void load(const std::string& path);
    void set_image(const cv::Mat& image);
    // The monitors from now on, the primary first; empty: one monitor, the
    // whole image. Throws std::runtime_error when the image does not cover them.
    void set_layout(std::vector<DesktopRect> layout);

    std::vector<DesktopRect> monitors() override;
    cv::Mat capture(int left, int top, int width, int height) override;

private:
    void take(cv::Mat bgr, std::vector<DesktopRect> layout);
    std::vector<DesktopRect> current_layout();

    std::mutex mutex_;
    cv::Mat image_;  // CV_8UC3, blue-green-red
    std::vector<DesktopRect> layout_;
    cv::Point origin_;  // the image's top-left pixel on the desktop
};

}  // namespace platform
