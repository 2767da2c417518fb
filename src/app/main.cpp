// The program: the real parts wired into the controller and its entry.
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QWidget>

#include "app/entry.h"
#include "app/parts.h"
#include "app/settings.h"
#include "app/update_checker.h"
#include "base/config.h"
#include "platform/platform.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/tesseract_ocr.h"
#include "ui/scanner_gui.h"
#include "ui/overlay.h"

int main(int argc, char** argv) {
    platform::prepare_console();
    // Tesseract's data takes a fifth of a second to load, and the control
    // window as long to find its fonts (under Wine much longer): the engine
    // loads meanwhile, and the recognizer takes it if it chooses Tesseract.
    std::future<TesseractOCR::Loaded> tesseract =
        std::async(std::launch::async, [] { return TesseractOCR::load("eng"); });
    QApplication app(argc, argv);
    // Lives until the process ends, like every part the controller owns.
    static std::unique_ptr<platform::Screen> screen = platform::make_system_screen();

    BrimlookParts parts;
    parts.load_settings = load_player_settings;
    parts.make_price_db = [](const PlayerSettings& settings, int update_interval,
                             const std::function<void(const PriceListStatus&)>& on_status) {
        const GameLanguage* language = find_game_language(settings.language);
        PriceSources sources = PriceSources::defaults(settings.game_mode, language ? *language : english_language());
        if (settings.files_url) sources.files_url = *settings.files_url;
        if (settings.api_url) sources.api_url = *settings.api_url;
        sources.on_status = on_status;
        return std::make_unique<LocalPriceDB>(std::move(sources), update_interval);
    };
    parts.make_recognizer = [&tesseract](PriceLookup& price_db) {
        const GameLanguage& language = price_db.language();
        OcrEngines engines = OcrEngines::system(language);
        const std::string data(language.tesseract);
        const bool by_script = language.by_script;
        engines.tesseract = [&tesseract, data, by_script]() -> std::unique_ptr<OcrEngine> {
            // What loads from the start is English's; another language loads its own.
            if (!tesseract.valid() || data != "eng") return std::make_unique<TesseractOCR>(data, by_script);
            return std::make_unique<TesseractOCR>(tesseract.get());
        };
        auto recognizer = std::make_unique<ItemRecognizerV5>(
            *screen, [&price_db](const std::string& text) { return price_db.names_item(text); }, std::move(engines));
        // Not taken (Windows OCR, or another language): the engine goes once
        // it has loaded, on a thread of its own so the start does not wait.
        if (tesseract.valid()) std::thread([loading = std::move(tesseract)]() mutable { loading.get(); }).detach();
        return recognizer;
    };
    parts.set_recognizer_language = [](Recognizer& recognizer, const GameLanguage& language) {
        static_cast<ItemRecognizerV5&>(recognizer).set_language(language);
    };
    parts.make_tooltip = [](QWidget* master) { return std::make_unique<PriceTooltip>(master); };
    parts.make_update_checker = [](ControlWindow* gui) { return std::make_unique<UpdateChecker>(gui); };
    parts.make_price_history = [](const PlayerSettings& settings) {
        // Beside the store's price files.
        return std::make_unique<HistoryFetcher>(settings.files_url.value_or(std::string(config::PRICE_FILES_URL)));
    };
    return run_brimlook([] { return std::make_unique<ScannerGUI>(); }, std::move(parts));
}
