// The program: the real parts wired into the controller and its entry.
#include <future>
#include <memory>
#include <string>

#include <QApplication>
#include <QWidget>

#include "app/main.h"
#include "app/settings.h"
#include "app/update_checker.h"
#include "platform/platform.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/tesseract_ocr.h"
#include "ui/gui.h"
#include "ui/overlay.h"

int main(int argc, char** argv) {
    platform::prepare_console();
    // Tesseract's data takes a fifth of a second to load, and the control
    // window as long to find its fonts (under Wine much longer): the engine
    // loads meanwhile, and the recognizer takes it if it chooses Tesseract.
    std::future<TesseractOCR::Loaded> tesseract = std::async(std::launch::async, TesseractOCR::load);
    QApplication app(argc, argv);
    // Lives until the process ends, like every part the controller owns.
    static std::unique_ptr<platform::Screen> screen = platform::make_system_screen();

    BrimlookParts parts;
    parts.load_settings = load_player_settings;
    parts.make_price_db = [](const PlayerSettings& settings, int update_interval) {
        PriceSources sources = PriceSources::defaults(settings.game_mode);
        if (settings.files_url) sources.files_url = *settings.files_url;
        if (settings.api_url) sources.api_url = *settings.api_url;
        return std::make_unique<LocalPriceDB>(std::move(sources), update_interval);
    };
    parts.make_recognizer = [&tesseract](PriceLookup& price_db) {
        OcrEngines engines = OcrEngines::system();
        engines.tesseract = [&tesseract]() -> std::unique_ptr<OcrEngine> {
            if (!tesseract.valid()) return std::make_unique<TesseractOCR>();
            return std::make_unique<TesseractOCR>(tesseract.get());
        };
        auto recognizer = std::make_unique<ItemRecognizerV5>(
            *screen, [&price_db](const std::string& text) { return price_db.names_item(text); }, std::move(engines));
        // Windows OCR chosen: the engine loaded for nothing goes.
        if (tesseract.valid()) tesseract.get();
        return recognizer;
    };
    parts.make_tooltip = [](QWidget* master) { return std::make_unique<PriceTooltip>(master); };
    parts.make_update_checker = [](ControlWindow* gui) { return std::make_unique<UpdateChecker>(gui); };
    return run_brimlook([] { return std::make_unique<ScannerGUI>(); }, std::move(parts));
}
