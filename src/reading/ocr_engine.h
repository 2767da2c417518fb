#pragma once
// One OCR engine as the recognizer uses it. Each engine prepares a tooltip
// crop the way it reads best.

#include <optional>
#include <string>

namespace cv {
class Mat;
}

class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    // Reads a blue-green-red crop. The raw text with surrounding whitespace
    // removed, or none when the engine saw nothing. Throws on failure; the
    // recognizer reports it.
    virtual std::optional<std::string> read_text(const cv::Mat& crop) = 0;
};
