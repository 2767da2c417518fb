#pragma once
// Tesseract through its C++ API: one engine with the game's language's data
// (English unless told), made once and reused for every read, reading on the
// calling thread only. Reading by script, two: the language's data and
// English's, each alone.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "reading/ocr_engine.h"
#include "reading/tesseract_data.h"

class TesseractOCR : public OcrEngine {
public:
    // Looks for English data in a folder "tesseract" beside the executable
    // ("[INFO] Tesseract found: {path}"), else the system's data. Throws
    // std::runtime_error with the reason when the engine cannot be set up.
    TesseractOCR();
    // data: Tesseract's data names, "+" joined ("rus+eng"). Where
    // one of them is not installed: "[WARNING] Tesseract has no {name} data:
    // install {Debian package}; reading English", and English.
    // by_script, with data "{language}+eng": the language's data alone reads
    // the words of its own script, English the rest.
    explicit TesseractOCR(std::string_view data, bool by_script = false);
    // The engine set up from its data without a word on the console, so it
    // can load on another thread while the program starts; the constructor
    // that takes it prints where the data was found and what was missing,
    // and throws the reason when the load failed.
    using Loaded = tesseract_data::Loaded;
    static Loaded load(std::string_view data = "eng", bool by_script = false);
    explicit TesseractOCR(Loaded loaded);
    ~TesseractOCR() override;
    TesseractOCR(const TesseractOCR&) = delete;
    TesseractOCR& operator=(const TesseractOCR&) = delete;

    // The crop as tesseract_preprocessing::page_image makes it, "--oem 3 --psm 6".
    std::optional<std::string> read_text(const cv::Mat& crop) override;
    // Grey, "--oem 3 --psm 7": the image is one line of text.
    std::optional<std::string> read_line(const cv::Mat& line) override;

    // The data the engine reads with: what was asked for, or "eng".
    const std::string& data() const { return data_; }

private:
    std::optional<std::string> _recognize(const cv::Mat& grey, int page_mode);
    std::string _by_script(const cv::Mat& image, int page_mode);

    std::shared_ptr<tesseract::TessBaseAPI> api_;
    std::shared_ptr<tesseract::TessBaseAPI> english_;
    std::string data_;
    std::mutex mutex_;  // the engine is not thread-safe
};
