#pragma once
// The controller that ties the program together (price store, recognizer,
// tooltip, update checker, global listeners, hover loop).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/hover_tracker.h"
#include "app/parts.h"
#include "app/settings.h"
#include "app/store_switcher.h"
#include "app/update_checker.h"
#include "platform/platform.h"
#include "prices/history_fetcher.h"
#include "prices/price_lookup.h"
#include "reading/recognizer.h"
#include "ui/control_window.h"
#include "ui/tooltip.h"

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
    // The tracker's recognize step: the item at (x, y) read, looked up and shown.
    void _show_item_at(int x, int y, const char*& stage);
    bool _loop_should_continue();
    void _run_event_loop_with_interrupt();
    // Says so, and has the switcher hand the mode to the store.
    void _switch_mode(GameMode mode);
    // The store kept kept instead of refused (its prices are not published):
    // so are the settings and the window, unless the player chose again.
    void _mode_refused(GameMode refused, GameMode kept);
    // The language a choice stands for: itself, or the game's when empty.
    const GameLanguage& _resolve_language(const std::string& choice);
    // Says so, and has the switcher hand the language to the store and the recognizer.
    void _switch_language(const GameLanguage& language);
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
    // Made with the store; after the store and the recognizer it hands to.
    std::unique_ptr<StoreSwitcher> store_switcher;

    mutable std::mutex settings_mutex;
    PlayerSettings settings;

    std::atomic<const GameLanguage*> current_language{&english_language()};

    std::mutex status_mutex;  // guards the two fields below
    PriceListStatus last_status;
    ControlWindow* status_window = nullptr;  // gui, once it is built

    mutable std::mutex lock;  // guards the pointer fields
    int mouse_x = 0;
    int mouse_y = 0;
    bool mouse_moved = false;
    double mouse_moved_at = 0;  // the hover clock's reading at the latest report
    bool pointer_known = false;  // some movement was reported
    std::optional<std::pair<int, int>> calibration_pointer;  // where the pointer was at the last F8

    // Written only by the loop thread.
    HoverTracker hover;

    // A start that comes while the previous loop is still finishing its
    // pass lets that loop go on instead of running a second one beside it.
    std::mutex loop_mutex;
    bool loop_active = false;
    std::thread recognition_thread;

    std::unique_ptr<platform::Listener> mouse_listener;
    std::unique_ptr<platform::Listener> keyboard_listener;
    std::atomic<bool> ending{false};
};
