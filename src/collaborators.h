#pragma once
// Plain records that cross modules, and the small interfaces through which
// the controller, the control window and the update checker reach each other.
// The real classes implement them; tests drive the controller with doubles.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class QWidget;

// One item of the price API's answer, kept whole as received. The pointer
// shares ownership of the store snapshot that holds it (aliasing shared_ptr),
// so a record stays valid after the store swaps in a newer list.
// A null pointer means "no item".
using ItemRecord = std::shared_ptr<const rapidjson::Value>;

struct TraderPrice {
    std::string trader;
    std::optional<double> price;  // nullopt: null in the record
    bool operator==(const TraderPrice&) const = default;
};

struct PriceInfo {
    std::string name;
    std::string short_name;
    std::optional<double> avg_24h;     // nullopt: null in the record
    std::optional<double> flea_price;  // nullopt: null in the record
    std::vector<TraderPrice> trader_prices;
    bool operator==(const PriceInfo&) const = default;
};

// Price store as the hover loop uses it.
class PriceLookup {
public:
    virtual ~PriceLookup() = default;
    virtual void start_auto_update() = 0;
    virtual ItemRecord search_item(const std::string& item_name) const = 0;
    virtual PriceInfo get_price_info(const ItemRecord& item_data) const = 0;
    // "Does this text name an item": exact key, normalized key or near full
    // name; never the substring fallback. Handed to the recognizer.
    virtual bool names_item(const std::string& text) const = 0;
};

// Recognizer as the controller and the control window use it.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual std::optional<std::string> recognize_item_at_position(int x, int y) = 0;
    virtual void detect_screen_resolution() = 0;
    virtual double get_game_scale() const = 0;
    virtual void set_game_scale(double scale) = 0;
    virtual int get_screen_width() const = 0;
    virtual int get_screen_height() const = 0;
};

// Price tooltip: every call may come from any thread and returns at once.
class Tooltip {
public:
    virtual ~Tooltip() = default;
    virtual void show_price_info(const PriceInfo& info, int x, int y) = 0;
    virtual void hide() = 0;
    virtual void update_position(int x, int y) = 0;
    virtual void destroy() = 0;
    // Runs the tooltip root's event loop until the root is destroyed
    // (used by a controller without a control window).
    virtual void run_event_loop() = 0;
};

class UpdateCheckerControl {
public:
    virtual ~UpdateCheckerControl() = default;
    virtual void start_auto_check() = 0;
    virtual void stop() = 0;  // returns at once
};

class ScannerControl;

// Control window as the controller and the update checker use it.
// Every call may come from any thread; widget work runs on the UI thread.
class ControlWindow {
public:
    virtual ~ControlWindow() = default;
    virtual QWidget* root() = 0;  // may be null (tests)
    virtual void set_scanner(ScannerControl* scanner) = 0;
    virtual void start_scanner() = 0;
    virtual void stop_scanner() = 0;
    virtual void show_calibration_dialog() = 0;
    virtual void show_update_notification(const std::string& new_version) = 0;
    virtual void update_stats(const std::string& item_name) = 0;
    virtual void update_ocr_scale() = 0;
    virtual void destroy() = 0;
    // Runs the toolkit event loop on the calling (main) thread until the
    // window is destroyed.
    virtual void run() = 0;
};

// The controller as the control window uses it.
class ScannerControl {
public:
    virtual ~ScannerControl() = default;
    virtual void start() = 0;
    virtual bool is_running() const = 0;
    virtual void set_running(bool running) = 0;
    virtual Tooltip* get_tooltip() = 0;        // may be null
    virtual Recognizer* get_recognizer() = 0;  // may be null
};
