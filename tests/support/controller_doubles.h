/*
 * Stands in for the store, recognizer, tooltip, update checker, input listeners and window a
 * controller works with, and runs it on virtual time. Doubles::parts() hands out factories; when
 * the controller calls one, it gets ownership of the new double while a raw pointer stays behind
 * for the test. The doubles keep their calls in vectors, stamped with FakeClock time where timing
 * matters, and can be told through public fields to fail or to run a hook. Calling the kept
 * on_move and on_key callbacks plays user input. Records guarded by a mutex are read through
 * getters that return copies.
 */
#pragma once
// Doubles for the controller's collaborators and a clock the test drives.
// Lifecycle calls are written to stdout as "#event" lines, so one capture
// shows them in order with the controller's own console lines.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>


#include "app/parts.h"
#include "app/update_checker.h"
#include "base/console.h"

// The leading "#" sets these apart from ordinary console lines: mark("gui.run") prints "#gui.run".
inline void mark(const std::string& event) { console::line("#" + event); }

// Virtual time in whole microseconds, so sums of sleeps are exact. Events
// scheduled at a time run (in order, on the sleeping thread) once a sleep
// reaches that time.
class FakeClock : public Clock {
public:
    // Added by now() only: at tick 0 now() gives 1000.0 and elapsed() gives 0.0. Scheduled events
    // and recorded call times use the elapsed() scale.
    static constexpr double base = 1000.0;

    double now() override {
        std::lock_guard<std::mutex> g(m_);
        return base + static_cast<double>(ticks_) / 1e6;
    }
    // Does no real waiting: time jumps ahead and due events run on the way. The yield lets other
    // threads in, since a loop that only sleeps here would otherwise spin.
    void sleep_for(double seconds) override {
        advance(seconds);
        std::this_thread::yield();
    }
    // Seconds since the start of the test.
    double elapsed() {
        std::lock_guard<std::mutex> g(m_);
        return static_cast<double>(ticks_) / 1e6;
    }
    // t counts from the start of the test, as elapsed() does. Events at the same tick run in the
    // order they were added, because a multimap inserts an equal key after the ones already there.
    void at(double t, std::function<void()> action) {
        std::lock_guard<std::mutex> g(m_);
        events_.emplace(to_ticks(t), std::move(action));
    }
    // Hops from event to event until none is due by the target. From 0, with events at 0.2 and
    // 0.5, advance(0.3) sets ticks_ to 200000, runs the first event, then sets ticks_ to 300000
    // and leaves the second queued.
    void advance(double seconds) {
        long long target;
        {
            std::lock_guard<std::mutex> g(m_);
            target = ticks_ + to_ticks(seconds);
        }
        while (true) {
            std::function<void()> action;
            {
                std::lock_guard<std::mutex> g(m_);
                // Looked up afresh each round, because an action may schedule more events; one
                // that is due by the target still runs within this advance.
                auto it = events_.begin();
                if (it == events_.end() || it->first > target) {
                    ticks_ = target;
                    return;
                }
                // An event scheduled in the past must not turn time back: one put at 0.1 when the
                // clock shows 0.4 runs with ticks_ still at 400000.
                ticks_ = std::max(ticks_, it->first);
                action = std::move(it->second);
                events_.erase(it);
            }
            // Runs with the lock released. An action may call now(), elapsed() or at(), and these
            // lock the same mutex, which one thread cannot lock twice.
            action();
        }
    }

private:
    // Adding a half before the cast rounds to the nearest microsecond, so a product that floating
    // point leaves at 289999.9999 gives 290000 and not 289999.
    static long long to_ticks(double s) { return static_cast<long long>(s * 1e6 + 0.5); }
    std::mutex m_;
    long long ticks_ = 0;
    std::multimap<long long, std::function<void()>> events_;
};

// Knows a fixed set of names and gives each item the same price. Mode and language changes are
// recorded with the id of the calling thread, so a test can check where the controller makes them.
class FakeStore : public PriceLookup {
public:
    FakeStore(std::set<std::string> known, GameMode mode) : known_(std::move(known)), mode_(mode) {
        mark("make_price_db");
    }
    void start_auto_update() override { mark("start_auto_update"); }
    // Matches the whole name exactly. An unknown name gives null, and get_price_info()
    // dereferences its item, so it may only be called after a hit.
    ItemRecord search_item(const std::string& name) const override {
        if (!known_.count(name)) return nullptr;
        auto item = std::make_shared<Item>();
        item->name = name;
        return item;
    }
    PriceInfo get_price_info(const ItemRecord& item) const override {
        PriceInfo info;
        info.name = item->name.value_or("");
        // "Bolts" gets the short name "Bol"; an item without a name gets two empty strings.
        info.short_name = info.name.substr(0, 3);
        info.flea_price = 12345;
        return info;
    }
    bool names_item(const std::string& text) const override { return known_.count(text) > 0; }

    GameMode game_mode() const override {
        std::lock_guard<std::mutex> g(m_);
        return mode_;
    }
    // Records the switch and its thread; during_switch stands for the
    // download a real store may wait for. A mode in unpublished is turned down.
    GameMode set_game_mode(GameMode mode) override {
        {
            std::lock_guard<std::mutex> g(m_);
            // Recorded before the hook and the check below, so a mode that is turned down still
            // shows up in switches().
            switches_.push_back({mode, std::this_thread::get_id()});
        }
        // Called without the lock, so a hook that blocks does not hold up other threads; until it
        // returns, game_mode() still answers with the old mode.
        if (during_switch) during_switch(mode);
        std::lock_guard<std::mutex> g(m_);
        if (!unpublished.count(mode)) mode_ = mode;
        // The caller learns from this what is in force: for an unpublished mode it is the previous
        // one.
        return mode_;
    }
    std::set<GameMode> unpublished;  // set before the first switch
    struct Switch {
        GameMode mode;
        std::thread::id thread;
    };
    std::vector<Switch> switches() const {
        std::lock_guard<std::mutex> g(m_);
        return switches_;
    }
    std::function<void(GameMode)> during_switch;  // set before the first switch

    // Intel Center and Hideout Management, as handed over.
    void set_player_levels(int intel_center, int hideout_management) override {
        mark("set_player_levels(" + std::to_string(intel_center) + ", " + std::to_string(hideout_management) + ")");
        std::lock_guard<std::mutex> g(m_);
        levels_.emplace_back(intel_center, hideout_management);
    }
    std::vector<std::pair<int, int>> levels() const {
        std::lock_guard<std::mutex> g(m_);
        return levels_;
    }

    // Sets the starting language without recording it, so language_switches() holds only later
    // changes. It takes no lock and belongs before the store is shared with other threads.
    void made_for(const GameLanguage& language) { language_ = &language; }
    // The languages handed over after the start, and their threads.
    void set_language(const GameLanguage& language) override {
        std::lock_guard<std::mutex> g(m_);
        languages_.push_back({&language, std::this_thread::get_id()});
        language_ = &language;
    }
    const GameLanguage& language() const override {
        std::lock_guard<std::mutex> g(m_);
        return *language_;
    }
    struct LanguageSwitch {
        const GameLanguage* language;
        std::thread::id thread;
    };
    std::vector<LanguageSwitch> language_switches() const {
        std::lock_guard<std::mutex> g(m_);
        return languages_;
    }

private:
    std::set<std::string> known_;
    mutable std::mutex m_;
    GameMode mode_;
    std::vector<Switch> switches_;
    std::vector<std::pair<int, int>> levels_;
    // Borrowed, so the language object must outlive the store. Starting with English means
    // language() has something to refer to even when made_for() is not called.
    const GameLanguage* language_ = &english_language();
    std::vector<LanguageSwitch> languages_;
};

// Scripted through its public fields: result is what a recognition returns, failure is thrown
// instead when set, and during runs before either is read, so it can still change the outcome of
// the call in progress.
class FakeRecognizer : public Recognizer {
public:
    struct Call {
        int x, y;
        double at;
    };
    FakeRecognizer(PriceLookup& store, FakeClock& clock) : store(&store), clock_(clock) { mark("make_recognizer"); }

    std::optional<std::string> recognize_item_at_position(int x, int y) override {
        // Stamped before during runs, so the time is that of the start of the recognition even
        // when the hook advances the clock.
        calls.push_back({x, y, clock_.elapsed()});
        ++call_count;
        if (during) during();
        if (failure) throw std::runtime_error(*failure);
        return result;
    }
    // Acts as if a 2560 by 1440 screen had been found: scale goes from 1.0 to about 1.33. The
    // monitor field is left alone, so a test that needs a matching one sets it.
    void detect_screen_resolution() override {
        width = 2560;
        height = 1440;
        scale = 2560.0 / 1920.0;
    }
    // The position is only logged; the outcome is the same for every x and y.
    void detect_screen_resolution_at(int x, int y) override {
        detected_at.emplace_back(x, y);
        detect_screen_resolution();
    }
    double get_game_scale() const override { return scale; }
    void set_game_scale(double s) override { scale = s; }
    int get_screen_width() const override { return width; }
    int get_screen_height() const override { return height; }
    MonitorInUse monitor_in_use() const override { return monitor; }

    double scale = 1.0;
    int width = 1920, height = 1080;
    MonitorInUse monitor{{0, 0, 1920, 1080}, 0, 1};
    std::vector<std::pair<int, int>> detected_at;  // the pointers detect_screen_resolution_at was given

    // Lets a test check which store the recognizer was made with; no lookup is done through it
    // here.
    PriceLookup* store;
    std::optional<std::string> result;
    std::optional<std::string> failure;
    std::function<void()> during;  // runs inside a recognition (time passing, moves)
    std::vector<Call> calls;  // read only once the loop has stopped
    std::atomic<int> call_count{0};  // safe to read while it runs

private:
    FakeClock& clock_;
};

// Records each tooltip call with its time instead of drawing. Calls, rows and histories are
// guarded by m_, while the failure flags and event_loop are plain fields, to be set before another
// thread uses the tooltip.
class FakeTooltip : public Tooltip {
public:
    struct Call {
        std::string what;  // "show", "hide", "move"
        int x, y;
        double at;
        std::string name;
    };
    FakeTooltip(QWidget* master, FakeClock& clock) : master(master), clock_(clock) {
        mark(master ? "make_tooltip(root)" : "make_tooltip(none)");
    }
    void show_price_info(const PriceInfo& info, int x, int y) override {
        record({"show", x, y, clock_.elapsed(), info.name});
    }
    void hide() override {
        // Recorded before the throw, so a hide that fails still appears in snapshot().
        record({"hide", 0, 0, clock_.elapsed(), ""});
        if (fail_hide) throw std::runtime_error("hide failed");
    }
    void update_position(int x, int y) override { record({"move", x, y, clock_.elapsed(), ""}); }
    void destroy() override {
        mark("tooltip.destroy");
        if (fail_destroy) throw std::runtime_error("destroy failed");
    }
    void run_event_loop() override {
        mark("tooltip.run_event_loop");
        // The hook takes the place of the blocking loop; without one the call returns at once.
        if (event_loop) event_loop();
    }
    void set_value_rows(const ValueRows& rows) override {
        std::lock_guard<std::mutex> g(m_);
        value_rows_.push_back(rows);
    }
    std::vector<ValueRows> value_rows() {
        std::lock_guard<std::mutex> g(m_);
        return value_rows_;
    }
    // Recorded as "chart" calls, with the item's id as the name.
    void show_price_history(const PriceHistory& history) override {
        {
            // The lock has a scope of its own because record() locks the same mutex, and holding
            // it across that call would deadlock.
            std::lock_guard<std::mutex> g(m_);
            histories_.push_back(history);
        }
        record({"chart", 0, 0, clock_.elapsed(), history.item_id});
    }
    std::vector<PriceHistory> histories() {
        std::lock_guard<std::mutex> g(m_);
        return histories_;
    }

    std::vector<Call> snapshot() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }
    // Works on a snapshot, so the lock is held only for the copy. With show, move, show, hide
    // recorded, count("show") gives 2.
    int count(const std::string& what) {
        int n = 0;
        for (const auto& c : snapshot()) n += c.what == what;
        return n;
    }

    QWidget* master;
    bool fail_hide = false;
    bool fail_destroy = false;
    std::function<void()> event_loop;

private:
    // Callers read the clock while building the Call, before m_ is taken, so the clock's mutex and
    // this one are not held together.
    void record(Call c) {
        std::lock_guard<std::mutex> g(m_);
        calls_.push_back(std::move(c));
    }
    FakeClock& clock_;
    std::mutex m_;
    std::vector<Call> calls_;
    std::vector<ValueRows> value_rows_;
    std::vector<PriceHistory> histories_;
};

// Makes no checks and only marks its start and stop; gui is kept so that a test can see which
// window it was given.
class FakeUpdateChecker : public UpdateCheckerControl {
public:
    explicit FakeUpdateChecker(ControlWindow* gui) : gui(gui) {
        mark(gui ? "make_update_checker(gui)" : "make_update_checker(none)");
    }
    void start_auto_check() override { mark("start_auto_check"); }
    void stop() override { mark("update_checker.stop"); }
    ControlWindow* gui;
};

// The name tells the listeners apart in the console: "mouse_listener" marks
// "#mouse_listener.start". stops shows whether a listener was stopped more than once.
class FakeListener : public platform::Listener {
public:
    FakeListener(std::string name) : name_(std::move(name)) {}
    void start() override { mark(name_ + ".start"); }
    void stop() override {
        mark(name_ + ".stop");
        ++stops;
    }
    int stops = 0;

private:
    std::string name_;
};

// Behaves like the real control window, synchronously.
class FakeWindow : public ControlWindow {
public:
    QWidget* root() override { return root_; }
    // Null is accepted and marked as "none", so the detaching of the controller can be seen in the
    // console order.
    void set_scanner(ScannerControl* s) override {
        mark(s ? "gui.set_scanner(controller)" : "gui.set_scanner(none)");
        scanner = s;
    }
    void start_scanner() override { mark("gui.start_scanner"); }
    void stop_scanner() override { mark("gui.stop_scanner"); }
    // The button, as the real window's toggle_scanner does it.
    void click() {
        mark("gui.click");
        // Needs a controller from set_scanner() first, since the pointer is used unchecked.
        scanner->toggle_overlay();
    }
    void show_calibration_dialog() override { mark("gui.show_calibration_dialog"); }
    void show_update_notification(const std::string&) override {}
    void update_stats(const std::string& name) override {
        // Kept before the throw, so a test can see that the update was tried.
        stats.push_back(name);
        if (fail_stats) throw std::runtime_error("widget gone");
    }
    void add_to_tally(const PriceInfo& info) override { tallied.push_back(info.name); }
    void update_ocr_scale() override { mark("gui.update_ocr_scale"); }
    void destroy() override {
        mark("gui.destroy");
        if (fail_destroy) throw std::runtime_error("destroy failed");
    }
    void run() override {
        mark("gui.run");
        // A test puts its script here, to run while the controller believes the window is open;
        // without it run() returns at once.
        if (on_run) on_run();
    }
    void show_game_mode(GameMode mode) override {
        std::lock_guard<std::mutex> g(shown_mutex);
        shown_modes.push_back(mode);
    }
    void show_price_status(const PriceListStatus& status) override {
        std::lock_guard<std::mutex> g(shown_mutex);
        statuses.push_back(status);
    }
    // What the controller had it show, from any thread.
    std::vector<GameMode> modes_shown() const {
        std::lock_guard<std::mutex> g(shown_mutex);
        return shown_modes;
    }
    std::vector<PriceListStatus> statuses_shown() const {
        std::lock_guard<std::mutex> g(shown_mutex);
        return statuses;
    }

    ScannerControl* scanner = nullptr;
    std::vector<std::string> stats;
    std::vector<std::string> tallied;  // the names of the items handed to the tally
    bool fail_stats = false;
    bool fail_destroy = false;
    std::function<void()> on_run;

private:
    mutable std::mutex shown_mutex;
    std::vector<GameMode> shown_modes;
    std::vector<PriceListStatus> statuses;
    // Never dereferenced: only tells the tooltip factory that a root exists.
    QWidget* root_ = reinterpret_cast<QWidget*>(&stats);
};

// Parts wired to the doubles; the raw pointers stay valid while the
// controller lives.
struct Doubles {
    // Shared with the controller through parts() and passed by reference to the recognizer and
    // tooltip, so all recorded times are on one scale.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Copied into the store when it is made; changes after that do not reach it.
    std::set<std::string> known_items{"Salewa first aid kit", "Bolts"};
    // This and the pointers below are null until the controller calls the matching factory.
    FakeStore* store = nullptr;
    FakeRecognizer* recognizer = nullptr;
    FakeTooltip* tooltip = nullptr;
    FakeUpdateChecker* update_checker = nullptr;
    FakeListener* mouse = nullptr;
    FakeListener* keys = nullptr;
    platform::PointerCallback on_move;
    platform::KeyCallback on_key;
    std::vector<int> ended;
    int price_update_interval = 0;
    // What load_settings gives, what the store was made for, what was saved.
    PlayerSettings settings;
    // Stays empty until make_price_db runs, which also tells a test whether a store was made at
    // all.
    std::optional<PlayerSettings> store_settings;
    // Saves come from the controller's mode thread too.
    std::vector<PlayerSettings> saves() const {
        std::lock_guard<std::mutex> g(saves_mutex);
        return saves_;
    }
    mutable std::mutex saves_mutex;
    std::vector<PlayerSettings> saves_;
    // What the store was given to tell of its list.
    std::function<void(const PriceListStatus&)> price_status;
    // What the game's own settings say, and the recognizer's languages.
    const GameLanguage* detected = &english_language();
    std::vector<const GameLanguage*> recognizer_languages() const {
        std::lock_guard<std::mutex> g(languages_mutex);
        return recognizer_languages_;
    }
    mutable std::mutex languages_mutex;
    std::vector<const GameLanguage*> recognizer_languages_;

    // The lambdas capture this, so the Doubles object must outlive the controller and its parts.
    // Calling a factory a second time points the field at the newer object.
    BrimlookParts parts() {
        BrimlookParts p;
        p.load_settings = [this] { return settings; };
        p.save_settings = [this](const PlayerSettings& s) {
            std::lock_guard<std::mutex> g(saves_mutex);
            saves_.push_back(s);
        };
        // The written return type matters: a deduced one would drop the reference and return a
        // copy.
        p.detect_language = [this]() -> const GameLanguage& { return *detected; };
        p.set_recognizer_language = [this](Recognizer&, const GameLanguage& language) {
            std::lock_guard<std::mutex> g(languages_mutex);
            recognizer_languages_.push_back(&language);
        };
        p.make_price_db = [this](const PlayerSettings& chosen, int update_interval,
                                 const std::function<void(const PriceListStatus&)>& on_status) {
            // Kept so that a test can report a price list status to the controller whenever it
            // likes.
            price_status = on_status;
            price_update_interval = update_interval;
            store_settings = chosen;
            auto s = std::make_unique<FakeStore>(known_items, chosen.game_mode);
            // A language code that is not found leaves the store with its default, English.
            if (const GameLanguage* language = find_game_language(chosen.language)) s->made_for(*language);
            store = s.get();
            return s;
        };
        p.make_recognizer = [this](PriceLookup& db) {
            auto r = std::make_unique<FakeRecognizer>(db, *clock);
            recognizer = r.get();
            return r;
        };
        p.make_tooltip = [this](QWidget* master) {
            auto t = std::make_unique<FakeTooltip>(master, *clock);
            tooltip = t.get();
            return t;
        };
        p.make_update_checker = [this](ControlWindow* gui) {
            auto u = std::make_unique<FakeUpdateChecker>(gui);
            update_checker = u.get();
            return u;
        };
        p.make_pointer_listener = [this](platform::PointerCallback cb) {
            on_move = std::move(cb);
            auto l = std::make_unique<FakeListener>("mouse_listener");
            mouse = l.get();
            return l;
        };
        p.make_key_listener = [this](platform::KeyCallback cb) {
            on_key = std::move(cb);
            auto l = std::make_unique<FakeListener>("keyboard_listener");
            keys = l.get();
            return l;
        };
        p.clock = clock;
        // Only records the status, so unlike a real exit the code after the call goes on running.
        p.end_process = [this](int status) {
            mark("end_process(" + std::to_string(status) + ")");
            ended.push_back(status);
        };
        return p;
    }
};
