#pragma once
// The OCR service built into Windows 10 and 11 (Windows.Media.Ocr). Where the
// Windows Runtime is absent, construction reports it and `initialized` stays
// false; the recognizer then goes on to Tesseract.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reading/ocr_engine.h"

class WindowsOCR : public OcrEngine {
public:
    using Opener = std::function<std::unique_ptr<platform::SystemOcr>()>;
    // open: the system's engine (tests hand in another).
    explicit WindowsOCR(Opener open = platform::make_system_ocr);

    // Red-green-blue image; blocks until recognition is done.
    std::optional<std::string> recognize(const cv::Mat& image);
    // PNG file bytes.
    std::optional<std::string> recognize_async(const std::vector<unsigned char>& image_bytes);

    // Doubled (bicubic), in red-green-blue order, through recognize().
    std::optional<std::string> read_text(const cv::Mat& crop) override;

    // The lines in the engine's order joined by single spaces, trimmed;
    // none when nothing is left.
    static std::optional<std::string> join_lines(const std::vector<std::string>& lines);
    // A red-green-blue (or grey) image as the bytes of a PNG file.
    static std::vector<unsigned char> encode_png(const cv::Mat& image);

    std::unique_ptr<platform::SystemOcr> ocr_engine;  // the runtime's en-US engine, when created
    bool initialized = false;
};
