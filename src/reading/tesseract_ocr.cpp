#include "reading/tesseract_ocr.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <opencv2/core.hpp>

#include "base/console.h"
#include "base/text_normalize.h"
#include "platform/platform.h"
#include "reading/script_merge.h"
#include "reading/tesseract_preprocessing.h"

using script_merge::Word;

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

std::vector<Word> words_of(tesseract::TessBaseAPI& api, int source) {
    std::vector<Word> words;
    if (api.Recognize(nullptr) != 0) throw std::runtime_error("recognition failed");
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return words;
    do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !text[0] || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        const bool line_start = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        words.push_back({text.get(), cv::Rect(left, top, right - left, bottom - top),
                         it->Confidence(tesseract::RIL_WORD), line_start || it->BlanksBeforeWord() > 0, source,
                         static_cast<int>(words.size())});
    } while (it->Next(tesseract::RIL_WORD));
    // The network's box of a line's word may reach to the line's end, over
    // the words after it.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        cv::Rect& box = words[i].box;
        const cv::Rect& next = words[i + 1].box;
        const bool same_line = box.y < next.y + next.height && next.y < box.y + box.height;
        if (same_line && next.x > box.x && box.x + box.width > next.x) box.width = next.x - box.x;
    }
    return words;
}

// Read with the engine's page mode, the image set, within the rectangle.
std::vector<Word> read_in(tesseract::TessBaseAPI& api, const cv::Mat& image, int page_mode, const cv::Rect& area,
                          int source) {
    api.SetPageSegMode(static_cast<tesseract::PageSegMode>(page_mode));
    api.SetImage(image.data, image.cols, image.rows, 1, static_cast<int>(image.step));
    api.SetRectangle(area.x, area.y, area.width, area.height);
    std::vector<Word> words;
    try {
        words = words_of(api, source);
    } catch (...) {
        api.Clear();
        throw;
    }
    api.Clear();
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return words;
}

}  // namespace

TesseractOCR::Loaded TesseractOCR::load(std::string_view data, bool by_script) {
    // The limit is per thread: the loading thread's own as well.
    limit_ocr_threads();
    return tesseract_data::load(data, by_script);
}

TesseractOCR::TesseractOCR() : TesseractOCR(load("eng")) {}

TesseractOCR::TesseractOCR(std::string_view data, bool by_script) : TesseractOCR(load(data, by_script)) {}

TesseractOCR::TesseractOCR(Loaded loaded) {
    if (!loaded.data_path.empty()) console::line("[INFO] Tesseract found: " + loaded.data_path);
    if (!loaded.api) throw std::runtime_error(loaded.error.empty() ? "the engine was not set up" : loaded.error);
    for (const std::string& warning : loaded.warnings) console::line(warning);
    limit_ocr_threads();
    api_ = std::move(loaded.api);
    english_ = std::move(loaded.english);
    data_ = std::move(loaded.data);
}

TesseractOCR::~TesseractOCR() = default;

std::optional<std::string> TesseractOCR::read_text(const cv::Mat& crop) {
    return _recognize(tesseract_preprocessing::page_image(crop), tesseract::PSM_SINGLE_BLOCK);
}

std::optional<std::string> TesseractOCR::read_line(const cv::Mat& line) {
    return _recognize(tesseract_preprocessing::line_image(line), tesseract::PSM_SINGLE_LINE);
}

std::optional<std::string> TesseractOCR::_recognize(const cv::Mat& grey, int page_mode) {
    const cv::Mat image = grey.isContinuous() ? grey : grey.clone();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit_ocr_threads();
        if (english_) {
            text = _by_script(image, page_mode);
        } else {
            api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(page_mode));
            api_->SetImage(image.data, image.cols, image.rows, 1, static_cast<int>(image.step));
            std::unique_ptr<char[]> utf8(api_->GetUTF8Text());
            api_->Clear();
            api_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
            if (!utf8) throw std::runtime_error("recognition failed");
            text = utf8.get();
        }
    }
    text = std::string(strip_whitespace(text));
    if (text.empty()) return std::nullopt;
    return text;
}

// English reads the image; the language's data, which takes Latin letters
// for digits, reads again only the stretches of the words English was
// unsure of (script_merge).
std::string TesseractOCR::_by_script(const cv::Mat& image, int page_mode) {
    const cv::Rect whole(0, 0, image.cols, image.rows);
    std::vector<Word> english = read_in(*english_, image, page_mode, whole, 1);
    const std::vector<cv::Rect> unsure = script_merge::unsure_stretches(english, image.size());
    if (unsure.empty()) return script_merge::joined(std::move(english));
    std::vector<Word> read;
    for (const cv::Rect& rest : unsure) {
        const int before = static_cast<int>(read.size());
        for (Word& w : read_in(*api_, image, page_mode, rest, 0)) {
            w.index += before;
            read.push_back(std::move(w));
        }
    }
    return script_merge::merged(std::move(english), std::move(read));
}
