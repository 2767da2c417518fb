// The program: the real parts wired into the controller and its entry.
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
#include "ui/gui.h"
#include "ui/overlay.h"

int main(int argc, char** argv) {
    platform::prepare_console();
    QApplication app(argc, argv);
    // Lives until the process ends, like every part the controller owns.
    static std::unique_ptr<platform::Screen> screen = platform::make_system_screen();

    BrimlookParts parts;
    parts.load_settings = load_player_settings;
    parts.make_price_db = [](const PlayerSettings& settings, int update_interval) {
        const GameLanguage* language = find_game_language(settings.language);
        PriceSources sources = PriceSources::defaults(settings.game_mode, language ? *language : english_language());
        if (settings.files_url) sources.files_url = *settings.files_url;
        if (settings.api_url) sources.api_url = *settings.api_url;
        return std::make_unique<LocalPriceDB>(std::move(sources), update_interval);
    };
    parts.make_recognizer = [](PriceLookup& price_db) {
        return std::make_unique<ItemRecognizerV5>(
            *screen, [&price_db](const std::string& text) { return price_db.names_item(text); }, price_db.language());
    };
    parts.set_recognizer_language = [](Recognizer& recognizer, const GameLanguage& language) {
        static_cast<ItemRecognizerV5&>(recognizer).set_language(language);
    };
    parts.make_tooltip = [](QWidget* master) { return std::make_unique<PriceTooltip>(master); };
    parts.make_update_checker = [](ControlWindow* gui) { return std::make_unique<UpdateChecker>(gui); };
    return run_brimlook([] { return std::make_unique<ScannerGUI>(); }, std::move(parts));
}
