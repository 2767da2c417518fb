#pragma once
// How the controller makes its collaborators: the real ones in main(),
// doubles in the tests. With the two small system parts defined here: the
// clock of the hover loop and the end of the process.

#include <functional>
#include <memory>

#include "app/game_settings.h"
#include "app/settings.h"
#include "app/update_checker.h"
#include "platform/platform.h"
#include "prices/history_fetcher.h"
#include "prices/price_lookup.h"
#include "reading/recognizer.h"
#include "ui/control_window.h"
#include "ui/tooltip.h"

class QWidget;

// Time source of the hover loop: monotonic seconds, and sleeping. Tests use a
// clock whose sleep advances virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    virtual void sleep_for(double seconds) = 0;
};

std::shared_ptr<Clock> make_steady_clock();

// Flushes the console and ends the process at once with the status, without
// running static destructors under threads that may still be inside a library.
[[noreturn]] void end_process_now(int status);

// The price store, recognizer, tooltip and update checker have no default;
// the rest default to the real system parts.
struct BrimlookParts {
    // The player's settings: read once as the controller starts (after the
    // banner, so a warning about the file comes with the start-up lines), and
    // saved on each change the player makes.
    std::function<PlayerSettings()> load_settings = load_player_settings;
    std::function<void(const PlayerSettings&)> save_settings = [](const PlayerSettings& s) { save_player_settings(s); };
    // The game's language where the player chose none: as the game's own
    // settings file says (tests point it elsewhere).
    std::function<const GameLanguage&()> detect_language = []() -> const GameLanguage& {
        return detect_game_language(game_settings_file());
    };
    // The store for the settings' game mode, language and price sources;
    // settings.language is the language in use (chosen or detected), never
    // empty. update_interval: seconds between price refreshes. on_status is
    // to be told of the list in use, from the first download on.
    std::function<std::unique_ptr<PriceLookup>(const PlayerSettings& settings, int update_interval,
                                               const std::function<void(const PriceListStatus&)>& on_status)>
        make_price_db;
    // Receives the store so the recognizer can be given its name check, and
    // the language in use (price_db.language()) to read.
    std::function<std::unique_ptr<Recognizer>(PriceLookup& price_db)> make_recognizer;
    // Gives the recognizer the language in use after each change (off the
    // UI thread); none: the recognizer keeps reading as it was made to.
    std::function<void(Recognizer& recognizer, const GameLanguage& language)> set_recognizer_language;
    // master: the control window's root, or null for a tooltip with its own root.
    std::function<std::unique_ptr<Tooltip>(QWidget* master)> make_tooltip;
    std::function<std::unique_ptr<UpdateCheckerControl>(ControlWindow* gui)> make_update_checker;
    // The price history of the items shown, for the price window's chart,
    // from the settings' price files; none, or null from it: no chart.
    std::function<std::unique_ptr<HistoryFetcher>(const PlayerSettings& settings)> make_price_history;
    std::function<std::unique_ptr<platform::Listener>(platform::PointerCallback)> make_pointer_listener =
        platform::make_pointer_listener;
    std::function<std::unique_ptr<platform::Listener>(platform::KeyCallback)> make_key_listener =
        platform::make_key_listener;
    std::shared_ptr<Clock> clock = make_steady_clock();
    // Ends the process; tests record the call instead.
    std::function<void(int status)> end_process = [](int status) { end_process_now(status); };
};
