// The controller with doubles for every collaborator: construction order and
// its console lines, hotkeys, start/stop/exit, and the program entry.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/controller.h"
#include "app/entry.h"
#include "app/hotkeys.h"
#include "eventually.h"
#include "console_lines.h"
#include "controller_doubles.h"

// Read as PvP and PvE in failure messages.
void PrintTo(GameMode mode, std::ostream* out) { *out << game_mode_label(mode); }

// Read as {mode, levels, threshold, rows} in failure messages.
void PrintTo(const PlayerChoices& c, std::ostream* out) {
    const ValueRows& r = c.value_rows;
    *out << "{" << game_mode_label(c.game_mode) << ", " << c.intel_center_level << "/" << c.hideout_management_level
         << ", " << r.per_slot_threshold << ", " << r.per_slot << r.best_sale << r.flea_after_fee << r.trend << r.needed
         << "}";
}

namespace {

const char* const startup_lines =
    "[INFO] Game mode: PvP\n"
    "[INFO] Game language: English (en)\n"
    "[INFO] Initializing local price database...\n"
    "#make_price_db\n"
    "#set_player_levels(0, 0)\n"
    "#start_auto_update\n"
    "[INFO] Initializing OCR...\n"
    "#make_recognizer\n";
const char* const startup_tail =
    "Brimlook initialized\n"
    "Version: 1.0.5\n"
    "Hotkeys:\n"
    "  F8 - OCR Calibration\n"
    "  F9 - Toggle scanner\n"
    "  F10 - Exit\n"
    "#mouse_listener.start\n"
    "#keyboard_listener.start\n"
    "[INFO] Hotkeys active\n"
    "#start_auto_check\n";

platform::KeyEvent named(const std::string& n) { return {n, ""}; }
platform::KeyEvent text(const std::string& t) { return {std::nullopt, t}; }

struct Rig {
    explicit Rig(bool with_gui, PlayerSettings settings = {}) {
        d.settings = std::move(settings);
        if (with_gui) gui = std::make_unique<FakeWindow>();
        controller = std::make_unique<Brimlook>(gui.get(), d.parts());
        if (gui) gui->set_scanner(controller.get());
    }
    void press(const platform::KeyEvent& key) { d.on_key(key); }

    Doubles d;
    std::unique_ptr<FakeWindow> gui;
    std::unique_ptr<Brimlook> controller;
};

}  // namespace

TEST(Construction, MakesPartsInOrderAndPrintsStartupLines) {
    for (bool with_gui : {true, false}) {
        SCOPED_TRACE(with_gui ? "with control window" : "without control window");
        capture_console();
        Doubles d;
        FakeWindow gui;
        Brimlook controller(with_gui ? &gui : nullptr, d.parts());
        const std::string out = captured_console();
        const std::string middle = with_gui ? "#make_tooltip(root)\n#make_update_checker(gui)\n"
                                            : "#make_tooltip(none)\n#make_update_checker(none)\n";
        EXPECT_EQ(out, startup_lines + middle + startup_tail);
        EXPECT_EQ(d.update_checker->gui, with_gui ? &gui : nullptr);
        EXPECT_EQ(d.price_update_interval, 600);
        EXPECT_FALSE(controller.is_running());
        // The recognizer is handed the store for its "names an item" check.
        ASSERT_EQ(d.recognizer->store, d.store);
        EXPECT_TRUE(d.recognizer->store->names_item("Bolts"));
        EXPECT_FALSE(d.recognizer->store->names_item("Blots"));
    }
}

// The saved mode is told before the store is made, and the store is made for it.
TEST(Construction, StartsInTheSavedGameMode) {
    for (const GameMode mode : {GameMode::regular, GameMode::pve}) {
        SCOPED_TRACE(game_mode_label(mode));
        Doubles d;
        d.settings.game_mode = mode;
        d.settings.api_url = "http://127.0.0.1:9/graphql";
        capture_console();
        FakeWindow gui;
        Brimlook controller(&gui, d.parts());
        const std::string out = captured_console();
        EXPECT_EQ(out.substr(0, out.find("#make_price_db")),
                  "[INFO] Game mode: " + std::string(game_mode_label(mode)) +
                      "\n[INFO] Game language: English (en)\n[INFO] Initializing local price database...\n");
        ASSERT_TRUE(d.store_settings);
        PlayerSettings for_store = d.settings;
        for_store.language = "en";  // the language in use: the game's, as none was chosen
        EXPECT_EQ(*d.store_settings, for_store);
        EXPECT_EQ(controller.game_mode(), mode);
        EXPECT_TRUE(d.store->switches().empty()) << "made for the mode: nothing to switch";
        EXPECT_TRUE(d.saves().empty()) << "nothing changed, nothing saved";
    }
}

// The window is built on the constructing thread (its widgets' own) while the
// store loads on another; the console lines keep their order.
TEST(Construction, BuildsTheWindowWhileTheStoreLoads) {
    Doubles d;
    BrimlookParts parts = d.parts();
    std::atomic<bool> window_begun{false}, store_begun{false};
    bool store_saw_window = false, window_saw_store = false;
    std::thread::id window_thread, store_thread;
    parts.make_price_db = [&, make = parts.make_price_db](const PlayerSettings& settings, int interval,
                                                          const std::function<void(const PriceListStatus&)>& status) {
        store_thread = std::this_thread::get_id();
        store_begun = true;
        store_saw_window = eventually([&] { return window_begun.load(); });
        return make(settings, interval, status);
    };
    FakeWindow gui;
    capture_console();
    Brimlook controller(
        [&]() -> ControlWindow* {
            window_thread = std::this_thread::get_id();
            window_begun = true;
            window_saw_store = eventually([&] { return store_begun.load(); });
            return &gui;
        },
        std::move(parts));
    const std::string out = captured_console();
    EXPECT_TRUE(store_saw_window && window_saw_store) << "one after the other";
    EXPECT_EQ(window_thread, std::this_thread::get_id());
    EXPECT_NE(store_thread, std::this_thread::get_id());
    EXPECT_EQ(out, std::string(startup_lines) + "#make_tooltip(root)\n#make_update_checker(gui)\n" + startup_tail);
    EXPECT_EQ(d.update_checker->gui, &gui);
}

// A store that cannot be made fails the construction after the window is
// built, and nothing waits.
TEST(Construction, StoreThatCannotBeMadeFailsIt) {
    Doubles d;
    BrimlookParts parts = d.parts();
    parts.make_price_db = [](const PlayerSettings&, int,
                             const std::function<void(const PriceListStatus&)>&) -> std::unique_ptr<PriceLookup> {
        throw std::runtime_error("no room for the price list");
    };
    FakeWindow gui;
    bool built = false;
    capture_console();
    EXPECT_THROW(Brimlook(
                     [&]() -> ControlWindow* {
                         built = true;
                         return &gui;
                     },
                     std::move(parts)),
                 std::runtime_error);
    captured_console();
    EXPECT_TRUE(built);
}

TEST(Construction, ListenerThatCannotStartLeavesTheRestWorking) {
    Doubles d;
    BrimlookParts parts = d.parts();
    parts.make_key_listener = [](platform::KeyCallback) -> std::unique_ptr<platform::Listener> {
        throw std::runtime_error("cannot open the X display");
    };
    capture_console();
    FakeWindow gui;
    Brimlook controller(&gui, std::move(parts));
    const std::string out = captured_console();
    EXPECT_NE(out.find("[ERROR] Key listener failed: cannot open the X display\n"), std::string::npos);
    EXPECT_NE(out.find("[INFO] Hotkeys active\n#start_auto_check\n"), std::string::npos);
    controller.exit_program();  // nothing to stop for the missing listener
    EXPECT_EQ(d.ended, std::vector<int>{0});
}

TEST(KeyName, SymbolicNameElseTextWithoutQuotes) {
    struct Case {
        platform::KeyEvent key;
        std::string expected;
    } cases[] = {
        {named("f9"), "f9"}, {{std::string("f10"), "x"}, "f10"},  // the name wins over the text
        {text("a"), "a"},    {text("'a'"), "a"},
        {text("'"), ""},     {{std::string(""), "'b'"}, "b"},  // an empty name counts as none
        {text("ö"), "ö"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name(c.key), c.expected) << c.key.text;
}

TEST(Hotkeys, CharacterAndOtherKeysDoNothing) {
    for (bool with_gui : {true, false}) {
        Rig rig(with_gui);
        capture_console();
        for (const auto& key : {text("a"), text("'9'"), named("f11"), named("enter"), text("f"), named("f")})
            rig.press(key);
        EXPECT_EQ(captured_console(), "");
        EXPECT_FALSE(rig.controller->is_running());
        EXPECT_TRUE(rig.d.ended.empty());
    }
}

TEST(Hotkeys, F8OpensCalibrationOnlyWithControlWindow) {
    for (bool with_gui : {true, false}) {
        Rig rig(with_gui);
        capture_console();
        rig.press(named("f8"));
        rig.press(named("F8"));  // names are compared without regard to case
        const std::string one = with_gui ? "[HOTKEY] F8 pressed - OCR Calibration\n#gui.show_calibration_dialog\n"
                                         : "[HOTKEY] F8 pressed - OCR Calibration\n";
        EXPECT_EQ(captured_console(), one + one);
    }
}

// F9 and the window's button are one toggle: the controller starts or stops
// and tells the window; the window's stop has no console line of its own.
TEST(Hotkeys, F9AndTheButtonToggleAlikeWithAControlWindow) {
    const std::string started =
        "\nBrimlook started!\nHover over items in Tarkov to see prices.\n\n#gui.start_scanner\n";
    for (bool button : {false, true}) {
        SCOPED_TRACE(button ? "button" : "F9");
        Rig rig(true);
        const std::string pressed = button ? "#gui.click\n" : "[HOTKEY] F9 pressed - Toggle Scanner\n";
        auto toggle = [&] { button ? rig.gui->click() : rig.press(named("f9")); };
        capture_console();
        toggle();
        EXPECT_TRUE(rig.controller->is_running());
        toggle();
        EXPECT_FALSE(rig.controller->is_running());
        const std::string out = captured_console();
        EXPECT_EQ(out, pressed + started + pressed + "#gui.stop_scanner\n");
        EXPECT_EQ(rig.d.tooltip->count("hide"), 1);
        // With a control window start() returns at once: no event loop of its own.
        EXPECT_EQ(out.find("run_event_loop"), std::string::npos);
    }
}

TEST(Hotkeys, F9WithoutControlWindowStartsAndStopsDirectly) {
    Rig rig(false);
    capture_console();
    rig.press(named("f9"));
    EXPECT_TRUE(rig.controller->is_running());
    rig.press(named("f9"));
    EXPECT_FALSE(rig.controller->is_running());
    const std::string out = captured_console();
    // The listener thread must come back for later keys, so the tooltip's
    // event loop is not run on it.
    EXPECT_EQ(out,
              "[HOTKEY] F9 pressed - Toggle Scanner\n\nBrimlook started!\n"
              "Hover over items in Tarkov to see prices.\n\n"
              "[HOTKEY] F9 pressed - Toggle Scanner\n\nStopping Brimlook...\n");
    EXPECT_GE(rig.d.tooltip->count("hide"), 1);
}

TEST(Hotkeys, F10TearsDownInOrderAndEndsWithStatusZero) {
    for (bool with_gui : {true, false}) {
        SCOPED_TRACE(with_gui ? "with control window" : "without control window");
        Rig rig(with_gui);
        rig.press(named("f9"));  // scanning
        ASSERT_TRUE(rig.controller->is_running());
        capture_console();
        rig.press(named("f10"));
        const std::string gui_step = with_gui ? "#gui.destroy\n" : "";
        EXPECT_EQ(captured_console(),
                  "[HOTKEY] F10 pressed - Exit Program\n\nExiting Brimlook...\n#update_checker.stop\n"
                  "#mouse_listener.stop\n#keyboard_listener.stop\n#tooltip.destroy\n" +
                      gui_step + "#end_process(0)\n");
        EXPECT_FALSE(rig.controller->is_running());
        EXPECT_EQ(rig.d.ended, std::vector<int>{0});
    }
}

TEST(Hotkeys, F10EndsEvenWhenWindowsFailToGo) {
    Rig rig(true);
    rig.d.tooltip->fail_destroy = true;
    rig.gui->fail_destroy = true;
    capture_console();
    rig.press(named("f10"));
    const std::string out = captured_console();
    EXPECT_EQ(rig.d.ended, std::vector<int>{0});
    EXPECT_EQ(out.find("destroy failed"), std::string::npos);  // swallowed without a line
}

// What the calibration dialog shows comes from the controller: the capture
// size at the recognizer's scale, cut (not rounded), and the fixed offsets.
TEST(Calibration, FiguresFollowTheRecognizersScale) {
    Rig rig(true);
    const struct {
        double scale;
        int width, height;
    } cases[] = {{1.0, 600, 80}, {4.0 / 3.0, 800, 106}, {1.3333, 799, 106}, {2.0, 1200, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const Calibration set = rig.controller->set_game_scale(c.scale);
        EXPECT_EQ(rig.d.recognizer->scale, c.scale);
        const auto now = rig.controller->calibration();
        ASSERT_TRUE(now);
        for (const Calibration& k : {set, *now}) {
            EXPECT_EQ(k.game_scale, c.scale);
            EXPECT_EQ(k.scan_width, c.width);
            EXPECT_EQ(k.scan_height, c.height);
            EXPECT_EQ(k.offset_x, 200);
            EXPECT_EQ(k.offset_y, -20);
        }
    }
    const Calibration detected = rig.controller->detect_screen_resolution();
    EXPECT_EQ(detected.screen_width, 2560);
    EXPECT_EQ(detected.screen_height, 1440);
    EXPECT_EQ(detected.scan_width, 800);
}

// Detection takes the monitor the pointer was on at F8, in the game, not
// where it rests by the time the dialog's button is pressed.
TEST(Calibration, DetectsTheMonitorThePointerWasOnAtF8) {
    Rig rig(true);
    capture_console();
    rig.controller->detect_screen_resolution();  // no pointer yet: the monitor in use
    EXPECT_TRUE(rig.d.recognizer->detected_at.empty());
    rig.d.on_move(-1500, 400);
    rig.press(named("f8"));
    rig.d.on_move(900, 500);  // on to the dialog
    rig.d.recognizer->monitor = {{-2560, 0, 2560, 1440}, 1, 2};
    const Calibration detected = rig.controller->detect_screen_resolution();
    captured_console();
    EXPECT_EQ(rig.d.recognizer->detected_at, (std::vector<std::pair<int, int>>{{-1500, 400}}));
    EXPECT_EQ(detected.monitor, 2);
    EXPECT_EQ(detected.monitors, 2);
    EXPECT_EQ(detected.monitor_rect, (DesktopRect{-2560, 0, 2560, 1440}));
}

TEST(StartStop, StopHidesTooltipAndIgnoresItsFailure) {
    Rig rig(true);
    rig.controller->start();
    rig.d.tooltip->fail_hide = true;
    capture_console();
    EXPECT_NO_THROW(rig.controller->stop());
    EXPECT_EQ(captured_console(), "\nStopping Brimlook...\n#gui.stop_scanner\n");
    EXPECT_FALSE(rig.controller->is_running());
    EXPECT_EQ(rig.d.mouse->stops, 0);  // hotkeys stay active
    EXPECT_EQ(rig.d.keys->stops, 0);
}

TEST(StartStop, StartAgainAfterStopScansAgain) {
    Rig rig(true);
    for (int round = 0; round < 3; ++round) {
        rig.controller->start();
        rig.d.on_move(300 + round * 100, 200);  // a new rest each round
        ASSERT_TRUE(eventually([&] { return rig.d.recognizer->call_count == round + 1; })) << "round " << round;
        rig.controller->stop();
    }
}

TEST(StartStop, WithoutControlWindowRunsTooltipLoopOnCallingThread) {
    Rig rig(false);
    std::thread::id loop_thread;
    bool running_during_loop = false;
    rig.d.tooltip->event_loop = [&] {
        loop_thread = std::this_thread::get_id();
        running_during_loop = rig.controller->is_running();
    };
    rig.controller->start();
    EXPECT_EQ(loop_thread, std::this_thread::get_id());
    EXPECT_TRUE(running_during_loop);
}

TEST(StartStop, ConsoleInterruptDuringTooltipLoopStops) {
    Rig rig(false);
    bool stopped = false;
    rig.d.tooltip->event_loop = [&] {
        std::raise(SIGINT);
        stopped = eventually([&] { return !rig.controller->is_running(); });
    };
    capture_console();
    rig.controller->start();
    const std::string out = captured_console();
    EXPECT_TRUE(stopped);
    EXPECT_NE(out.find("\nStopping Brimlook...\n"), std::string::npos);
}

TEST(Entry, BannerWarningAndWiringInOrder) {
    const std::string banner = std::string(50, '=') +
                               "\nBrimlook v1.0\nPassive Item Price Scanner for Escape from Tarkov\n" +
                               std::string(50, '=') + "\n\n";
    const std::string warning =
        "WARNING: Not running as Administrator.\nScanner may not work properly over Tarkov.\n"
        "Tip: Run as Administrator for best results.\n\n";
    struct Case {
        const char* label;
        std::function<bool()> admin;
        bool warns;
    } cases[] = {
        {"administrator", [] { return true; }, false},
        {"not administrator", [] { return false; }, true},
        {"test fails", []() -> bool { throw std::runtime_error("no token"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Doubles d;
        FakeWindow* window = nullptr;
        ScannerControl* linked_during_run = nullptr;
        capture_console();
        const int status = run_brimlook(
            [&] {
                mark("make_control_window");
                auto w = std::make_unique<FakeWindow>();
                window = w.get();
                w->on_run = [&] { linked_during_run = window->scanner; };
                return w;
            },
            d.parts(), c.admin);
        std::string out = captured_console();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(d.ended, std::vector<int>{0});
        EXPECT_NE(linked_during_run, nullptr);
        // The window is built while the store loads: its line falls among the
        // store's, after the banner and before the OCR's.
        const std::string window_line = "#make_control_window\n";
        const std::size_t window_at = out.find(window_line);
        ASSERT_NE(window_at, std::string::npos);
        EXPECT_GE(window_at, banner.size());
        EXPECT_LT(window_at, out.find("[INFO] Initializing OCR..."));
        out.erase(window_at, window_line.size());
        const std::string expected = banner + (c.warns ? warning : "") + startup_lines +
                                     "#make_tooltip(root)\n#make_update_checker(gui)\n" + startup_tail +
                                     "#gui.set_scanner(controller)\n#gui.update_ocr_scale\n#gui.run\n"
                                     // the window was closed: the same tear-down as F10, quietly
                                     "#update_checker.stop\n#mouse_listener.stop\n#keyboard_listener.stop\n"
                                     "#tooltip.destroy\n#end_process(0)\n";
        EXPECT_EQ(out.substr(0, expected.size()), expected);
    }
}

// The window's mode choice: saved and told at once on the calling (UI)
// thread, while the store switches on another, however long it takes.
TEST(GameModeSwitch, SavesAtOnceAndTheStoreFollowsInOrderOnAnotherThread) {
    const std::optional<std::string> api = "http://127.0.0.1:9/graphql";
    Rig rig(true, {.game_mode = GameMode::regular, .api_url = api});
    std::mutex m;
    std::condition_variable cv;
    bool held = true;
    std::atomic<int> entered{0};
    rig.d.store->during_switch = [&](GameMode) {
        ++entered;
        std::unique_lock<std::mutex> lock(m);
        // Bounded, so a switch made on the caller's thread fails the test
        // instead of hanging it.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return !held; });
    };
    const auto hold = [&](bool on) {
        {
            std::lock_guard<std::mutex> lock(m);
            held = on;
        }
        cv.notify_all();
    };
    const auto switched = [&] {
        std::vector<GameMode> modes;
        for (const auto& sw : rig.d.store->switches()) {
            modes.push_back(sw.mode);
            EXPECT_NE(sw.thread, std::this_thread::get_id());
        }
        return modes;
    };
    using M = std::vector<GameMode>;
    const GameMode pvp = GameMode::regular, pve = GameMode::pve;

    capture_console();
    rig.controller->set_game_mode(pve);
    ASSERT_TRUE(eventually([&] { return entered == 1; }));
    // The store is still busy with PvE: the next choices wait, and of those
    // only the last reaches it.
    rig.controller->set_game_mode(pvp);
    rig.controller->set_game_mode(pve);
    rig.controller->set_game_mode(pvp);
    rig.controller->set_game_mode(pvp);  // no change: nothing happens
    EXPECT_EQ(rig.controller->game_mode(), pvp);
    EXPECT_EQ(captured_console(),
              "[INFO] Game mode: PvE\n[INFO] Game mode: PvP\n[INFO] Game mode: PvE\n[INFO] Game mode: PvP\n");
    M saved;
    for (const PlayerSettings& s : rig.d.saves()) {
        saved.push_back(s.game_mode);
        EXPECT_EQ(s.api_url, api) << "a save keeps the other settings";
    }
    EXPECT_EQ(saved, (M{pve, pvp, pve, pvp}));
    hold(false);
    ASSERT_TRUE(eventually([&] { return rig.d.store->switches().size() == 2; }));
    EXPECT_EQ(switched(), (M{pve, pvp}));

    // Back and forth while the store is busy ends where it was going: the
    // store is not asked for the mode it already has.
    hold(true);
    rig.controller->set_game_mode(pve);
    ASSERT_TRUE(eventually([&] { return entered == 3; }));
    rig.controller->set_game_mode(pvp);
    rig.controller->set_game_mode(pve);
    hold(false);
    ASSERT_TRUE(eventually([&] { return rig.d.store->game_mode() == pve; }));
    // A moment for the loop to pass over the waiting PvE (nothing tells when
    // it has; the result is the same without it, only a fault shows less).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rig.controller->set_game_mode(pvp);  // after it: the switches are done in order
    ASSERT_TRUE(eventually([&] { return rig.d.store->switches().size() >= 4 && rig.d.store->game_mode() == pvp; }));
    EXPECT_EQ(switched(), (M{pve, pvp, pve, pvp}));
}

// A mode the store turns down (its prices are not published) is not kept:
// the settings and the window go back to the mode the store kept.
TEST(GameModeSwitch, AModeWhosePricesAreNotPublishedIsNotKept) {
    Rig rig(true);
    rig.d.store->unpublished = {GameMode::pvp_season};
    capture_console();
    rig.controller->set_game_mode(GameMode::pvp_season);
    EXPECT_EQ(rig.controller->game_mode(), GameMode::pvp_season) << "the pick is taken at once";
    ASSERT_TRUE(eventually([&] { return rig.controller->game_mode() == GameMode::regular; }));
    // The mode goes back before the settings are saved with it.
    ASSERT_TRUE(eventually([&] { return rig.d.saves().size() >= 2; }));
    captured_console();
    const std::vector<PlayerSettings> saved = rig.d.saves();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].game_mode, GameMode::pvp_season);
    EXPECT_EQ(saved[1].game_mode, GameMode::regular);
    ASSERT_TRUE(eventually([&] { return !rig.gui->modes_shown().empty(); }));
    EXPECT_EQ(rig.gui->modes_shown(), std::vector<GameMode>{GameMode::regular});
    // The next pick goes through as any other.
    capture_console();
    rig.controller->set_game_mode(GameMode::pve);
    ASSERT_TRUE(eventually([&] { return rig.d.store->game_mode() == GameMode::pve; }));
    captured_console();
    EXPECT_EQ(rig.controller->game_mode(), GameMode::pve);
}

// What the store tells of its list reaches the window, from whatever thread.
TEST(Construction, TheStoresNewsOfItsListReachesTheWindow) {
    Rig rig(true);
    ASSERT_TRUE(rig.d.price_status);
    const PriceListStatus downloading{0, true, 4096, 0}, loaded{1.8e9, false, 0, 0};
    std::thread([&] {
        rig.d.price_status(downloading);
        rig.d.price_status(loaded);
    }).join();
    const auto shown = rig.gui->statuses_shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], downloading);
    EXPECT_EQ(shown.back(), loaded);
}

// A controller ended while the store is inside a switch waits for it rather
// than leave a thread in a destroyed store.
TEST(GameModeSwitch, EndingWhileTheStoreSwitchesWaitsForIt) {
    auto rig = std::make_unique<Rig>(true);
    std::atomic<bool> entered{false}, left{false};
    rig->d.store->during_switch = [&](GameMode) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = true;
    };
    capture_console();
    rig->controller->set_game_mode(GameMode::pve);
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    rig->controller.reset();
    captured_console();
    EXPECT_TRUE(left);
}

// The saved hideout levels reach the store before its first download and the
// saved rows the tooltip; the dialog's choices are held to their ranges,
// saved with the rest of the settings and handed over alike, and a new game
// mode goes the mode choice's way.
TEST(PlayerChoicesChange, SavedOnesAppliedAtStartAndTheDialogsSavedAndApplied) {
    PlayerSettings loaded;
    loaded.api_url = "http://127.0.0.1:9/graphql";
    loaded.intel_center_level = 2;
    loaded.hideout_management_level = 30;
    loaded.per_slot_threshold = 25000;
    loaded.show_trend = false;
    capture_console();
    Rig rig(true, loaded);
    const std::string started = captured_console();
    EXPECT_NE(started.find("#make_price_db\n#set_player_levels(2, 30)\n#start_auto_update\n"), std::string::npos)
        << started;
    const ValueRows loaded_rows{true, true, true, false, true, 25000};
    EXPECT_EQ(rig.d.tooltip->value_rows(), std::vector<ValueRows>{loaded_rows});
    EXPECT_EQ(rig.controller->player_choices(), (PlayerChoices{.game_mode = GameMode::regular,
                                                               .intel_center_level = 2,
                                                               .hideout_management_level = 30,
                                                               .value_rows = loaded_rows}));

    const GameMode pvp = GameMode::regular, pve = GameMode::pve;
    const struct {
        const char* what;
        PlayerChoices chosen;
        PlayerChoices kept;
    } cases[] = {
        {"the ends of the ranges, and PvE",
         {.game_mode = pve,
          .intel_center_level = 3,
          .hideout_management_level = 51,
          .value_rows = {false, true, false, true, false, 0}},
         {.game_mode = pve,
          .intel_center_level = 3,
          .hideout_management_level = 51,
          .value_rows = {false, true, false, true, false, 0}}},
        {"below the ranges, the same mode",
         {.game_mode = pve,
          .intel_center_level = -1,
          .hideout_management_level = -4,
          .value_rows = {true, true, true, true, true, -1}},
         {.game_mode = pve,
          .intel_center_level = 0,
          .hideout_management_level = 0,
          .value_rows = {true, true, true, true, true, 0}}},
        {"above the ranges, back to PvP",
         {.game_mode = pvp,
          .intel_center_level = 4,
          .hideout_management_level = 52,
          .value_rows = {true, false, true, false, true, 5000000000LL}},
         {.game_mode = pvp,
          .intel_center_level = 3,
          .hideout_management_level = 51,
          .value_rows = {true, false, true, false, true, 1000000000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GameMode before = rig.controller->game_mode();
        capture_console();
        rig.controller->set_player_choices(c.chosen);
        const std::string out = captured_console();
        EXPECT_EQ(rig.controller->player_choices(), c.kept);
        ASSERT_FALSE(rig.d.saves().empty());
        const PlayerSettings saved = rig.d.saves().back();
        EXPECT_EQ(saved.api_url, loaded.api_url) << "a save keeps the other settings";
        EXPECT_EQ(saved.game_mode, c.kept.game_mode);
        EXPECT_EQ(saved.intel_center_level, c.kept.intel_center_level);
        EXPECT_EQ(saved.hideout_management_level, c.kept.hideout_management_level);
        const ValueRows& rows = c.kept.value_rows;
        EXPECT_EQ(saved.per_slot_threshold, rows.per_slot_threshold);
        EXPECT_EQ((std::vector<bool>{saved.show_per_slot, saved.show_best_sale, saved.show_flea_after_fee,
                                     saved.show_trend, saved.show_needed}),
                  (std::vector<bool>{rows.per_slot, rows.best_sale, rows.flea_after_fee, rows.trend, rows.needed}));
        EXPECT_EQ(rig.d.store->levels().back(),
                  std::make_pair(c.kept.intel_center_level, c.kept.hideout_management_level));
        EXPECT_EQ(rig.d.tooltip->value_rows().back(), rows);
        const bool switched = before != c.kept.game_mode;
        EXPECT_EQ(out.find("[INFO] Game mode: ") != std::string::npos, switched) << out;
        ASSERT_TRUE(eventually([&] { return rig.d.store->game_mode() == c.kept.game_mode; }));
    }
    EXPECT_EQ(rig.d.saves().size(), 3u);
    std::vector<GameMode> switches;
    for (const auto& sw : rig.d.store->switches()) {
        switches.push_back(sw.mode);
        EXPECT_NE(sw.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(switches, (std::vector<GameMode>{pve, pvp}));
}

// The item names' language: the player's choice, else the game's own, told
// at start and on each change, and handed to the store and the recognizer.
TEST(GameLanguageChoice, ChosenOrDetectedAtStartAndSwitchedByTheDialog) {
    const struct {
        const char* chosen;
        const char* detected;
        const char* line;
        const char* in_use;
    } starts[] = {
        {"", "en", "[INFO] Game language: English (en)", "en"},
        {"", "ru", "[INFO] Game language: Russian (ru)", "ru"},
        {"ch", "ru", "[INFO] Game language: Chinese (ch)", "ch"},  // the choice wins
        {"de", "en", "[INFO] Game language: German (ge)", "ge"},  // the files' code, taken as the game's
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(std::string(s.chosen) + " / " + s.detected);
        Doubles d;
        d.settings.language = s.chosen;
        d.detected = find_game_language(s.detected);
        capture_console();
        FakeWindow gui;
        Brimlook controller(&gui, d.parts());
        const std::vector<std::string> lines = lines_of(captured_console());
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], s.line) << "after the game mode, before the store";
        EXPECT_EQ(controller.language().game_code, s.in_use);
        ASSERT_TRUE(d.store_settings);
        EXPECT_EQ(d.store_settings->language, s.in_use);
        EXPECT_EQ(&d.recognizer->store->language(), &controller.language()) << "what the recognizer is made for";
        EXPECT_TRUE(d.recognizer_languages().empty());
        EXPECT_EQ(controller.player_choices().language, s.chosen);
        EXPECT_TRUE(d.store->language_switches().empty()) << "the store was made for it";
    }

    Doubles d;
    d.detected = find_game_language("ru");
    capture_console();
    FakeWindow gui;
    auto controller = std::make_unique<Brimlook>(&gui, d.parts());
    captured_console();
    const struct {
        const char* chosen;
        const char* line;  // none: the language in use did not change
        const char* in_use;
    } changes[] = {
        {"jp", "[INFO] Game language: Japanese (jp)", "jp"},
        {"jp", nullptr, "jp"},
        {"", "[INFO] Game language: Russian (ru)", "ru"},  // Auto: the game's again
        {"ru", nullptr, "ru"},  // chosen now, but the same language
        {"es-mx", "[INFO] Game language: Spanish (Mexico) (es-mx)", "es-mx"},
    };
    std::vector<const GameLanguage*> handed;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.chosen);
        PlayerChoices choices = controller->player_choices();
        choices.language = c.chosen;
        capture_console();
        controller->set_player_choices(choices);
        std::vector<std::string> lines;
        for (const std::string& line : lines_of(captured_console()))
            if (line.rfind("[INFO] Game language: ", 0) == 0) lines.push_back(line);
        EXPECT_EQ(lines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(controller->language().game_code, c.in_use);
        ASSERT_FALSE(d.saves().empty());
        EXPECT_EQ(d.saves().back().language, c.chosen);
        if (c.line) handed.push_back(&controller->language());
        ASSERT_TRUE(eventually([&] { return d.store->language_switches().size() == handed.size(); }));
        ASSERT_TRUE(eventually([&] { return d.recognizer_languages().size() == handed.size(); }));
    }
    std::vector<const GameLanguage*> to_store;
    for (const auto& sw : d.store->language_switches()) {
        to_store.push_back(sw.language);
        EXPECT_NE(sw.thread, std::this_thread::get_id()) << "a download may follow: off the UI thread";
    }
    EXPECT_EQ(to_store, handed);
    EXPECT_EQ(d.recognizer_languages(), handed);
}
