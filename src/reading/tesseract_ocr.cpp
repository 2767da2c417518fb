#include "reading/tesseract_ocr.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>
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

std::shared_ptr<tesseract::TessBaseAPI> new_api() {
    return std::shared_ptr<tesseract::TessBaseAPI>(new tesseract::TessBaseAPI, [](tesseract::TessBaseAPI* a) {
        a->End();
        delete a;
    });
}

// A character of a script other than Latin, or one only such scripts use
// (the kana's "ー"): a word the English data cannot have read.
bool has_own_script(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0x80) continue;
        UScriptCode scripts[16];
        UErrorCode error = U_ZERO_ERROR;
        const int n = uscript_getScriptExtensions(c, scripts, 16, &error);
        for (int k = 0; U_SUCCESS(error) && k < n; ++k)
            if (scripts[k] != USCRIPT_LATIN && scripts[k] != USCRIPT_COMMON && scripts[k] != USCRIPT_INHERITED)
                return true;
    }
    return false;
}

// Hangul's letters on their own (U+3130-318F): no name has one, but the
// Korean data reads a Latin capital's stroke as one.
bool only_jamo(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0x3130 || c > 0x318f) return false;
    }
    return true;
}

// Digits and marks the language's data reads as well as English does, short
// enough not to be a Latin word it took for digits.
bool attachable(const std::string& text) {
    if (text.size() > 5) return false;
    for (const char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

struct Word {
    std::string text;
    cv::Rect box;
    float confidence = 0;
    bool blank_before = false;  // as the engine that read it spaced it
    int source = 0, index = 0;  // which engine, its place in that engine's words
};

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

int shared_width(const cv::Rect& a, const cv::Rect& b) {
    const bool same_line = a.y < b.y + b.height && b.y < a.y + a.height;
    return same_line ? std::max(0, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x)) : 0;
}

bool overlapping(const cv::Rect& a, const cv::Rect& b) {
    const int shared = shared_width(a, b);
    return 2 * shared > std::min(a.width, b.width);
}

// Words in reading order: lines by height, each from the left; a space
// where the engine that read both put one, between the engines' words where
// they do not touch.
std::string joined(std::vector<Word> words) {
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.box.y + a.box.height / 2 < b.box.y + b.box.height / 2; });
    std::vector<std::vector<Word>> lines;
    int line_middle = 0, line_height = 0;
    for (Word& w : words) {
        const int middle = w.box.y + w.box.height / 2;
        if (lines.empty() || middle > line_middle + line_height / 2) {
            lines.emplace_back();
            line_middle = middle;
            line_height = w.box.height;
        }
        line_height = std::max(line_height, w.box.height);
        lines.back().push_back(std::move(w));
    }
    std::string text;
    for (auto& line : lines) {
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.box.x < b.box.x; });
        if (!text.empty()) text += '\n';
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Word& w = line[i];
            if (i > 0) {
                const Word& before = line[i - 1];
                const bool next_read = before.source == w.source && before.index + 1 == w.index;
                const int gap = w.box.x - (before.box.x + before.box.width);
                if (next_read ? w.blank_before : gap * 6 > std::min(w.box.height, before.box.height)) text += ' ';
            }
            text += w.text;
        }
    }
    return text;
}

// The language's words of its own script, as written: the pieces read
// without a blank between them, with the digits and marks among them
// ("13.5인치", "(검은색)"), as one; its other words apart.
void split_by_script(std::vector<Word>& read, std::vector<Word>& own, std::vector<Word>& other) {
    bool in_run = false;  // the last piece read is in own.back()
    for (std::size_t i = 0; i < read.size(); ++i) {
        Word& w = read[i];
        if (only_jamo(w.text)) {
            in_run = false;
            continue;
        }
        const bool script = has_own_script(w.text);
        const bool attached = in_run && !w.blank_before && w.confidence >= 50;
        if (!script && !(attached && attachable(w.text))) {
            // Digits before the script's piece that follows without a blank.
            const bool leads = i + 1 < read.size() && attachable(w.text) && w.confidence >= 50 &&
                               !read[i + 1].blank_before &&
                               has_own_script(read[i + 1].text) && !only_jamo(read[i + 1].text);
            if (leads) {
                own.push_back(std::move(w));
                in_run = true;
            } else {
                other.push_back(std::move(w));
                in_run = false;
            }
            continue;
        }
        if (attached) {
            Word& run = own.back();
            const float before = static_cast<float>(run.text.size()), added = static_cast<float>(w.text.size());
            run.confidence = (run.confidence * before + w.confidence * added) / (before + added);
            run.text += w.text;
            run.box |= w.box;
            run.index = w.index;
        } else {
            own.push_back(std::move(w));
        }
        in_run = true;
    }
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

// An English word as English reads its own: sure, and of the letters,
// digits and marks of item names.
bool trusted(const Word& w) {
    if (w.confidence < 80) return false;
    for (const char c : w.text) {
        const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               std::string_view(".,-()\"'/#&+:%").find(c) != std::string_view::npos;
        if (!name_char) return false;
    }
    return true;
}

}  // namespace

TesseractOCR::Loaded TesseractOCR::load(std::string_view data, bool by_script) {
    Loaded loaded;
    loaded.data_path = packaged_data_path();
    try {
        limit_ocr_threads();
        std::shared_ptr<tesseract::TessBaseAPI> api = new_api();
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
            } else if (by_script && names.size() > 1 && names.back() == "eng" &&
                       api->Init(path, std::string(data.substr(0, data.rfind('+'))).c_str(),
                                 tesseract::OEM_DEFAULT) == 0) {
                auto english = new_api();
                if (english->Init(path, "eng", tesseract::OEM_DEFAULT) != 0)
                    throw std::runtime_error("cannot load the English data (eng.traineddata)");
                english->SetVariable("tessedit_do_invert", "0");
                loaded.english = std::move(english);
                loaded.data = std::string(data);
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

// Given both, Tesseract keeps per word the reading it is surer of, and
// English is often surer of Latin junk for a Hangul word ("BSS" for 골동품)
// than the language's own data of the right one. Here English reads the
// image; the language's data, which takes Latin letters for digits, reads
// again only the stretch of the words English was unsure of, and its words of
// its own script stand there unless English was much surer.
std::string TesseractOCR::_by_script(const cv::Mat& image, int page_mode) {
    const cv::Rect whole(0, 0, image.cols, image.rows);
    std::vector<Word> english = read_in(*english_, image, page_mode, whole, 1);
    // The stretches of words English was unsure of, each between two it was
    // sure of: the language's data takes about twice as long a stretch.
    std::vector<cv::Rect> unsure;
    bool open = false;
    for (const Word& w : english) {
        if (trusted(w)) {
            open = false;
        } else if (open && w.box.y < unsure.back().y + unsure.back().height &&
                   unsure.back().y < w.box.y + w.box.height) {
            unsure.back() |= w.box;
        } else {
            unsure.push_back(w.box);
            open = true;
        }
    }
    if (english.empty()) unsure.push_back(whole);
    if (unsure.empty()) return joined(std::move(english));

    std::vector<Word> read;
    for (cv::Rect rest : unsure) {
        const int pad = std::clamp(rest.height / 3, 4, 16);
        rest = cv::Rect(rest.x - pad, rest.y - pad, rest.width + 2 * pad, rest.height + 2 * pad) & whole;
        const int before = static_cast<int>(read.size());
        for (Word& w : read_in(*api_, image, page_mode, rest, 0)) {
            w.index += before;
            read.push_back(std::move(w));
        }
    }
    std::vector<Word> own, other;
    split_by_script(read, own, other);

    std::vector<Word> words;
    std::vector<int> covered(english.size(), 0);
    for (Word& w : own) {
        float sum = 0;
        int n = 0;
        for (const Word& e : english)
            if (overlapping(w.box, e.box)) sum += e.confidence, ++n;
        if (n > 0 && w.confidence + 10 < sum / n) continue;
        for (std::size_t i = 0; i < english.size(); ++i) covered[i] += shared_width(w.box, english[i].box);
        words.push_back(std::move(w));
    }
    // An English word goes where the script's words take most of it; one
    // that reaches beyond them holds more than junk ("THICC" before 무기).
    std::vector<const Word*> kept;
    for (std::size_t i = 0; i < english.size(); ++i)
        if (2 * covered[i] <= english[i].box.width) kept.push_back(&english[i]);
    // Where English's reading went, or it saw nothing, the other words of the
    // language's data stand ("THICC" where English read the line as one word).
    for (Word& w : other) {
        bool seen = false;
        for (const Word* e : kept) seen = seen || shared_width(w.box, e->box) > 0;
        if (!seen) words.push_back(std::move(w));
    }
    for (const Word* e : kept) words.push_back(*e);
    return joined(std::move(words));
}
