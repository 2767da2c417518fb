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

std::optional<ItemRecognizerV5::DarkBox> ItemRecognizerV5::_find_dark_box(const cv::Mat& image, bool narrow) const {
    const double s = game_scale.load();
    cv::Mat grey, dark;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, dark, 40, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty()) return std::nullopt;

    const double min_width = (narrow ? 40 : 100) * s;
    const double centre_x = image.cols / 2.0;
    const double centre_y = image.rows / 2.0;
    std::optional<cv::Rect> best;
    long long best_area = 0;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        const long long area = static_cast<long long>(r.width) * r.height;
        const double aspect = r.height > 0 ? static_cast<double>(r.width) / r.height : 0.0;
        const double distance = std::hypot(r.x + r.width / 2.0 - centre_x, r.y + r.height / 2.0 - centre_y);
        const bool wide_enough = narrow ? r.width < 100 * s : r.width <= 600 * s;
        if (r.width >= min_width && wide_enough && r.height >= 15 * s && r.height <= 70 * s &&
            aspect >= (narrow ? 1.5 : 2.0) && distance <= 80 * s && area > best_area) {
            // Pieces of cells come in these sizes too; a short name's box
            // must show that it is the tooltip.
            if (narrow && !is_tooltip_box(image, r, s)) continue;
            best = r;
            best_area = area;
        }
    }
    if (!best) return std::nullopt;

    const int margin = static_cast<int>(5 * s);
    const int left = std::max(0, best->x - margin);
    const int top = std::max(0, best->y - margin);
    const int width = std::min(image.cols - left, best->width + 2 * margin);
    const int height = std::min(image.rows - top, best->height + 2 * margin);
    return DarkBox{*best, cv::Rect(left, top, width, height)};
}

bool ItemRecognizerV5::is_tooltip_box(const cv::Mat& image, const cv::Rect& box, double scale) {
    const cv::Rect all(0, 0, image.cols, image.rows);
    if (image.empty() || image.type() != CV_8UC3 || (box & all) != box || box.width < 3 || box.height < 3) return false;
    const int line = std::max(1, static_cast<int>(std::lround(scale)));
    const int far = 2 + static_cast<int>(6 * scale);
    // Only the box and what lies around it.
    const cv::Rect near_box = cv::Rect(box.x - far, box.y - far, box.width + 2 * far, box.height + 2 * far) & all;
    const cv::Mat part = image(near_box);
    cv::Mat grey;
    cv::cvtColor(part, grey, cv::COLOR_BGR2GRAY);
    const int t = kFrameTolerance;
    cv::Mat frame;
    cv::inRange(part, cv::Scalar(90 - t, 89 - t, 82 - t), cv::Scalar(90 + t, 89 + t, 82 + t), frame);
    const cv::Mat dark = grey <= 40;

    // The strip beside one side of the box from `from` to `to` pixels out,
    // inside the image; empty when that side lies on the image's edge.
    auto strip = [&](int side, int from, int to) {
        cv::Rect r;
        switch (side) {
            case 0: r = {box.x, box.y - to, box.width, to - from + 1}; break;  // above
            case 1: r = {box.x, box.y + box.height - 1 + from, box.width, to - from + 1}; break;  // below
            case 2: r = {box.x - to, box.y, to - from + 1, box.height}; break;  // left
            default: r = {box.x + box.width - 1 + from, box.y, to - from + 1, box.height}; break;  // right
        }
        return (r & all) - near_box.tl();
    };
    // On every side: the frame's line right at the edge, or, for a box
    // without one, no dark area close by (a cell's dark inside has its
    // neighbours' around it, a piece of a box the rest). A box on the
    // image's edge may go on beyond it.
    bool framed = true, apart = true;
    for (int side = 0; side < 4; ++side) {
        const cv::Rect at = strip(side, 1, line);
        if (at.area() == 0) return false;
        framed = framed && cv::countNonZero(frame(at)) >= 0.7 * at.area();
        const cv::Rect near = strip(side, 2, far);
        apart = apart && near.area() > 0 && cv::countNonZero(dark(near)) <= 0.4 * near.area();
    }
    return framed || apart;
}

std::optional<cv::Mat> ItemRecognizerV5::find_black_tooltip_box(const cv::Mat& image) {
    try {
        const auto found = _find_dark_box(image, false);
        if (!found) return std::nullopt;
        const cv::Rect& c = found->crop;
        console::line("[DEBUG] Black tooltip box found: " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                      "px at (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")");
        return image(c).clone();
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        return std::nullopt;
    }
}

std::optional<ItemRecognizerV5::FramedBox> ItemRecognizerV5::find_framed_tooltip_box(const cv::Mat& image,
                                                                                     double scale) {
    if (image.empty() || image.type() != CV_8UC3) return std::nullopt;
    const int t = kFrameTolerance;
    cv::Mat frame;
    cv::inRange(image, cv::Scalar(90 - t, 89 - t, 82 - t), cv::Scalar(90 + t, 89 + t, 82 + t), frame);
    std::vector<std::vector<cv::Point>> contours;
    // Every contour: where an icon of the frame's grey touches the frame
    // from outside, the hole's contour still traces the frame alone.
    cv::findContours(frame, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);

    const cv::Rect all(0, 0, image.cols, image.rows);
    auto covered = [&](const cv::Rect& line) {
        return line.area() > 0 && (line & all) == line && cv::countNonZero(frame(line)) >= 0.9 * line.area();
    };
    auto edges_covered = [&](const cv::Rect& r) {
        return covered({r.x, r.y, r.width, 1}) && covered({r.x, r.y + r.height - 1, r.width, 1}) &&
               covered({r.x, r.y, 1, r.height}) && covered({r.x + r.width - 1, r.y, 1, r.height});
    };
    std::optional<FramedBox> best;
    long long best_area = 0;
    for (const auto& contour : contours) {
        cv::Rect r = cv::boundingRect(contour);
        if (!edges_covered(r)) continue;
        // A thicker frame gives a contour along its inner edge too: find
        // its outer edge, then how thick it is.
        for (int k = 0; k < 3 && edges_covered(r - cv::Point(1, 1) + cv::Size(2, 2)); ++k)
            r = r - cv::Point(1, 1) + cv::Size(2, 2);
        const long long area = static_cast<long long>(r.width) * r.height;
        if (r.width < 40 * scale || r.width > 600 * scale || r.height < 15 * scale || r.height > 70 * scale ||
            r.width < 1.5 * r.height || area <= best_area)
            continue;
        // The frame is a line, not the edge of a filled area of its grey or
        // of a ground of that grey around a dark box.
        int thick = 1;
        while (thick < r.height / 4 && covered({r.x, r.y + thick, r.width, 1})) ++thick;
        if (thick > std::max(2, static_cast<int>(std::lround(scale)) + 1)) continue;
        const cv::Rect beyond[] = {
            cv::Rect(r.x, r.y - 1, r.width, 1) & all, cv::Rect(r.x, r.y + r.height, r.width, 1) & all,
            cv::Rect(r.x - 1, r.y, 1, r.height) & all, cv::Rect(r.x + r.width, r.y, 1, r.height) & all};
        int outside = 0, outside_frame = 0;
        for (const cv::Rect& b : beyond) {
            outside += b.area();
            if (b.area() > 0) outside_frame += cv::countNonZero(frame(b));
        }
        if (outside > 0 && outside_frame > 0.5 * outside) continue;
        const cv::Rect inside(r.x + thick, r.y + thick, r.width - 2 * thick, r.height - 2 * thick);
        if (inside.width < 4 || inside.height < 4) continue;
        const cv::Mat in = grey(inside);
        cv::Mat dark_pixels, light_pixels;
        cv::threshold(in, dark_pixels, 60, 255, cv::THRESH_BINARY_INV);
        cv::threshold(in, light_pixels, 140, 255, cv::THRESH_BINARY);
        const double n = static_cast<double>(inside.area());
        if (cv::countNonZero(dark_pixels) < 0.5 * n || cv::countNonZero(light_pixels) < 0.01 * n) continue;
        best = FramedBox{r, inside};
        best_area = area;
    }
    return best;
}

int ItemRecognizerV5::frame_runs_off(const cv::Mat& image, double scale) {
    if (image.empty() || image.type() != CV_8UC3) return 0;
    const int t = kFrameTolerance;
    cv::Mat frame;
    cv::inRange(image, cv::Scalar(90 - t, 89 - t, 82 - t), cv::Scalar(90 + t, 89 + t, 82 + t), frame);
    const int run = std::max(8, static_cast<int>(40 * scale));
    if (image.cols < run) return 0;
    for (int r = 0; r < frame.rows; ++r) {
        if (cv::countNonZero(frame.row(r).colRange(0, run)) == run) return -1;
        if (cv::countNonZero(frame.row(r).colRange(frame.cols - run, frame.cols)) == run) return 1;
    }
    return 0;
}

std::vector<cv::Mat> ItemRecognizerV5::text_line_images(const cv::Mat& box, double scale) {
    std::vector<cv::Mat> lines;
    if (box.empty() || box.rows < 6 || box.cols < 6) return lines;
    cv::Mat grey;
    if (box.channels() == 3)
        cv::cvtColor(box, grey, cv::COLOR_BGR2GRAY);
    else
        grey = box;
    // The outer pixel row may still hold the frame or the ground beyond it.
    const cv::Mat inner = grey(cv::Rect(1, 1, grey.cols - 2, grey.rows - 2));
    int histogram[256] = {};
    for (int r = 0; r < inner.rows; ++r) {
        const uchar* p = inner.ptr<uchar>(r);
        for (int c = 0; c < inner.cols; ++c) ++histogram[p[c]];
    }
    const int total = inner.rows * inner.cols;
    auto percentile = [&](double q) {
        int sum = 0;
        for (int v = 0; v < 256; ++v)
            if ((sum += histogram[v]) >= q * total) return v;
        return 255;
    };
    const int ground = percentile(0.5);
    const int ink = percentile(0.995);
    if (ink - ground < 60) return lines;
    cv::Mat text;
    cv::threshold(inner, text, ground + (ink - ground) / 2, 255, cv::THRESH_BINARY);

    std::vector<int> rows(static_cast<std::size_t>(text.rows));
    for (int r = 0; r < text.rows; ++r) rows[static_cast<std::size_t>(r)] = cv::countNonZero(text.row(r));
    int top = 0, bottom = text.rows - 1;
    while (top <= bottom && rows[static_cast<std::size_t>(top)] == 0) ++top;
    while (bottom >= top && rows[static_cast<std::size_t>(bottom)] == 0) --bottom;
    if (top > bottom) return lines;
    // A name the game wrapped: split at the emptiest row of the middle.
    std::vector<std::pair<int, int>> bands{{top, bottom}};
    const int height = bottom - top + 1;
    if (height > 22 * scale) {
        const int peak = *std::max_element(rows.begin() + top, rows.begin() + bottom + 1);
        int cut = -1;
        for (int r = top + height * 3 / 10; r <= top + height * 7 / 10; ++r)
            if (cut < 0 || rows[static_cast<std::size_t>(r)] < rows[static_cast<std::size_t>(cut)]) cut = r;
        if (cut >= 0 && rows[static_cast<std::size_t>(cut)] <= peak / 4) bands = {{top, cut}, {cut + 1, bottom}};
    }
    for (const auto& [band_top, band_bottom] : bands) {
        const cv::Mat band = text.rowRange(band_top, band_bottom + 1);
        int left = 0, right = band.cols - 1;
        while (left <= right && cv::countNonZero(band.col(left)) == 0) ++left;
        while (right >= left && cv::countNonZero(band.col(right)) == 0) --right;
        // Specks, not letters: the engine cannot read a line of them.
        if (right - left < 3 || band_bottom - band_top < 3) continue;
        const int pad = 2;
        const cv::Rect keep =
            cv::Rect(left - pad, band_top - pad, right - left + 1 + 2 * pad, band_bottom - band_top + 1 + 2 * pad) &
            cv::Rect(0, 0, inner.cols, inner.rows);
        // Ground to white, ink to black.
        cv::Mat line;
        inner(keep).convertTo(line, CV_8U, -255.0 / (ink - ground), 255.0 + 255.0 * ground / (ink - ground));
        const double factor = std::clamp(40.0 / keep.height, 1.0, 4.0);
        cv::Mat big, framed, bgr;
        cv::resize(line, big, cv::Size(), factor, factor, cv::INTER_CUBIC);
        cv::copyMakeBorder(big, framed, 10, 10, 10, 10, cv::BORDER_CONSTANT, cv::Scalar(255));
        cv::cvtColor(framed, bgr, cv::COLOR_GRAY2BGR);
        lines.push_back(bgr);
    }
    return lines;
}

std::optional<std::string> ItemRecognizerV5::reread_tooltip_text_ocr(const cv::Mat& box) {
    if (!ocr_available || !engine_) return std::nullopt;
    try {
        std::string joined;
        for (const cv::Mat& line : text_line_images(box, game_scale.load())) {
            const std::optional<std::string> text = engine_->read_line(line);
            if (!text) continue;
            const std::string_view trimmed = strip_whitespace(*text);
            if (trimmed.empty()) continue;
            if (!joined.empty()) joined += '\n';
            // One line asked for; the engine may still break it.
            for (const char c : trimmed) joined += c == '\n' ? ' ' : c;
        }
        if (joined.empty()) return std::nullopt;
        return joined;
    } catch (const std::exception& e) {
        console::line(std::string(use_tesseract ? "[ERROR] Tesseract OCR: " : "[ERROR] Windows OCR: ") + e.what());
        write_trace("reread_tooltip_text_ocr", e);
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

// One call of recognize_item_at_position: what its attempts saw and read.
struct ItemRecognizerV5::Call {
    struct Capture {
        cv::Mat image;
        cv::Point origin;  // its top-left corner on the screen
        std::optional<DarkBox> box;  // the dark box its attempt read, and rejected
        bool tooltip = false;  // that box shows it is the tooltip
    };
    std::vector<Capture> captures;
    std::vector<std::pair<cv::Mat, std::optional<std::string>>> reads;  // crops read, and what they gave
};

namespace {

double overlap(const cv::Rect& a, const cv::Rect& b) {
    const double both = (a & b).area();
    return both / std::max(1.0, static_cast<double>(a.area() + b.area()) - both);
}

std::string place(const cv::Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "px at (" + std::to_string(r.x) + "," +
           std::to_string(r.y) + ")";
}

}  // namespace

std::optional<std::string> ItemRecognizerV5::_accepted(const std::string& raw, bool needs_store) const {
    const std::string text = clean_ocr_text(raw);
    if (!names_item_) {
        if (needs_store || !is_valid_item_name(text)) return std::nullopt;
        return text;
    }
    // The game wraps a long name onto a second line. The first line alone
    // is a piece of the name, and may be another item's whole name
    // ("... 30-round magazine" of "... 30-round magazine (FDE)"): the two
    // lines together come first.
    const auto first_break = raw.find('\n');
    if (first_break != std::string::npos) {
        std::string joined = raw;
        joined[first_break] = ' ';
        joined = clean_ocr_text(joined);
        if (joined != text && !joined.empty() && names_item_(joined)) return joined;
    }
    if (!text.empty() && names_item_(text)) return text;
    return std::nullopt;
}

std::optional<std::string> ItemRecognizerV5::recognize_item_at_position(int x, int y) {
    last_step_.clear();
    const double scale = game_scale.load();
    const int width = scan_area::width_at(scale);
    const int height = scan_area::height_at(scale);
    const int base_left = x + scan_area::OFFSET_X - width / 2;
    const int base_top = y + scan_area::OFFSET_Y - height / 2;
    const int sx = static_cast<int>(30 * scale);
    const int sy = static_cast<int>(15 * scale);
    const int shifts[5][2] = {{0, 0}, {sx, 0}, {-sx, 0}, {0, sy}, {0, -sy}};

    Call call;
    for (int n = 0; n < 5; ++n) {
        const int left = base_left + shifts[n][0];
        const int top = base_top + shifts[n][1];
        const auto capture = capture_screen_region(left, top, width, height);
        if (!capture) continue;
        save_debug_screenshot(*capture, "attempt_" + std::to_string(n) + "_raw");
        call.captures.push_back({*capture, cv::Point(std::max(0, left), std::max(0, top)), std::nullopt});

        std::optional<DarkBox> found;
        try {
            found = _find_dark_box(*capture, false);
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        }
        if (!found) {
            if (n == 0) console::line("[DEBUG] No black box found - retrying with different position...");
            continue;
        }
        console::line("[DEBUG] Black tooltip box found: " + place(found->crop));
        const cv::Mat box = (*capture)(found->crop);
        save_debug_screenshot(box, "attempt_" + std::to_string(n) + "_box");
        call.captures.back().box = found;
        bool tooltip = false;
        try {
            tooltip = is_tooltip_box(*capture, found->box, scale);
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        }
        call.captures.back().tooltip = tooltip;
        const std::string attempt = std::to_string(n + 1);
        // With the store at hand, a cell's label is never priced: the box
        // read must show that it is the tooltip. Reading one that does not
        // would only cost time: a dark stretch of several cells takes the
        // engine a quarter of a second.
        if (names_item_ && !tooltip) {
            console::line("[DEBUG] Not the tooltip: no frame, dark areas around it (attempt " + attempt +
                          ") - retrying...");
            continue;
        }

        // A shifted capture often holds the same box, pixel for pixel; the
        // engine would read it the same way again.
        std::optional<std::string> raw;
        bool known = false;
        for (const auto& [seen, text] : call.reads) {
            if (seen.size() == box.size() && cv::norm(seen, box, cv::NORM_INF) == 0) {
                raw = text;
                known = true;
                break;
            }
        }
        if (!known) {
            raw = extract_tooltip_text_ocr(box);
            call.reads.emplace_back(box.clone(), raw);
        }
        if (!raw || raw->empty()) continue;

        const std::string text = clean_ocr_text(*raw);
        if (const auto name = _accepted(*raw, false)) {
            console::line("[DEBUG] Valid item recognized: '" + *name + "' (attempt " + attempt + ")");
            last_step_ = "dark box, attempt " + attempt;
            return name;
        }
        console::line("[DEBUG] Invalid text detected: '" + text + "' (attempt " + attempt + ") - retrying...");
    }
    if (ocr_available) {
        try {
            if (auto name = _further_steps(call)) return name;
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        }
    }
    console::line("[DEBUG] Could not recognize valid item name after all attempts");
    return std::nullopt;
}

std::optional<std::string> ItemRecognizerV5::_try_box(const cv::Mat& box, const cv::Mat& crop, bool read_first,
                                                      bool needs_store, const std::string& step,
                                                      const std::string& label) {
    const std::string again = step == "re-read" ? step : step + ", re-read";
    if (read_first) {
        save_debug_screenshot(crop, label);
        if (const auto raw = extract_tooltip_text_ocr(crop)) {
            if (const auto name = _accepted(*raw, needs_store)) {
                console::line("[DEBUG] Valid item recognized: '" + *name + "' (" + step + ")");
                last_step_ = step;
                return name;
            }
            console::line("[DEBUG] Invalid text detected: '" + clean_ocr_text(*raw) + "' (" + step + ")");
        }
    }
    save_debug_screenshot(box, label + "_reread");
    const auto raw = reread_tooltip_text_ocr(box);
    if (!raw) return std::nullopt;
    if (const auto name = _accepted(*raw, needs_store)) {
        console::line("[DEBUG] Valid item recognized: '" + *name + "' (" + again + ")");
        last_step_ = again;
        return name;
    }
    console::line("[DEBUG] Invalid text detected: '" + clean_ocr_text(*raw) + "' (" + again + ")");
    return std::nullopt;
}

std::optional<std::string> ItemRecognizerV5::_further_steps(Call& call) {
    const double scale = game_scale.load();
    std::vector<cv::Rect> read;  // boxes read already, on the screen
    for (const auto& c : call.captures)
        if (c.box) read.push_back(c.box->box + c.origin);

    // The game's own box, found by its frame anywhere the attempts looked
    // (their captures put together). There is one tooltip: when it is
    // found, nothing else is read.
    if (!call.captures.empty()) {
        cv::Rect seen(call.captures.front().origin, call.captures.front().image.size());
        for (const auto& c : call.captures) seen |= cv::Rect(c.origin, c.image.size());
        cv::Mat area(seen.size(), CV_8UC3, cv::Scalar(0, 0, 0));
        for (const auto& c : call.captures) c.image.copyTo(area(cv::Rect(c.origin - seen.tl(), c.image.size())));
        auto framed = find_framed_tooltip_box(area, scale);
        // Near the screen's right edge the game moves the tooltip left, out
        // of the captures: look further along a frame that runs off them.
        const int reach = static_cast<int>(600 * scale);
        if (!framed) {
            const int off = frame_runs_off(area, scale);
            if (off != 0) {
                const cv::Rect wider(off < 0 ? seen.x - reach : seen.x, seen.y, seen.width + reach, seen.height);
                if (auto more = capture_screen_region(wider.x, wider.y, wider.width, wider.height)) {
                    seen = cv::Rect(cv::Point(std::max(0, wider.x), std::max(0, wider.y)), more->size());
                    area = *more;
                    framed = find_framed_tooltip_box(area, scale);
                }
            }
        }
        if (framed) {
            const cv::Rect shown = framed->inside + seen.tl();
            console::line("[DEBUG] Framed tooltip box found: " + place(shown));
            const bool narrow = framed->inside.width < 100 * scale;
            if (narrow && !names_item_) return std::nullopt;
            bool known = false;
            for (const auto& r : read) known = known || overlap(r, shown) >= 0.6;
            const cv::Mat box = area(framed->inside);
            return _try_box(box, box, !known, narrow, narrow ? "short name" : "framed box", "framed_box");
        }
    }

    // Without a frame: each box the attempts read, once more as one line.
    std::vector<cv::Rect> done;
    auto fresh = [&done](const cv::Rect& r) {
        for (const auto& d : done)
            if (overlap(d, r) >= 0.8) return false;
        done.push_back(r);
        return true;
    };
    for (const auto& c : call.captures) {
        if (!c.box || !c.tooltip || !fresh(c.box->box + c.origin)) continue;
        console::line("[DEBUG] Re-reading box as one line: " + place(c.box->box + c.origin));
        const cv::Mat box = c.image(c.box->box);
        if (auto name = _try_box(box, box, false, false, "re-read", "box")) return name;
    }

    // Short names: boxes under 100 px wide, which only the store can confirm.
    if (!names_item_) return std::nullopt;
    for (const auto& c : call.captures) {
        const auto found = _find_dark_box(c.image, true);
        if (!found || !fresh(found->box + c.origin)) continue;
        console::line("[DEBUG] Short-name box found: " + place(found->box + c.origin));
        if (auto name = _try_box(c.image(found->box), c.image(found->crop), true, true, "short name", "short_name"))
            return name;
    }
    return std::nullopt;
}
