#include "windows_ocr.h"

#include <exception>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "console.h"

namespace {

// Opens Windows.Media.Ocr, Windows.Globalization, Windows.Graphics.Imaging and
// Windows.Storage.Streams. A Windows build provides them; here they do not exist.
void open_runtime_namespaces() {
    throw std::runtime_error("the Windows Runtime (Windows.Media.Ocr) does not exist on this system");
}

}  // namespace

WindowsOCR::WindowsOCR() {
    try {
        open_runtime_namespaces();
        // Reached only with the runtime present: the en-US engine.
        if (ocr_engine) {
            initialized = true;
            console::line("[INFO] Windows OCR initialized (en-US)");
        } else {
            console::line("[WARNING] Windows OCR could not be initialized");
        }
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Windows OCR not available: ") + e.what());
        console::line(
            "[INFO] Install: Windows 10 or 11 with the Windows.Media.Ocr runtime and the English (en-US) "
            "optical character recognition feature (Windows capability Language.OCR~~~en-US~0.0.1.0)");
        initialized = false;
    }
}

std::optional<std::string> WindowsOCR::recognize(const cv::Mat& image) {
    if (!initialized) return std::nullopt;
    try {
        // The encoder takes blue-green-red; the file then holds the true colours.
        cv::Mat bgr;
        if (image.channels() == 3) cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
        else bgr = image;
        std::vector<unsigned char> png;
        if (!cv::imencode(".png", bgr, png)) throw std::runtime_error("PNG encoding failed");
        return recognize_async(png);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] OCR: ") + e.what());
        return std::nullopt;
    }
}

std::optional<std::string> WindowsOCR::recognize_async(const std::vector<unsigned char>&) {
    // Without the runtime there is never an engine to run.
    return std::nullopt;
}
