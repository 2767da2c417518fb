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
    // Reads one line of dark text on a light ground, already trimmed to the
    // text (the recognizer's second try at a box). Same results and failures
    // as read_text; by default the same road.
    virtual std::optional<std::string> read_line(const cv::Mat& line) { return read_text(line); }
};
