#pragma once
// The OCR service built into Windows 10 and 11 (Windows.Media.Ocr). Where the
// Windows Runtime is absent, construction reports it and `initialized` stays
// false; the recognizer then goes on to Tesseract.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

class WindowsOCR {
public:
    WindowsOCR();

    // Red-green-blue image; blocks until recognition is done.
    std::optional<std::string> recognize(const cv::Mat& image);
    // PNG file bytes.
    std::optional<std::string> recognize_async(const std::vector<unsigned char>& image_bytes);

    std::shared_ptr<void> ocr_engine;  // the runtime's OcrEngine, when created
    bool initialized = false;
};
