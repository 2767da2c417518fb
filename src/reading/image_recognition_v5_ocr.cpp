#include "reading/image_recognition_v5_ocr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include <unicode/uchar.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/config.h"
#include "base/console.h"
#include "base/text_normalize.h"
#include "reading/scan_area.h"
#include "reading/tesseract_ocr.h"

namespace fs = std::filesystem;

namespace {

std::string format_scale(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", scale);
    return text;
}

bool is_letter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool is_digit(UChar32 c) { return u_getNumericValue(c) != U_NO_NUMERIC_VALUE; }
bool is_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

void write_trace(const char* where, const std::exception& e) {
    console::error(std::string("Traceback: ") + where + ": " + typeid(e).name() + ": " + e.what());
}

}  // namespace

OcrEngines OcrEngines::system() {
    OcrEngines engines;
    engines.windows = [] { return std::make_unique<WindowsOCR>(); };
    engines.tesseract = []() -> std::unique_ptr<OcrEngine> { return std::make_unique<TesseractOCR>(); };
    return engines;
}

ItemRecognizerV5::ItemRecognizerV5(platform::Screen& screen, std::function<bool(const std::string&)> names_item,
                                   OcrEngines engines)
    : debug_mode(config::DEBUG_MODE),
      debug_folder(config::DEBUG_FOLDER),
      screen_(screen),
      names_item_(std::move(names_item)) {
    if (debug_mode && !fs::exists(debug_folder)) {
        std::error_code error;
        fs::create_directories(debug_folder, error);
        if (error) {
            // Every save would fail; say so once and save nothing.
            console::line("[ERROR] Creating debug folder: " + error.message());
            debug_mode = false;
        } else {
            console::line("[DEBUG] Debug folder created: " + debug_folder + "/");
        }
    }
    detect_screen_resolution();
    _select_ocr_engine(engines);
}

ItemRecognizerV5::~ItemRecognizerV5() = default;

void ItemRecognizerV5::detect_screen_resolution() {
    std::optional<platform::ScreenSize> size;
    try {
        size = screen_.primary_size();
    } catch (const std::exception&) {
        size.reset();
    }
    if (!size || size->width <= 0 || size->height <= 0) {
        // The whole screen as captured. The backends already fall back to the
        // root window's size, so this is the last resort.
        try {
            const cv::Mat whole = screen_.capture(0, 0, screen_width.load(), screen_height.load());
            size = platform::ScreenSize{whole.cols, whole.rows};
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Screen Resolution: ") + e.what());
            return;
        }
    }
    const double scale = std::min(size->width / 1920.0, size->height / 1080.0);
    screen_width.store(size->width);
    screen_height.store(size->height);
    game_scale.store(scale);
    console::line("[INFO] Screen Resolution: " + std::to_string(size->width) + "x" + std::to_string(size->height));
    console::line("[INFO] Game Scale: " + format_scale(scale) + "x");
}

std::optional<cv::Mat> ItemRecognizerV5::capture_screen_region(int x, int y, int width, int height) {
    try {
        // 64-bit sums: a far-off pointer must not wrap around into the screen.
        const long long left = std::max(0, x);
        const long long top = std::max(0, y);
        const long long right = std::min<long long>(screen_width.load(), static_cast<long long>(x) + width);
        const long long bottom = std::min<long long>(screen_height.load(), static_cast<long long>(y) + height);
        if (right <= left || bottom <= top)
            throw std::runtime_error("region (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                     std::to_string(width) + "x" + std::to_string(height) +
                                     ") lies outside the screen");
        cv::Mat image = screen_.capture(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                        static_cast<int>(bottom - top));
        if (image.empty() || image.type() != CV_8UC3)
            throw std::runtime_error("capture returned no blue-green-red image");
        return image;
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Screenshot: ") + e.what());
        return std::nullopt;
    }
}

std::string ItemRecognizerV5::debug_file_name(const std::string& folder, int counter, const std::tm& local_time,
                                              const std::string& label) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", counter);
    char time[16];
    std::strftime(time, sizeof time, "%H%M%S", &local_time);
    return folder + "/scan_" + number + "_" + time + "_" + label + ".png";
}

void ItemRecognizerV5::save_debug_screenshot(const cv::Mat& image, const std::string& label) {
    if (!debug_mode) return;
    ++debug_counter;
    try {
        const std::time_t now = std::time(nullptr);
        const std::tm local = platform::local_time(now);
        const std::string path = debug_file_name(debug_folder, debug_counter, local, label);
        // The PNG encoder takes blue-green-red and stores red-green-blue, so the
        // file shows the true colours.
        if (!cv::imwrite(path, image)) throw std::runtime_error("cannot write " + path);
        console::line("[DEBUG] Saved: " + path);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Saving debug screenshot: ") + e.what());
    }
}

void ItemRecognizerV5::_select_ocr_engine(OcrEngines& engines) {
    use_windows_ocr = false;
    use_tesseract = false;
    ocr_engine = nullptr;
    engine_.reset();
    if (engines.windows) {
        try {
            std::unique_ptr<WindowsOCR> windows = engines.windows();
            if (windows && windows->initialized) {
                ocr_engine = windows.get();
                engine_ = std::move(windows);
                use_windows_ocr = true;
                ocr_available = true;
                console::line("[INFO] Windows OCR loaded");
            } else {
                console::line("[WARNING] Windows OCR could not be initialized");
            }
        } catch (const std::exception& e) {
            console::line(std::string("[INFO] Windows OCR not available: ") + e.what());
        }
    }
    if (!use_windows_ocr) _setup_tesseract(engines);
}

void ItemRecognizerV5::_setup_tesseract(OcrEngines& engines) {
    try {
        if (!engines.tesseract) throw std::runtime_error("no Tesseract engine in this build");
        engine_ = engines.tesseract();
        if (!engine_) throw std::runtime_error("no engine was made");
        use_tesseract = true;
        ocr_available = true;
        console::line("[INFO] Tesseract OCR is being used");
    } catch (const std::exception& e) {
        console::line(std::string("[WARNING] Tesseract OCR not available: ") + e.what());
        engine_.reset();
        use_tesseract = false;
        ocr_available = false;
    }
}

std::optional<std::string> ItemRecognizerV5::extract_tooltip_text_ocr(const cv::Mat& image) {
    if (!ocr_available || !engine_) return std::nullopt;
    try {
        std::optional<std::string> text = engine_->read_text(image);
        if (!text) return std::nullopt;
        std::string trimmed(strip_whitespace(*text));
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    } catch (const std::exception& e) {
        console::line(std::string(use_tesseract ? "[ERROR] Tesseract OCR: " : "[ERROR] Windows OCR: ") + e.what());
        write_trace("extract_tooltip_text_ocr", e);
        return std::nullopt;
    }
}

std::optional<cv::Mat> ItemRecognizerV5::find_black_tooltip_box(const cv::Mat& image) {
    try {
        cv::Mat grey, dark;
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, dark, 40, 255, cv::THRESH_BINARY_INV);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        if (contours.empty()) return std::nullopt;

        const double centre_x = image.cols / 2.0;
        const double centre_y = image.rows / 2.0;
        std::optional<cv::Rect> best;
        long long best_area = 0;
        for (const auto& contour : contours) {
            const cv::Rect r = cv::boundingRect(contour);
            const long long area = static_cast<long long>(r.width) * r.height;
            const double aspect = r.height > 0 ? static_cast<double>(r.width) / r.height : 0.0;
            const double distance = std::hypot(r.x + r.width / 2.0 - centre_x, r.y + r.height / 2.0 - centre_y);
            if (r.width >= 100 && r.width <= 600 && r.height >= 15 && r.height <= 70 && aspect >= 2.0 &&
                distance <= 80 && area > best_area) {
                best = r;
                best_area = area;
            }
        }
        if (!best) return std::nullopt;

        const int left = std::max(0, best->x - 5);
        const int top = std::max(0, best->y - 5);
        const int width = std::min(image.cols - left, best->width + 10);
        const int height = std::min(image.rows - top, best->height + 10);
        cv::Mat crop = image(cv::Rect(left, top, width, height)).clone();
        console::line("[DEBUG] Black tooltip box found: " + std::to_string(width) + "x" + std::to_string(height) +
                      "px at (" + std::to_string(left) + "," + std::to_string(top) + ")");
        return crop;
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        return std::nullopt;
    }
}

bool ItemRecognizerV5::is_valid_item_name(const std::string& text) {
    const std::u32string chars = to_code_points(text);
    const double length = static_cast<double>(chars.size());
    if (chars.size() < 4) return false;
    if (chars.size() > 80) return false;

    std::size_t name_chars = 0;
    std::size_t letters = 0;
    for (const char32_t ch : chars) {
        const auto c = static_cast<UChar32>(ch);
        const bool letter = is_letter(c);
        letters += letter;
        name_chars += letter || is_digit(c) || is_space(c) || c == '-' || c == '(' || c == ')';
    }
    if (name_chars / length < 0.8) return false;
    if (letters / length < 0.6) return false;

    std::size_t words = 0;
    std::size_t long_words = 0;
    std::size_t short_tokens = 0;
    for (const std::string_view token : split_words(text)) {
        const std::size_t size = to_code_points(token).size();
        words += size >= 2;
        long_words += size >= 4;
        short_tokens += size <= 2;
    }
    if (words == 0) return false;
    if (long_words == 0) return false;
    if (short_tokens > words) return false;

    auto edge = [](char32_t c) {
        return c == '_' || c == '-' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '|' || c == '\\' || c == '/' || c == ' ';
    };
    std::size_t first = 0;
    std::size_t last = chars.size();
    while (first < last && edge(chars[first])) ++first;
    while (last > first && edge(chars[last - 1])) --last;
    return last - first >= 4;
}

std::optional<std::string> ItemRecognizerV5::recognize_item_at_position(int x, int y) {
    const double scale = game_scale.load();
    const int width = scan_area::width_at(scale);
    const int height = scan_area::height_at(scale);
    const int base_left = x + scan_area::OFFSET_X - width / 2;
    const int base_top = y + scan_area::OFFSET_Y - height / 2;
    static constexpr int kShifts[5][2] = {{0, 0}, {30, 0}, {-30, 0}, {0, 15}, {0, -15}};

    for (int n = 0; n < 5; ++n) {
        const auto capture = capture_screen_region(base_left + kShifts[n][0], base_top + kShifts[n][1], width, height);
        if (!capture) continue;
        save_debug_screenshot(*capture, "attempt_" + std::to_string(n) + "_raw");

        const auto box = find_black_tooltip_box(*capture);
        if (!box) {
            if (n == 0) console::line("[DEBUG] No black box found - retrying with different position...");
            continue;
        }
        save_debug_screenshot(*box, "attempt_" + std::to_string(n) + "_box");

        const auto raw = extract_tooltip_text_ocr(*box);
        if (!raw || raw->empty()) continue;

        const std::string text = clean_ocr_text(*raw);
        const std::string attempt = std::to_string(n + 1);
        // Many real names ("12/70 lead slug") fail the heuristic; the price
        // store knows them.
        if (is_valid_item_name(text) || (names_item_ && !text.empty() && names_item_(text))) {
            console::line("[DEBUG] Valid item recognized: '" + text + "' (attempt " + attempt + ")");
            return text;
        }
        console::line("[DEBUG] Invalid text detected: '" + text + "' (attempt " + attempt + ") - retrying...");
    }
    console::line("[DEBUG] Could not recognize valid item name after all attempts");
    return std::nullopt;
}
