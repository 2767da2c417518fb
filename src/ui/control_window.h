#pragma once
// The control window and the controller as each sees the other. The window
// asks; the controller decides and tells the window what to show.

#include <functional>
#include <optional>
#include <string>

#include "base/desktop.h"
#include "base/game_mode.h"
#include "base/price_info.h"
#include "ui/tooltip.h"

class QWidget;

// What the calibration dialog shows and changes.
struct Calibration {
    double game_scale = 1.0;
    int screen_width = 0;
    int screen_height = 0;
    int scan_width = 0;  // capture size at game_scale
    int scan_height = 0;
    int offset_x = 0;  // the capture's centre from the pointer
    int offset_y = 0;
    // The monitor the screen size and a detected scale are of: its number
    // (1: the primary) of how many, and its place on the desktop.
    int monitor = 1;
    int monitors = 1;
    DesktopRect monitor_rect;
};

// What the settings dialog shows and changes.
struct PlayerChoices {
    GameMode game_mode = GameMode::regular;
    int intel_center_level = 0;  // 0 to config::INTEL_CENTER_MAX_LEVEL
    int hideout_management_level = 0;  // 0 to config::HIDEOUT_MANAGEMENT_MAX_LEVEL
    ValueRows value_rows{};
    // The game's code of the item names' language ("ru"); empty: as the
    // game's own settings say.
    std::string language{};
    bool operator==(const PlayerChoices&) const = default;
};

// The controller as the control window uses it. Called on the UI thread.
class ScannerControl {
public:
    virtual ~ScannerControl() = default;
    // The button: starts scanning when idle, stops it when running, and
    // tells the window (start_scanner / stop_scanner) which it did.
    virtual void toggle_overlay() = 0;
    // None when there is no recognizer.
    virtual std::optional<Calibration> calibration() const = 0;
    virtual Calibration detect_screen_resolution() = 0;
    virtual Calibration set_game_scale(double scale) = 0;
    // The economy whose prices are shown, as the player chose it.
    virtual GameMode game_mode() const = 0;
    // The player's choice: kept, and returns at once; the prices follow.
    virtual void set_game_mode(GameMode mode) = 0;
    // Everything the settings dialog offers, as the controller keeps it.
    virtual PlayerChoices player_choices() const = 0;
    // The dialog's OK: kept and saved, and returns at once; values out of
    // range are clamped, and a new game mode is switched to as by set_game_mode.
    virtual void set_player_choices(const PlayerChoices& choices) = 0;
};

// The control window as the controller and the update checker use it.
// Every call may come from any thread; widget work runs on the UI thread.
class ControlWindow {
public:
    virtual ~ControlWindow() = default;
    virtual QWidget* root() = 0;  // may be null (tests)
    // Links the window to its controller, and shows the controller's game mode.
    virtual void set_scanner(ScannerControl* scanner) = 0;
    // Shows the running or idle state; the controller calls these as
    // scanning starts and stops.
    virtual void start_scanner() = 0;
    virtual void stop_scanner() = 0;
    virtual void show_calibration_dialog() = 0;
    virtual void show_update_notification(const std::string& new_version) = 0;
    virtual void update_stats(const std::string& item_name) = 0;
    // An item whose price was shown, for the raid's tally.
    virtual void add_to_tally(const PriceInfo&) {}
    virtual void update_ocr_scale() = 0;
    // The price list in use (its time), or a first download's progress;
    // shown in the window, which appears at once for a download.
    virtual void show_price_status(const PriceListStatus&) {}
    // The controller's game mode changed without the window's asking.
    virtual void show_game_mode(GameMode) {}
    // On the UI thread: handles the window's events until done() (asked
    // every few milliseconds) says stop. Before set_scanner, for the wait
    // on the first price list.
    virtual void run_until(const std::function<bool()>& done) { (void)done; }
    virtual void destroy() = 0;
    // Runs the toolkit event loop on the calling (main) thread until the
    // window is destroyed.
    virtual void run() = 0;
};
