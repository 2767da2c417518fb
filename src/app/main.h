#pragma once
// The controller that ties the program together (price store, recognizer,
// tooltip, update checker, global listeners, hover loop) and the program
// entry beside it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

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

// How the controller makes its collaborators. The price store, recognizer,
// tooltip and update checker have no default; the rest default to the real
// system parts.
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

// The name a key press is matched by: the symbolic name when there is one,
// else the text form with every single quote removed.
std::string key_name(const platform::KeyEvent& key);

class Brimlook : public ScannerControl {
public:
    // gui may be null: the controller then drives itself.
    Brimlook(ControlWindow* gui, BrimlookParts parts);
    // make_window builds the control window (or gives null) on this thread
    // while the settings and the price list load on another.
    Brimlook(const std::function<ControlWindow*()>& make_window, BrimlookParts parts);
    ~Brimlook() override;
    Brimlook(const Brimlook&) = delete;
    Brimlook& operator=(const Brimlook&) = delete;

    void start_listeners();
    void on_mouse_move(int x, int y);
    void on_key_press(const platform::KeyEvent& key);
    void toggle_overlay() override;
    void start();
    void stop();
    void exit_program();
    // The control window was closed: tear down like exit, without its line
    // and without touching the window again.
    void end_after_window_closed();

    // The hover loop; runs on recognition_thread while running is set.
    void recognition_loop();

    // Calibration, for the control window's dialog.
    std::optional<Calibration> calibration() const override;
    Calibration detect_screen_resolution() override;
    Calibration set_game_scale(double scale) override;

    // The mode choice: saved and told on the console at once; the store
    // switches on a thread of its own, in the order chosen.
    GameMode game_mode() const override;
    void set_game_mode(GameMode mode) override;
    // The settings dialog: saved at once, the hideout levels handed to the
    // store and the value rows to the tooltip on the calling thread (both
    // are quick); a new game mode goes as through set_game_mode.
    PlayerChoices player_choices() const override;
    void set_player_choices(const PlayerChoices& choices) override;

    // The language of the item names in use: the player's choice, or the
    // game's own. The store and the recognizer follow it.
    const GameLanguage& language() const { return *current_language.load(); }

    bool is_running() const { return running.load(); }
    // Tests drive recognition_loop on their own thread.
    void set_running(bool value) { running.store(value); }

    struct PointerState {
        int x;
        int y;
        bool moved;
    };
    PointerState pointer() const;

private:
    // The settings, the language and the price list, with their console lines.
    void _open_store();
    // The store's news of its list, for the window once there is one.
    void _price_status(const PriceListStatus& status);
    void _start_scanning();
    // Clears running, hides the tooltip and shows the window idle.
    void _halt();
    void _shutdown();
    void _hover_pass(const char*& stage);
    bool _loop_should_continue();
    void _run_event_loop_with_interrupt();
    // Hands the chosen modes to the store, the latest only when several wait.
    void _mode_loop();
    // Says so, and has the mode loop hand the mode to the store.
    void _switch_mode(GameMode mode);
    // The store kept kept instead of refused (its prices are not published):
    // so are the settings and the window, unless the player chose again.
    void _mode_refused(GameMode refused, GameMode kept);
    // The language a choice stands for: itself, or the game's when empty.
    const GameLanguage& _resolve_language(const std::string& choice);
    // Says so, and has the mode loop hand the language to the store and the recognizer.
    void _switch_language(const GameLanguage& language);
    // On the mode loop's thread: the language to the store, then to the recognizer.
    void _hand_over_language(const GameLanguage& language);
    void _save_settings(const PlayerSettings& changed);
    // The settings' hideout levels to the store, their value rows to the tooltip.
    void _apply_choices(const PlayerSettings& chosen);
    // Asks for the shown item's last days, which go to the tooltip when they come.
    void _want_chart(const PriceInfo& info);

    BrimlookParts parts;
    std::atomic<bool> running{false};
    ControlWindow* gui;
    std::unique_ptr<PriceLookup> price_db;
    std::unique_ptr<Recognizer> recognizer;
    std::unique_ptr<Tooltip> tooltip;
    std::unique_ptr<UpdateCheckerControl> update_checker;
    // After the tooltip, so that its thread has ended before the tooltip goes.
    std::unique_ptr<HistoryFetcher> price_history;

    mutable std::mutex settings_mutex;
    PlayerSettings settings;

    std::atomic<const GameLanguage*> current_language{&english_language()};

    std::mutex status_mutex;  // guards the two fields below
    PriceListStatus last_status;
    ControlWindow* status_window = nullptr;  // gui, once it is built

    std::mutex mode_mutex;  // guards the six fields below
    std::condition_variable mode_wanted;
    std::optional<GameMode> pending_mode;
    GameMode store_mode = GameMode::regular;  // the last mode handed to the store
    const GameLanguage* pending_language = nullptr;
    const GameLanguage* store_language = nullptr;  // the last language handed over
    bool mode_loop_done = false;
    std::thread mode_thread;  // started by the first switch

    mutable std::mutex lock;  // guards the pointer fields
    int mouse_x = 0;
    int mouse_y = 0;
    bool mouse_moved = false;
    bool pointer_known = false;  // some movement was reported
    std::optional<std::pair<int, int>> calibration_pointer;  // where the pointer was at the last F8

    // Hover loop state, written only by the loop thread.
    double last_check_time = 0;
    std::optional<double> hover_start_time;
    std::optional<std::pair<int, int>> hover_position;
    bool is_hovering = false;
    std::optional<PriceInfo> current_item;

    // A start that comes while the previous loop is still finishing its
    // pass lets that loop go on instead of running a second one beside it.
    std::mutex loop_mutex;
    bool loop_active = false;
    std::thread recognition_thread;

    std::unique_ptr<platform::Listener> mouse_listener;
    std::unique_ptr<platform::Listener> keyboard_listener;
    std::atomic<bool> ending{false};
};

// The program entry: banner, administrator warning, control window and
// controller, the event loop, then the end of the process with status 0.
// Returns only when parts.end_process returns (tests).
int run_brimlook(const std::function<std::unique_ptr<ControlWindow>()>& make_control_window, BrimlookParts parts,
                 const std::function<bool()>& is_administrator = platform::is_administrator);
