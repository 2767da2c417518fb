#include "reading/tesseract_ocr.h"

#include <filesystem>
#include <stdexcept>

#include <tesseract/baseapi.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/console.h"
#include "base/paths.h"
#include "base/text_normalize.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Tesseract's neural network runs OpenMP regions with fixed thread counts
// (num_threads clauses): OMP_NUM_THREADS cannot lower them and OMP_THREAD_LIMIT
// is read only when libgomp loads, before main. With no active parallel level
// allowed, every region runs on the calling thread alone and libgomp never
// starts its worker pool, so a read uses one core and leaves nothing spinning.
// OpenCV's own pool is switched off for the same reason (the crops are small).
// The limit is per thread, so it is set again on every reading thread.
void limit_ocr_threads() {
    using SetMaxActiveLevels = void (*)(int);
    if (auto set_levels =
            reinterpret_cast<SetMaxActiveLevels>(platform::find_loaded_function("omp_set_max_active_levels")))
        set_levels(0);
    cv::setNumThreads(0);
}

// The packaged layout keeps English data in a folder "tesseract" beside the
// executable; empty when it is not there.
std::string packaged_data_path() {
    const std::string exe_folder = platform::executable_folder();
    if (exe_folder.empty()) return {};
    std::error_code error;
    const fs::path folder = utf8_path(exe_folder) / "tesseract";
    for (const fs::path& candidate : {folder / "tessdata", folder}) {
        if (fs::is_regular_file(candidate / "eng.traineddata", error)) return path_utf8(candidate);
    }
    return {};
}

}  // namespace

TesseractOCR::Loaded TesseractOCR::load() {
    Loaded loaded;
    loaded.data_path = packaged_data_path();
    try {
        limit_ocr_threads();
        std::shared_ptr<tesseract::TessBaseAPI> api(new tesseract::TessBaseAPI, [](tesseract::TessBaseAPI* a) {
            a->End();
            delete a;
        });
        const std::string& path = loaded.data_path;
        if (api->Init(path.empty() ? nullptr : path.c_str(), "eng", tesseract::OEM_DEFAULT) != 0)
            throw std::runtime_error("cannot load the English data (eng.traineddata) from " +
                                     (path.empty() ? std::string("the system's data location") : path));
        const char* version = tesseract::TessBaseAPI::Version();
        if (!version || !*version) throw std::runtime_error("the engine reports no version");
        api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        loaded.api = std::move(api);
    } catch (const std::exception& e) {
        loaded.error = e.what();
    }
    return loaded;
}

TesseractOCR::TesseractOCR() : TesseractOCR(load()) {}

TesseractOCR::TesseractOCR(Loaded loaded) {
    if (!loaded.data_path.empty()) console::line("[INFO] Tesseract found: " + loaded.data_path);
    if (!loaded.api) throw std::runtime_error(loaded.error.empty() ? "the engine was not set up" : loaded.error);
    limit_ocr_threads();
    api_ = std::move(loaded.api);
}

TesseractOCR::~TesseractOCR() = default;

std::optional<std::string> TesseractOCR::read_text(const cv::Mat& crop) {
    cv::Mat enlarged, grey, even, binary;
    cv::resize(crop, enlarged, cv::Size(crop.cols * 2, crop.rows * 2), 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(enlarged, grey, cv::COLOR_BGR2GRAY);
    cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey, even);
    cv::threshold(even, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return _recognize(binary, tesseract::PSM_SINGLE_BLOCK);
}

std::optional<std::string> TesseractOCR::read_line(const cv::Mat& line) {
    cv::Mat grey;
    if (line.channels() == 3)
        cv::cvtColor(line, grey, cv::COLOR_BGR2GRAY);
    else
        grey = line;
    return _recognize(grey, tesseract::PSM_SINGLE_LINE);
}

std::optional<std::string> TesseractOCR::_recognize(const cv::Mat& grey, int page_mode) {
    const cv::Mat image = grey.isContinuous() ? grey : grey.clone();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit_ocr_threads();
        api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(page_mode));
        api_->SetImage(image.data, image.cols, image.rows, 1, static_cast<int>(image.step));
        std::unique_ptr<char[]> utf8(api_->GetUTF8Text());
        api_->Clear();
        api_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        if (!utf8) throw std::runtime_error("recognition failed");
        text = utf8.get();
    }
    text = std::string(strip_whitespace(text));
    if (text.empty()) return std::nullopt;
    return text;
}
