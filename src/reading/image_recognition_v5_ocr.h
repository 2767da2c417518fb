#pragma once
// Reads the name of the item under the pointer off the screen: captures the
// region where the game draws its name tooltip, finds the dark box, reads it
// with OCR, cleans the text and checks that it looks like an item name.

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/platform.h"
#include "reading/ocr_engine.h"
#include "reading/recognizer.h"
#include "reading/windows_ocr.h"

// The engines a recognizer may choose from, in the order it tries them.
struct OcrEngines {
    // Reports its own state through `initialized`.
    std::function<std::unique_ptr<WindowsOCR>()> windows;
    // Throws std::runtime_error with the reason when it cannot be set up.
    std::function<std::unique_ptr<OcrEngine>()> tesseract;

    // Windows OCR through the system, then Tesseract.
    static OcrEngines system();
};

class ItemRecognizerV5 : public Recognizer {
public:
    // names_item: the price store's "does this text name an item"; a reading
    // it confirms is accepted even when it does not look like a name.
    explicit ItemRecognizerV5(platform::Screen& screen, std::function<bool(const std::string&)> names_item = {},
                              OcrEngines engines = OcrEngines::system());
    ~ItemRecognizerV5() override;
    ItemRecognizerV5(const ItemRecognizerV5&) = delete;
    ItemRecognizerV5& operator=(const ItemRecognizerV5&) = delete;

    // Recognizer
    std::optional<std::string> recognize_item_at_position(int x, int y) override;
    void detect_screen_resolution() override;
    double get_game_scale() const override { return game_scale.load(); }
    void set_game_scale(double scale) override { game_scale.store(scale); }
    int get_screen_width() const override { return screen_width.load(); }
    int get_screen_height() const override { return screen_height.load(); }

    // Blue-green-red capture of the rectangle clamped to the screen; none on failure.
    std::optional<cv::Mat> capture_screen_region(int x, int y, int width, int height);
    void save_debug_screenshot(const cv::Mat& image, const std::string& label = "");
    std::optional<cv::Mat> find_black_tooltip_box(const cv::Mat& image);
    std::optional<std::string> extract_tooltip_text_ocr(const cv::Mat& image);
    static bool is_valid_item_name(const std::string& text);

    // "{folder}/scan_{counter:04}_{HHMMSS}_{label}.png"
    static std::string debug_file_name(const std::string& folder, int counter, const std::tm& local_time,
                                       const std::string& label);

    // Written by the calibration dialog on the UI thread while the hover loop reads.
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
    void _select_ocr_engine(OcrEngines& engines);
    void _setup_tesseract(OcrEngines& engines);

    platform::Screen& screen_;
    std::function<bool(const std::string&)> names_item_;
    std::unique_ptr<OcrEngine> engine_;  // the chosen one
};
