/*
 * Reads text from images through the system's OCR engine, which is handed PNG bytes and gives back
 * lines. The constructor obtains the engine or prints what to install; until it succeeds, the
 * reading methods return nothing and leave the engine pointer alone. recognize encodes and goes on
 * to recognize_async, while read_text enlarges the crop and asks the engine itself; both roads end
 * in join_lines. The first two log an exception and return nothing, whereas read_text lets it
 * through to its caller.
 */
#include "reading/windows_ocr.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/console.h"
#include "base/text_normalize.h"

namespace {

// Windows names its OCR features by language and region only: "zh-CN" for
// the tag "zh-Hans-CN".
std::string capability_tag(const std::string& tag) {
    const auto first = tag.find('-');
    const auto second = first == std::string::npos ? std::string::npos : tag.find('-', first + 1);
    // In "zh-Hans-CN" the hyphens stand at 2 and 7, a distance of 5, so the four-letter script
    // between them is dropped. "en-US" has no second hyphen and comes back unchanged.
    if (second == std::string::npos || second - first != 5) return tag;
    return tag.substr(0, first) + tag.substr(second);
}

std::string install_hint(const std::string& tag) {
    return "[INFO] Install: Windows 10 or 11 with the Windows.Media.Ocr runtime and the " + tag +
           " optical character recognition feature (Windows capability Language.OCR~~~" + capability_tag(tag) +
           "~0.0.1.0)";
}

}  // namespace

WindowsOCR::WindowsOCR(Opener open, std::string language_tag) : language_tag_(std::move(language_tag)) {
    try {
        // Opens Windows.Media.Ocr, Windows.Globalization, Windows.Graphics.Imaging
        // and Windows.Storage.Streams and asks for the language's engine;
        // throws where the runtime does not exist.
        ocr_engine = open ? open() : platform::make_system_ocr(language_tag_);
        if (ocr_engine) {
            initialized = true;
            console::line("[INFO] Windows OCR initialized (" + language_tag_ + ")");
        } else {
            // The recognizer's warning follows; this line says what is missing.
            console::line(install_hint(language_tag_));
        }
    } catch (const std::exception& e) {
        // The pointer and the flag must agree, because the reading methods test only the flag
        // before they use the pointer.
        ocr_engine.reset();
        console::line(std::string("[ERROR] Windows OCR not available: ") + e.what());
        console::line(install_hint(language_tag_));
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
        // The space waits until something has been gathered, so empty lines at the start add none.
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    std::string trimmed(strip_whitespace(joined));
    // Whitespace alone counts as no text, so a returned value is not empty.
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> WindowsOCR::recognize(const cv::Mat& image) {
    if (!initialized) return std::nullopt;
    try {
        // Only encoding errors reach the handler below; recognize_async has already caught and
        // logged those of the engine.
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
    if (!initialized) return std::nullopt;
    cv::Mat enlarged, rgb;
    cv::resize(crop, enlarged, cv::Size(crop.cols * 2, crop.rows * 2), 0, 0, cv::INTER_CUBIC);
    // Resizing keeps the channel count, so the crop's own decides here. A grey crop gets three
    // equal channels, and encode_png then swaps red and blue back for the encoder.
    cv::cvtColor(enlarged, rgb, crop.channels() == 3 ? cv::COLOR_BGR2RGB : cv::COLOR_GRAY2RGB);
    return join_lines(ocr_engine->read_lines(encode_png(rgb)));
}
