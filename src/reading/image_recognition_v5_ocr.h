#pragma once
// Reads the name of the item under the pointer off the screen: captures the
// region where the game draws its name tooltip, finds the dark box, reads it
// with OCR, cleans the text and checks that it looks like an item name. The
// jobs are in their own files (box_finders, contrast_box_finders,
// further_steps, text_lines, name_check, engine_choice, debug_images,
// read_step); this class is the sequence of the attempts.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "base/game_language.h"
#include "platform/platform.h"
#include "reading/box_finders.h"
#include "reading/engine_choice.h"
#include "reading/further_steps.h"
#include "reading/ocr_engine.h"
#include "reading/read_step.h"
#include "reading/recognizer.h"
#include "reading/windows_ocr.h"

class ItemRecognizerV5 : public Recognizer {
public:
    // names_item: the price store's "does this text name an item" (full
    // names only). With it, a reading is accepted only when it confirms it:
    // a cell's label or a piece of a name can look like a name and would be
    // priced as another item. Without it, the name heuristic decides.
    explicit ItemRecognizerV5(platform::Screen& screen, std::function<bool(const std::string&)> names_item = {},
                              OcrEngines engines = OcrEngines::system());
    // The system's engines for the game's language (OcrEngines::system(language)).
    ItemRecognizerV5(platform::Screen& screen, std::function<bool(const std::string&)> names_item,
                     const GameLanguage& language);
    ~ItemRecognizerV5() override;
    ItemRecognizerV5(const ItemRecognizerV5&) = delete;
    ItemRecognizerV5& operator=(const ItemRecognizerV5&) = delete;

    // Recognizer. Each read takes the size and the game scale of the monitor
    // under the pointer (a scale set by hand stays, on every monitor, until
    // the next detection) and captures on that monitor alone.
    std::optional<std::string> recognize_item_at_position(int x, int y) override;
    void detect_screen_resolution() override;
    void detect_screen_resolution_at(int x, int y) override;
    double get_game_scale() const override { return game_scale.load(); }
    void set_game_scale(double scale) override;
    int get_screen_width() const override { return screen_width.load(); }
    int get_screen_height() const override { return screen_height.load(); }
    MonitorInUse monitor_in_use() const override;

    // Chooses the engine again from these (the selection's lines again); the
    // old engine goes once the new one is chosen. Waits for a read under way.
    void set_engines(OcrEngines engines);
    // set_engines(OcrEngines::system(language)): a new Tesseract engine with
    // that language's data, or Windows OCR's for its tag.
    void set_language(const GameLanguage& language) { set_engines(OcrEngines::system(language)); }
    // The language the engines read.
    const GameLanguage& language() const { return *language_.load(); }

    // Blue-green-red capture of the rectangle (virtual-desktop pixels)
    // clamped to the monitor in use; none on failure.
    std::optional<cv::Mat> capture_screen_region(int x, int y, int width, int height);
    void save_debug_screenshot(const cv::Mat& image, const std::string& label = "");
    // The box finder's limits (100-600 by 15-70 px, within 80 px of the
    // centre, a 5 px margin) times the game scale.
    std::optional<cv::Mat> find_black_tooltip_box(const cv::Mat& image);
    std::optional<std::string> extract_tooltip_text_ocr(const cv::Mat& image);
    static bool is_valid_item_name(const std::string& text);

    // Which step found the last name; none when the last call found none.
    const std::optional<FoundBy>& last_step() const { return last_step_; }

    // The monitor in use. Written by the calibration dialog on the UI thread
    // and by the hover loop as the pointer changes monitors.
    std::atomic<int> screen_width{1920};
    std::atomic<int> screen_height{1080};
    std::atomic<double> game_scale{1.0};

    // Touched by the hover loop thread only.
    bool debug_mode;
    std::string debug_folder;
    int debug_counter = 0;

    bool use_windows_ocr = false;
    bool use_tesseract = false;
    WindowsOCR* ocr_engine = nullptr;  // set only when Windows OCR is the engine
    bool ocr_available = false;

private:
    using DarkBox = box_finders::DarkBox;
    using Captured = further_steps::Captured;

    // The monitors from the screen; the one holding `at` (the primary
    // without it) becomes the monitor in use, with its detected scale.
    void _detect(std::optional<cv::Point> at);
    // The monitor in use for a read at (x, y), and the scale to read it at.
    std::pair<DesktopRect, double> _monitor_for(int x, int y);
    std::optional<Captured> _capture(int x, int y, int width, int height, const DesktopRect& monitor);

    void _select_ocr_engine(OcrEngines& engines);
    std::optional<std::string> _accepted(const std::string& raw, bool needs_store) const;
    std::string _cleaned(const std::string& raw) const;
    // The engine's road on the image, or (as_lines, the second try at a
    // box) its lines through the engine's line reader, joined by line feeds.
    std::optional<std::string> _read(const cv::Mat& image, bool as_lines, const char* where);
    // The attempts' first road: up to five shifted captures, the dark box of
    // each read once; then the further steps (further_steps.h).
    std::optional<std::string> _attempts(int x, int y, further_steps::Attempts& call);
    // Reads a box (the engine's road on crop, when read_first) and reads it
    // again as one line; the accepted name or none, with their lines. The
    // second read is the step's re-read.
    std::optional<std::string> _try_box(const cv::Mat& box, const cv::Mat& crop, bool read_first, bool needs_store,
                                        ReadStep step, const std::string& label);

    platform::Screen& screen_;
    std::function<bool(const std::string&)> names_item_;
    std::unique_ptr<OcrEngine> engine_;  // the chosen one
    std::atomic<const GameLanguage*> language_{&english_language()};
    const char* failure_tag_ = "";
    std::mutex reading_;  // one call or engine change at a time

    mutable std::mutex monitors_mutex_;  // guards the two below
    std::vector<DesktopRect> monitors_;  // as the screen last gave them, the primary first
    std::size_t monitor_index_ = 0;  // the one in use
    std::atomic<bool> scale_by_hand_{false};
    std::optional<FoundBy> last_step_;
};
