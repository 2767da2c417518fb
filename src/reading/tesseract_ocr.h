#pragma once
// Tesseract through its C++ API: one engine with English data, made once and
// reused for every read, reading on the calling thread only.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "reading/ocr_engine.h"

namespace tesseract {
class TessBaseAPI;
}

class TesseractOCR : public OcrEngine {
public:
    // Looks for English data in a folder "tesseract" beside the executable
    // ("[INFO] Tesseract found: {path}"), else the system's data. Throws
    // std::runtime_error with the reason when the engine cannot be set up.
    TesseractOCR();
    // The engine set up from its data without a word on the console, so it
    // can load on another thread while the program starts; the constructor
    // that takes it says where the data was found, and throws the reason
    // when the load failed.
    struct Loaded {
        std::string data_path;
        std::shared_ptr<tesseract::TessBaseAPI> api;
        std::string error;
    };
    static Loaded load();
    explicit TesseractOCR(Loaded loaded);
    ~TesseractOCR() override;
    TesseractOCR(const TesseractOCR&) = delete;
    TesseractOCR& operator=(const TesseractOCR&) = delete;

    // Doubled (bicubic), grey, CLAHE 2.0 on 8x8 tiles, Otsu; "--oem 3 --psm 6".
    std::optional<std::string> read_text(const cv::Mat& crop) override;
    // Grey, "--oem 3 --psm 7": the image is one line of text.
    std::optional<std::string> read_line(const cv::Mat& line) override;

private:
    std::optional<std::string> _recognize(const cv::Mat& grey, int page_mode);

    std::shared_ptr<tesseract::TessBaseAPI> api_;
    std::mutex mutex_;  // the engine is not thread-safe
};
