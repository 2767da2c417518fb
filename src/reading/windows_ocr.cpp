#include "reading/windows_ocr.h"

#include <exception>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/console.h"
#include "base/text_normalize.h"

WindowsOCR::WindowsOCR(Opener open) {
    try {
        // Opens Windows.Media.Ocr, Windows.Globalization, Windows.Graphics.Imaging
        // and Windows.Storage.Streams and asks for the en-US engine; throws
        // where the runtime does not exist.
        ocr_engine = open();
        if (ocr_engine) {
            initialized = true;
            console::line("[INFO] Windows OCR initialized (en-US)");
        } else {
            console::line("[WARNING] Windows OCR could not be initialized");
        }
    } catch (const std::exception& e) {
        ocr_engine.reset();
        console::line(std::string("[ERROR] Windows OCR not available: ") + e.what());
        console::line(
            "[INFO] Install: Windows 10 or 11 with the Windows.Media.Ocr runtime and the English (en-US) "
            "optical character recognition feature (Windows capability Language.OCR~~~en-US~0.0.1.0)");
        initialized = false;
    }
}

std::vector<unsigned char> WindowsOCR::encode_png(const cv::Mat& image) {
    // The encoder takes blue-green-red; the file then holds the true colours.
    cv::Mat bgr;
    if (image.channels() == 3)
        cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
    else
        bgr = image;
    std::vector<unsigned char> png;
    if (!cv::imencode(".png", bgr, png)) throw std::runtime_error("PNG encoding failed");
    return png;
}

std::optional<std::string> WindowsOCR::join_lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    std::string trimmed(strip_whitespace(joined));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> WindowsOCR::recognize(const cv::Mat& image) {
    if (!initialized) return std::nullopt;
    try {
        return recognize_async(encode_png(image));
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] OCR: ") + e.what());
        return std::nullopt;
    }
}

std::optional<std::string> WindowsOCR::recognize_async(const std::vector<unsigned char>& image_bytes) {
    if (!initialized) return std::nullopt;
    try {
        return join_lines(ocr_engine->read_lines(image_bytes));
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] OCR Recognition: ") + e.what());
        return std::nullopt;
    }
}

std::optional<std::string> WindowsOCR::read_text(const cv::Mat& crop) {
    cv::Mat enlarged, rgb;
    cv::resize(crop, enlarged, cv::Size(crop.cols * 2, crop.rows * 2), 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(enlarged, rgb, cv::COLOR_BGR2RGB);
    return recognize(rgb);
}
