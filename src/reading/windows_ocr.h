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
    // open: the system's engine for language_tag when empty (tests hand in
    // another). Without an engine for the language it names what to
    // install; the recognizer then says it could not be initialized.
    explicit WindowsOCR(Opener open = {}, std::string language_tag = "en-US");

    // Red-green-blue image; blocks until recognition is done.
    std::optional<std::string> recognize(const cv::Mat& image);
    // PNG file bytes.
    std::optional<std::string> recognize_async(const std::vector<unsigned char>& image_bytes);

    // Doubled (bicubic), in red-green-blue order, the PNG road of
    // recognize_async; unlike recognize() a failure throws, so the
    // recognizer reports it as it does Tesseract's. None when not initialized.
    std::optional<std::string> read_text(const cv::Mat& crop) override;

    // The lines in the engine's order joined by single spaces, trimmed;
    // none when nothing is left.
    static std::optional<std::string> join_lines(const std::vector<std::string>& lines);
    // A red-green-blue (or grey) image as the bytes of a PNG file.
    static std::vector<unsigned char> encode_png(const cv::Mat& image);

    const std::string& language_tag() const { return language_tag_; }

    std::unique_ptr<platform::SystemOcr> ocr_engine;  // the runtime's engine for the language, when created
    bool initialized = false;

private:
    std::string language_tag_;
};
