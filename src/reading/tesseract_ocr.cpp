#include "reading/tesseract_ocr.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <tesseract/baseapi.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/console.h"
#include "base/game_language.h"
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

std::vector<std::string> data_names(std::string_view data) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= data.size();) {
        const std::size_t end = std::min(data.find('+', start), data.size());
        if (end > start) names.emplace_back(data.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

TesseractOCR::Loaded TesseractOCR::load(std::string_view data) {
    Loaded loaded;
    loaded.data_path = packaged_data_path();
    try {
        limit_ocr_threads();
        std::shared_ptr<tesseract::TessBaseAPI> api(new tesseract::TessBaseAPI, [](tesseract::TessBaseAPI* a) {
            a->End();
            delete a;
        });
        const std::string& data_path = loaded.data_path;
        const char* path = data_path.empty() ? nullptr : data_path.c_str();
        if (api->Init(path, "eng", tesseract::OEM_DEFAULT) != 0)
            throw std::runtime_error("cannot load the English data (eng.traineddata) from " +
                                     (data_path.empty() ? std::string("the system's data location") : data_path));
        loaded.data = "eng";
        const std::vector<std::string> names = data_names(data);
        if (!names.empty() && data != "eng") {
            // English is there: its folder is where the others must be. Asking
            // the engine for missing data would fill standard error with its
            // own complaints and still give a half-loaded engine.
            const fs::path folder = utf8_path(api->GetDatapath());
            std::string missing, packages;
            for (const std::string& name : names) {
                std::error_code error;
                if (fs::is_regular_file(folder / (name + ".traineddata"), error)) continue;
                if (!missing.empty()) missing += ", ";
                missing += name;
                if (!packages.empty()) packages += ' ';
                packages += tesseract_package(name);
            }
            if (!missing.empty()) {
                loaded.warnings.push_back("[WARNING] Tesseract has no " + missing + " data: install " + packages +
                                          "; reading English");
            } else if (api->Init(path, std::string(data).c_str(), tesseract::OEM_DEFAULT) == 0) {
                loaded.data = std::string(data);
            } else {
                loaded.warnings.push_back("[WARNING] Tesseract cannot load its " + std::string(data) +
                                          " data; reading English");
                if (api->Init(path, "eng", tesseract::OEM_DEFAULT) != 0)
                    throw std::runtime_error("cannot load the English data (eng.traineddata)");
            }
        }
        const char* version = tesseract::TessBaseAPI::Version();
        if (!version || !*version) throw std::runtime_error("the engine reports no version");
        api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        // Tesseract reads dark text on a light ground. Given the light text of
        // the binarised box it reads a line, finds little and reads the line's
        // negative again, for each language it has. Handed the negative at once,
        // one reading does: half the time, the same text.
        api->SetVariable("tessedit_do_invert", "0");
        loaded.api = std::move(api);
    } catch (const std::exception& e) {
        loaded.error = e.what();
    }
    return loaded;
}

TesseractOCR::TesseractOCR() : TesseractOCR(load("eng")) {}

TesseractOCR::TesseractOCR(std::string_view data) : TesseractOCR(load(data)) {}

TesseractOCR::TesseractOCR(Loaded loaded) {
    if (!loaded.data_path.empty()) console::line("[INFO] Tesseract found: " + loaded.data_path);
    if (!loaded.api) throw std::runtime_error(loaded.error.empty() ? "the engine was not set up" : loaded.error);
    for (const std::string& warning : loaded.warnings) console::line(warning);
    limit_ocr_threads();
    api_ = std::move(loaded.api);
    data_ = std::move(loaded.data);
}

TesseractOCR::~TesseractOCR() = default;

std::optional<std::string> TesseractOCR::read_text(const cv::Mat& crop) {
    cv::Mat enlarged, grey, even, binary;
    cv::resize(crop, enlarged, cv::Size(crop.cols * 2, crop.rows * 2), 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(enlarged, grey, cv::COLOR_BGR2GRAY);
    cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey, even);
    cv::threshold(even, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Dark on light, as the engine reads it (see the constructor).
    cv::bitwise_not(binary, binary);
    // The margin holds the frame and pieces of what lies around the box,
    // now dark like the text, which the engine would read as letters beside
    // the name. The text neither touches the crop's edge nor spans most of it.
    const cv::Mat ink = 255 - binary;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < count; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool at_edge = x == 0 || y == 0 || x + w == binary.cols || y + h == binary.rows;
        if (at_edge || w >= 0.8 * binary.cols || h >= 0.7 * binary.rows) binary.setTo(255, labels == i);
    }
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
