/*
 * Turns a pointer position into an item name, or into none. recognize_item_at_position settles the
 * monitor and scale, then _attempts captures shifted regions, looks for a dark box in each and
 * reads it; what those captures held is handed in an Attempts record to the further steps, which
 * read their own boxes through _try_box. A raw reading passes through _read for the text and
 * _accepted for the verdict, and the first accepted name ends the call and sets last_step_. The
 * mutex reading_ keeps a call and a change of engine apart, while monitors_mutex_ guards the
 * monitor list and its index for shorter moments. Failures in captures, box finding and engine
 * reads are logged and become an empty result, so that the next try can go on.
 */
#include "reading/image_recognition_v5_ocr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/config.h"
#include "base/console.h"
#include "base/text_normalize.h"
#include "reading/debug_images.h"
#include "reading/further_steps.h"
#include "reading/name_check.h"
#include "reading/scan_area.h"
#include "reading/text_lines.h"

namespace {

std::string format_scale(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", scale);
    return text;
}

// The screen's monitors, none when it cannot say.
std::vector<DesktopRect> monitors_of(platform::Screen& screen) {
    std::vector<DesktopRect> monitors;
    try {
        monitors = screen.monitors();
    } catch (const std::exception&) {
        // A throwing backend counts as one without monitors; _detect then falls back to a capture
        // of the whole screen, _monitor_for to the list it stored last.
        monitors.clear();
    }
    // Empty rectangles go before anyone picks from the list, so indexes and the count refer to the
    // monitors that are left.
    std::erase_if(monitors, [](const DesktopRect& m) { return m.empty(); });
    return monitors;
}

// "2 of 3, 2560x1440 at (1920, 0)"; the primary says so.
std::string describe_monitor(const MonitorInUse& m) {
    const DesktopRect& r = m.rect;
    // The index counts from zero and the text from one: index 1 with a count of 3 is printed as "2
    // of 3".
    return std::to_string(m.index + 1) + " of " + std::to_string(m.count) + (m.index == 0 ? " (primary), " : ", ") +
           std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.left) + ", " +
           std::to_string(r.top) + ")";
}

// The exception must come in by reference: typeid then names the type that was really thrown,
// where a copy would be cut down to std::exception.
void write_trace(const char* where, const std::exception& e) {
    console::error(std::string("Traceback: ") + where + ": " + typeid(e).name() + ": " + e.what());
}

}  // namespace

// Keeps a reference to the screen, which must therefore outlive the recognizer. An empty
// names_item means that no store is there and the name heuristic decides.
ItemRecognizerV5::ItemRecognizerV5(platform::Screen& screen, std::function<bool(const std::string&)> names_item,
                                   OcrEngines engines)
    : debug_mode(config::DEBUG_MODE),
      debug_folder(config::DEBUG_FOLDER),
      screen_(screen),
      names_item_(std::move(names_item)) {
    // Every save would fail; it is said once and nothing is saved.
    if (debug_mode && !debug_images::prepare_folder(debug_folder)) debug_mode = false;
    detect_screen_resolution();
    _select_ocr_engine(engines);
}

ItemRecognizerV5::ItemRecognizerV5(platform::Screen& screen, std::function<bool(const std::string&)> names_item,
                                   const GameLanguage& language)
    : ItemRecognizerV5(screen, std::move(names_item), OcrEngines::system(language)) {}

ItemRecognizerV5::~ItemRecognizerV5() = default;

void ItemRecognizerV5::detect_screen_resolution() {
    // The monitor in use stays the one in use, found again by its middle.
    std::optional<cv::Point> at;
    {
        std::lock_guard<std::mutex> lock(monitors_mutex_);
        // The list is still empty when the constructor calls this, so no point is set and _detect
        // takes the first monitor.
        if (monitor_index_ < monitors_.size()) {
            const DesktopRect& m = monitors_[monitor_index_];
            // The middle survives a change of mode better than a corner or the index: 2560x1440 at
            // (1920, 0) gives (3200, 720), which still lies on that monitor once it is 1920x1080.
            at = cv::Point(m.left + m.width / 2, m.top + m.height / 2);
        }
    }
    // Called after the block above has let go of monitors_mutex_, because _detect locks it too and
    // a std::mutex cannot be locked twice by one thread.
    _detect(at);
}

void ItemRecognizerV5::detect_screen_resolution_at(int x, int y) { _detect(cv::Point(x, y)); }

void ItemRecognizerV5::_detect(std::optional<cv::Point> at) {
    std::vector<DesktopRect> monitors = monitors_of(screen_);
    if (monitors.empty()) {
        // The whole screen as captured. The backends already fall back to the
        // root window's size, so this is the last resort.
        try {
            // Asks for the last known size, 1920x1080 at the start, and takes the size of the
            // image that comes back as the only monitor. If this throws as well, the earlier size,
            // scale and monitor list stay in force.
            const cv::Mat whole = screen_.capture(0, 0, screen_width.load(), screen_height.load());
            monitors = {DesktopRect{0, 0, whole.cols, whole.rows}};
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Screen Resolution: ") + e.what());
            return;
        }
    }
    const std::size_t index = at ? monitor_at(monitors, at->x, at->y) : 0;
    const DesktopRect monitor = monitors[index];
    const double scale = scan_area::game_scale_for(monitor.width, monitor.height);
    {
        // The list and the index change under one lock, since an index only has meaning for the
        // list it was found in.
        std::lock_guard<std::mutex> lock(monitors_mutex_);
        monitors_ = monitors;
        monitor_index_ = index;
    }
    screen_width.store(monitor.width);
    screen_height.store(monitor.height);
    // A detection ends a scale set by hand; from here on, reads work out the scale from their
    // monitor again.
    scale_by_hand_.store(false);
    game_scale.store(scale);
    console::line("[INFO] Screen Resolution: " + std::to_string(monitor.width) + "x" + std::to_string(monitor.height));
    console::line("[INFO] Game Scale: " + format_scale(scale) + "x");
    if (monitors.size() > 1) console::line("[INFO] Monitor: " + describe_monitor({monitor, index, monitors.size()}));
}

void ItemRecognizerV5::set_game_scale(double scale) {
    // The flag goes up before the scale is stored. A read falling between the two lines then keeps
    // the old scale for that one time; in the other order it would replace the new scale with a
    // computed one, and the flag would make that stick.
    scale_by_hand_.store(true);
    game_scale.store(scale);
}

MonitorInUse ItemRecognizerV5::monitor_in_use() const {
    std::lock_guard<std::mutex> lock(monitors_mutex_);
    // An index past the end, which includes an empty list, gives the stored size at the desktop's
    // corner as monitor 1 of 1.
    if (monitor_index_ >= monitors_.size()) return {DesktopRect{0, 0, screen_width.load(), screen_height.load()}, 0, 1};
    return {monitors_[monitor_index_], monitor_index_, monitors_.size()};
}

std::pair<DesktopRect, double> ItemRecognizerV5::_monitor_for(int x, int y) {
    // Asked at every read: the game may have changed the monitor's mode
    // since, and the question costs next to nothing beside the reading.
    std::vector<DesktopRect> monitors = monitors_of(screen_);
    DesktopRect monitor;
    std::size_t index = 0;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(monitors_mutex_);
        // The screen's fresh answer comes first, then the last stored list, then one rectangle
        // made from the stored size. The list thus has an entry by the time monitor_at picks from
        // it.
        if (monitors.empty()) monitors = monitors_;
        if (monitors.empty()) monitors = {DesktopRect{0, 0, screen_width.load(), screen_height.load()}};
        index = monitor_at(monitors, x, y);
        monitor = monitors[index];
        // Said only where there is a choice: one monitor reads as ever.
        changed =
            monitors.size() > 1 && (monitor_index_ >= monitors_.size() || !(monitors_[monitor_index_] == monitor));
        // Stored only after the comparison above, which needs the old list and index. It compares
        // rectangles, so a changed mode on the same monitor is announced too.
        monitors_ = monitors;
        monitor_index_ = index;
    }
    screen_width.store(monitor.width);
    screen_height.store(monitor.height);
    // A scale set by hand is returned as it stands. Otherwise the computed one is also stored,
    // because _read cuts its lines by game_scale and not by the value returned here.
    double scale = game_scale.load();
    if (!scale_by_hand_.load()) {
        scale = scan_area::game_scale_for(monitor.width, monitor.height);
        game_scale.store(scale);
    }
    if (changed)
        console::line("[INFO] Reading on monitor " + describe_monitor({monitor, index, monitors.size()}) +
                      ", game scale " + format_scale(scale) + "x");
    return {monitor, scale};
}

std::optional<ItemRecognizerV5::Captured> ItemRecognizerV5::_capture(int x, int y, int width, int height,
                                                                     const DesktopRect& monitor) {
    try {
        // 64-bit sums: a far-off pointer must not wrap around into the monitor.
        const long long left = std::max<long long>(monitor.left, x);
        const long long top = std::max<long long>(monitor.top, y);
        // The region is cut to the monitor, not moved into it: on a monitor starting at 0, x = -40
        // with a width of 600 gives left 0 and right 560. The image is then 560 wide, and the
        // returned origin is the cut corner rather than the one asked for.
        const long long right = std::min<long long>(monitor.right(), static_cast<long long>(x) + width);
        const long long bottom = std::min<long long>(monitor.bottom(), static_cast<long long>(y) + height);
        // A region that only touches the monitor's edge has no pixels left and counts as outside.
        // The throw lands in the catch below, so it is logged like a failed capture.
        if (right <= left || bottom <= top)
            throw std::runtime_error("region (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                     std::to_string(width) + "x" + std::to_string(height) +
                                     ") lies outside the screen");
        cv::Mat image = screen_.capture(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                        static_cast<int>(bottom - top));
        // The box finding and the pixel comparison in _attempts work on what passes here, so other
        // formats are refused at the source.
        if (image.empty() || image.type() != CV_8UC3)
            throw std::runtime_error("capture returned no blue-green-red image");
        return Captured{std::move(image), cv::Point(static_cast<int>(left), static_cast<int>(top))};
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Screenshot: ") + e.what());
        return std::nullopt;
    }
}

std::optional<cv::Mat> ItemRecognizerV5::capture_screen_region(int x, int y, int width, int height) {
    // The origin is dropped here, so a caller whose rectangle was cut sees only a smaller image,
    // without learning which side was lost.
    auto captured = _capture(x, y, width, height, monitor_in_use().rect);
    if (!captured) return std::nullopt;
    return std::move(captured->image);
}

void ItemRecognizerV5::save_debug_screenshot(const cv::Mat& image, const std::string& label) {
    if (!debug_mode) return;
    // Counted up only in debug mode and before saving, so the first saved image has number 1.
    ++debug_counter;
    debug_images::save(debug_folder, debug_counter, image, label);
}

// Expects that no read is under way: the constructor calls it before anyone can read, set_engines
// under the lock.
void ItemRecognizerV5::_select_ocr_engine(OcrEngines& engines) {
    use_windows_ocr = false;
    use_tesseract = false;
    // The plain pointer is cleared before the old engine is destroyed. That happens before
    // choose_engine runs, so the old engine and its successor do not exist side by side.
    ocr_engine = nullptr;
    engine_.reset();
    ChosenEngine chosen = choose_engine(engines);
    engine_ = std::move(chosen.engine);
    ocr_engine = chosen.windows;
    use_windows_ocr = chosen.use_windows_ocr;
    use_tesseract = chosen.use_tesseract;
    ocr_available = engine_ != nullptr;
    failure_tag_ = chosen.failure_tag();
    // Only the pointer is kept, so the GameLanguage must live as long as it is in use here. Null
    // stands for English, which lets language() dereference it without a check.
    language_.store(engines.language ? engines.language : &english_language());
}

void ItemRecognizerV5::set_engines(OcrEngines engines) {
    // The lock that recognize_item_at_position holds for its whole call; without it the engine
    // could be destroyed in the middle of that call's reading.
    std::lock_guard<std::mutex> lock(reading_);
    _select_ocr_engine(engines);
}

// Both engines throw on a failed read; it is reported here, once.
std::optional<std::string> ItemRecognizerV5::_read(const cv::Mat& image, bool as_lines, const char* where) {
    if (!ocr_available || !engine_) return std::nullopt;
    try {
        if (!as_lines) {
            std::optional<std::string> text = engine_->read_text(image);
            if (!text) return std::nullopt;
            std::string trimmed(strip_whitespace(*text));
            // Blank text becomes none, so callers need not tell an empty reading from a missing
            // one.
            if (trimmed.empty()) return std::nullopt;
            return trimmed;
        }
        std::string joined;
        for (const cv::Mat& line : text_lines::line_images(image, game_scale.load())) {
            const std::optional<std::string> text = engine_->read_line(line);
            // A line that gives nothing is left out and the others still count. A throw is
            // different: it ends in the catch below and drops the lines already joined.
            if (!text) continue;
            const std::string_view trimmed = strip_whitespace(*text);
            if (trimmed.empty()) continue;
            // A line feed stands only between two lines, because name_check::accepted takes the
            // first one for the place where a long name wraps. That is also why line feeds inside
            // one line's text become spaces below.
            if (!joined.empty()) joined += '\n';
            // One line asked for; the engine may still break it.
            for (const char c : trimmed) joined += c == '\n' ? ' ' : c;
        }
        if (joined.empty()) return std::nullopt;
        return joined;
    } catch (const std::exception& e) {
        console::line(std::string(failure_tag_) + e.what());
        write_trace(where, e);
        return std::nullopt;
    }
}

std::optional<std::string> ItemRecognizerV5::extract_tooltip_text_ocr(const cv::Mat& image) {
    return _read(image, false, "extract_tooltip_text_ocr");
}

std::optional<cv::Mat> ItemRecognizerV5::find_black_tooltip_box(const cv::Mat& image) {
    try {
        const auto found = box_finders::find_dark_box(box_finders::BoxImage(image), game_scale.load(), false);
        if (!found) return std::nullopt;
        console::line("[DEBUG] Black tooltip box found: " + further_steps::place(found->crop));
        // The crop is only a view into the caller's pixels; the clone gives the result pixels of
        // its own.
        return image(found->crop).clone();
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        return std::nullopt;
    }
}

bool ItemRecognizerV5::is_valid_item_name(const std::string& text) { return name_check::is_valid_item_name(text); }

std::optional<std::string> ItemRecognizerV5::_accepted(const std::string& raw, bool needs_store) const {
    return name_check::accepted(raw, needs_store, names_item_, language_.load()->unspaced);
}

std::string ItemRecognizerV5::_cleaned(const std::string& raw) const {
    return name_check::cleaned(raw, language_.load()->unspaced);
}

std::optional<std::string> ItemRecognizerV5::recognize_item_at_position(int x, int y) {
    // Held to the end, through the further steps, since they share the engine and last_step_ with
    // the attempts.
    std::lock_guard<std::mutex> lock(reading_);
    // Cleared first, so a call that finds nothing does not leave the step of an earlier name
    // behind.
    last_step_.reset();
    further_steps::Attempts call;
    // Monitor and scale are settled once and travel in the record, so the five attempts and the
    // captures of the further steps keep to the same monitor.
    std::tie(call.monitor, call.scale) = _monitor_for(x, y);
    if (auto name = _attempts(x, y, call)) return name;
    // Without an engine the attempts above still capture and save their debug images, but further
    // boxes would have nobody to read them.
    if (ocr_available) {
        try {
            further_steps::BoxReader reader;
            reader.has_store = static_cast<bool>(names_item_);
            // Holds the local record by reference, which is fine only as long as the reader is not
            // kept beyond this call.
            reader.capture = [this, &call](const cv::Rect& r) {
                return _capture(r.x, r.y, r.width, r.height, call.monitor);
            };
            reader.try_box = std::bind_front(&ItemRecognizerV5::_try_box, this);
            // The order matters: the contrast search runs only when the grey-keyed one returned
            // without a name. An exception in the first skips the second as well, as both share
            // one try.
            if (auto name = further_steps::grey_keyed(call, reader)) return name;
            if (auto name = further_steps::by_contrast(call, reader)) return name;
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        }
    }
    console::line("[DEBUG] Could not recognize valid item name after all attempts");
    return std::nullopt;
}

std::optional<std::string> ItemRecognizerV5::_attempts(int x, int y, further_steps::Attempts& call) {
    const double scale = call.scale;
    const int width = scan_area::width_at(scale);
    const int height = scan_area::height_at(scale);
    // Half the size is taken off so that the region is centred on the pointer plus the fixed
    // offset.
    const int base_left = x + scan_area::OFFSET_X - width / 2;
    const int base_top = y + scan_area::OFFSET_Y - height / 2;
    // The shifts grow with the game scale and lose their fraction: at 1.5 they are 45 across and
    // 22 (from 22.5) down.
    const int sx = static_cast<int>(30 * scale);
    const int sy = static_cast<int>(15 * scale);
    // The unshifted place comes first, then right, left, down and up.
    const int shifts[5][2] = {{0, 0}, {sx, 0}, {-sx, 0}, {0, sy}, {0, -sy}};

    for (int n = 0; n < 5; ++n) {
        const int left = base_left + shifts[n][0];
        const int top = base_top + shifts[n][1];
        const auto captured = _capture(left, top, width, height, call.monitor);
        if (!captured) continue;
        const cv::Mat& capture = captured->image;
        save_debug_screenshot(capture, "attempt_" + std::to_string(n) + "_raw");
        // Recorded before the search for a box, so the further steps also get the captures in
        // which none was found.
        call.captures.push_back({capture, captured->origin, std::nullopt});
        const box_finders::BoxImage image(capture);

        std::optional<DarkBox> found;
        try {
            found = box_finders::find_dark_box(image, scale, false);
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        }
        if (!found) {
            if (n == 0) console::line("[DEBUG] No black box found - retrying with different position...");
            continue;
        }
        console::line("[DEBUG] Black tooltip box found: " + further_steps::place(found->crop));
        const cv::Mat box = capture(found->crop);
        save_debug_screenshot(box, "attempt_" + std::to_string(n) + "_box");
        // Noted before the box is judged or read, so a box rejected below stays in the record for
        // the further steps. The last entry is this attempt's own, pushed above in the same pass.
        call.captures.back().box = found;
        bool tooltip = false;
        try {
            // If the check throws, the box counts as not shown to be the tooltip: with a store it
            // is skipped, without one it is still read.
            tooltip = box_finders::is_tooltip_box(image, found->box, scale);
        } catch (const std::exception& e) {
            console::line(std::string("[ERROR] Finding tooltip box: ") + e.what());
        }
        call.captures.back().tooltip = tooltip;
        // Steps count the attempts from 1 and the debug labels from 0: the third pass saves
        // "attempt_2_raw" and reports attempt 3.
        const FoundBy step{.step = ReadStep::DarkBox, .attempt = n + 1};
        const std::string attempt = step_in_lines(step);
        // With the store at hand, a cell's label is never priced: the box
        // read must show that it is the tooltip. Reading one that does not
        // would only cost time: a dark stretch of several cells takes the
        // engine a quarter of a second.
        if (names_item_ && !tooltip) {
            console::line("[DEBUG] Not the tooltip: no frame, dark areas around it (" + attempt + ") - retrying...");
            continue;
        }

        // A shifted capture often holds the same box, pixel for pixel; the
        // engine would read it the same way again.
        std::optional<std::string> raw;
        // Kept apart from raw, because a box that gave no text is known too and must not go to the
        // engine again.
        bool known = false;
        for (const auto& [seen, text] : call.reads) {
            // The sizes are compared first, as cv::norm throws on two arrays of different size.
            // The infinity norm is the largest single difference, so 0 means that the pixels are
            // identical.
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

        // The store is not demanded here: where there is none, the name heuristic may accept the
        // text.
        if (const auto name = _accepted(*raw, false)) {
            console::line("[DEBUG] Valid item recognized: '" + *name + "' (" + attempt + ")");
            last_step_ = step;
            return name;
        }
        console::line("[DEBUG] Invalid text detected: '" + _cleaned(*raw) + "' (" + attempt + ") - retrying...");
    }
    return std::nullopt;
}

std::optional<std::string> ItemRecognizerV5::_try_box(const cv::Mat& box, const cv::Mat& crop, bool read_first,
                                                      bool needs_store, ReadStep step, const std::string& label) {
    // Both marks name the same step and differ only in reread, which lets last_step_ tell which of
    // the two reads gave the name.
    const FoundBy first{.step = step}, again{.step = step, .reread = true};
    // A first read that gives nothing or is rejected does not end the method; the second read
    // follows, on box instead of crop and line by line.
    if (read_first) {
        save_debug_screenshot(crop, label);
        if (const auto raw = extract_tooltip_text_ocr(crop)) {
            if (const auto name = _accepted(*raw, needs_store)) {
                console::line("[DEBUG] Valid item recognized: '" + *name + "' (" + step_in_lines(first) + ")");
                last_step_ = first;
                return name;
            }
            console::line("[DEBUG] Invalid text detected: '" + _cleaned(*raw) + "' (" + step_in_lines(first) + ")");
        }
    }
    save_debug_screenshot(box, label + "_reread");
    const auto raw = _read(box, true, "reread_tooltip_text_ocr");
    // Engine failures were already reported in _read, so none is passed on without a further
    // message.
    if (!raw) return std::nullopt;
    if (const auto name = _accepted(*raw, needs_store)) {
        console::line("[DEBUG] Valid item recognized: '" + *name + "' (" + step_in_lines(again) + ")");
        last_step_ = again;
        return name;
    }
    console::line("[DEBUG] Invalid text detected: '" + _cleaned(*raw) + "' (" + step_in_lines(again) + ")");
    return std::nullopt;
}
