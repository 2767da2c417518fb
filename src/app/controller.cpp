/*
 * Ties the price store, the recognizer, the tooltip, the window and the input listeners into one
 * scanner. The pointer listener only records positions; a separate recognition thread picks up the
 * latest one, asks the hover tracker what to do, and then reads, looks up and shows the item.
 * After start-up, settings are changed under settings_mutex and copied, and the copy is saved and
 * handed on with the mutex free. Mode and language changes go through the store switcher, which
 * can call back to refuse a mode. The store must exist before the recognizer, which is built from
 * it, and the listeners start once the parts their callbacks use are there.
 */
#include "app/controller.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <stdexcept>
#include <typeinfo>

#include <cxxabi.h>

#include "app/hotkeys.h"
#include "base/config.h"
#include "base/console.h"
#include "reading/scan_area.h"

namespace {

// __cxa_demangle returns a malloc'd buffer, or null with a non-zero status on failure. The text is
// copied into the string before the buffer is freed, and free accepts the null of the failed case.
std::string type_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return out;
}

// The counterpart of the row assignments in take_choices: a row added to one must be added to the
// other, or the dialog's choice is lost on the way. It takes no lock itself.
ValueRows value_rows_of(const PlayerSettings& s) {
    return {.per_slot = s.show_per_slot,
            .best_sale = s.show_best_sale,
            .flea_after_fee = s.show_flea_after_fee,
            .trend = s.show_trend,
            .needed = s.show_needed,
            .per_slot_threshold = s.per_slot_threshold,
            .ammo = s.show_ammo,
            .armor = s.show_armor,
            .uses = s.show_uses,
            .best_craft = s.show_best_craft,
            .chart = s.show_chart};
}

// The dialog's choices over the settings, held to the ranges the file keeps.
void take_choices(const PlayerChoices& c, PlayerSettings& s) {
    s.game_mode = c.game_mode;
    // A code the language table does not know is stored as empty, which _resolve_language reads as
    // the game's own language. A known one is stored in the table's own spelling.
    const GameLanguage* language = c.language.empty() ? nullptr : find_game_language(c.language);
    s.language = language ? std::string(language->game_code) : std::string();
    s.intel_center_level = std::clamp(c.intel_center_level, 0, config::INTEL_CENTER_MAX_LEVEL);
    s.hideout_management_level = std::clamp(c.hideout_management_level, 0, config::HIDEOUT_MANAGEMENT_MAX_LEVEL);
    const ValueRows& rows = c.value_rows;
    // std::clamp wants one type for its three arguments, hence the 0LL. A threshold of -5 is kept
    // as 0.
    s.per_slot_threshold = std::clamp(rows.per_slot_threshold, 0LL, config::PER_SLOT_THRESHOLD_MAX);
    s.show_per_slot = rows.per_slot;
    s.show_best_sale = rows.best_sale;
    s.show_flea_after_fee = rows.flea_after_fee;
    s.show_trend = rows.trend;
    s.show_needed = rows.needed;
    s.show_ammo = rows.ammo;
    s.show_armor = rows.armor;
    s.show_uses = rows.uses;
    s.show_best_craft = rows.best_craft;
    s.show_chart = rows.chart;
}

void say_language(const GameLanguage& language) {
    console::line("[INFO] Game language: " + std::string(language.name) + " (" + std::string(language.game_code) + ")");
}

}  // namespace

// Wraps the ready window in a maker, so both constructors share one start-up path.
Brimlook::Brimlook(ControlWindow* gui_window, BrimlookParts the_parts)
    : Brimlook([gui_window] { return gui_window; }, std::move(the_parts)) {}

Brimlook::Brimlook(const std::function<ControlWindow*()>& make_window, BrimlookParts the_parts)
    : parts(std::move(the_parts)), gui(nullptr) {
    running = false;

    // The price list is read from disk (a tenth of a second, under Wine more)
    // while the window is built here, on the thread its widgets belong to.
    std::future<void> store = std::async(std::launch::async, [this] { _open_store(); });
    try {
        gui = make_window();
        {
            // The store's thread may have reported before the window existed. Publishing the
            // window and replaying last_status under one lock means a report is either replayed
            // here or sent to the window by _price_status, not lost between the two.
            std::lock_guard<std::mutex> guard(status_mutex);
            status_window = gui;
            if (gui) gui->show_price_status(last_status);
        }
        // A first download can take long: the window shows its progress.
        if (gui) gui->run_until([&store] { return store.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    } catch (...) {
        // The task works on this object's members, so a failed window build waits for it to end
        // before the exception goes on and the members are destroyed.
        store.wait();
        throw;
    }
    // Rethrows here whatever _open_store threw. Past this line price_db and store_switcher are set
    // and may be used on this thread.
    store.get();

    console::line("[INFO] Initializing OCR...");
    recognizer = parts.make_recognizer(*price_db);

    tooltip = parts.make_tooltip(gui ? gui->root() : nullptr);
    tooltip->set_value_rows(value_rows_of(settings));

    update_checker = parts.make_update_checker(gui);
    // An optional part: without a maker price_history stays null and _want_chart does nothing.
    if (parts.make_price_history) price_history = parts.make_price_history(settings);

    console::line("Brimlook initialized");
    console::line("Version: " + std::string(config::VERSION));
    console::line("Hotkeys:");
    console::line("  " + std::string(config::CALIBRATE_KEY) + " - OCR Calibration");
    console::line("  " + std::string(config::TOGGLE_SCANNER_KEY) + " - Toggle scanner");
    console::line("  " + std::string(config::EXIT_KEY) + " - Exit");

    // A hotkey can arrive as soon as a listener runs, and it may start the hover loop, which uses
    // the recognizer, the tooltip and the store without null checks. So this comes after all of
    // them are made.
    start_listeners();
    update_checker->start_auto_check();
}

// Runs on the std::async thread of the constructor, so an exception here surfaces at store.get().
void Brimlook::_open_store() {
    settings = parts.load_settings();
    const GameLanguage& language = _resolve_language(settings.language);
    current_language = &language;

    console::line("[INFO] Game mode: " + std::string(game_mode_label(settings.game_mode)));
    say_language(language);
    console::line("[INFO] Initializing local price database...");
    // The store gets the resolved language in a copy. The settings keep the player's own choice,
    // possibly empty, so a later save does not turn "follow the game" into a fixed language.
    PlayerSettings for_store = settings;
    for_store.language = std::string(language.game_code);
    price_db = parts.make_price_db(for_store, config::PRICE_UPDATE_INTERVAL,
                                   [this](const PriceListStatus& status) { _price_status(status); });
    // A mode whose prices are not published gives way to the one the store took.
    {
        std::lock_guard<std::mutex> guard(settings_mutex);
        settings.game_mode = price_db->game_mode();
    }
    // Stays empty when the recognizer's language cannot be changed.
    StoreSwitcher::ToReader to_reader;
    if (parts.set_recognizer_language)
        to_reader = [this](const GameLanguage& chosen) {
            // The switcher is made before the recognizer, which is still null until the
            // constructor gets to it.
            if (recognizer) parts.set_recognizer_language(*recognizer, chosen);
        };
    store_switcher = std::make_unique<StoreSwitcher>(
        *price_db, settings.game_mode, language,
        [this](GameMode refused, GameMode kept) { _mode_refused(refused, kept); }, std::move(to_reader));
    // Before the first download, whose values carry the flea fee.
    price_db->set_player_levels(settings.intel_center_level, settings.hideout_management_level);
    price_db->start_auto_update();
}

void Brimlook::_price_status(const PriceListStatus& status) {
    // The status is kept even without a window, for the constructor to show once it has built one.
    std::lock_guard<std::mutex> guard(status_mutex);
    last_status = status;
    if (status_window) status_window->show_price_status(status);
}

Brimlook::~Brimlook() {
    // Listeners first, so no callback reaches a controller being torn down.
    mouse_listener.reset();
    keyboard_listener.reset();
    running = false;
    if (update_checker) update_checker->stop();
    if (store_switcher) store_switcher->finish();  // its thread may be inside the store
    // The thread is moved out under loop_mutex but joined after its release: the loop takes the
    // same mutex in _loop_should_continue, so a join under the lock would wait forever.
    std::thread loop;
    {
        std::lock_guard<std::mutex> guard(loop_mutex);
        loop = std::move(recognition_thread);
    }
    if (loop.joinable()) {
        // A thread cannot join itself, and destroying a joinable std::thread ends the program, so
        // a destructor running on the loop's own thread detaches it.
        if (loop.get_id() == std::this_thread::get_id())
            loop.detach();
        else
            loop.join();
    }
}

// Each listener is tried on its own, so one failing does not cost the other. One that already
// exists is kept, and one that failed is reset to null, so calling this again retries only the
// missing ones.
void Brimlook::start_listeners() {
    // A missing input backend (no X server, no RECORD) leaves the window and
    // its button working; the user is told why the hotkeys are dead.
    if (!mouse_listener) {
        try {
            mouse_listener = parts.make_pointer_listener([this](int x, int y) { on_mouse_move(x, y); });
            mouse_listener->start();
        } catch (const std::exception& e) {
            mouse_listener.reset();
            console::line(std::string("[ERROR] Mouse listener failed: ") + e.what());
        }
    }
    if (!keyboard_listener) {
        try {
            keyboard_listener = parts.make_key_listener([this](const platform::KeyEvent& key) { on_key_press(key); });
            keyboard_listener->start();
        } catch (const std::exception& e) {
            keyboard_listener.reset();
            console::line(std::string("[ERROR] Key listener failed: ") + e.what());
        }
    }
    console::line("[INFO] Hotkeys active");
}

// Does no more than record, so the listener is not held up by recognition. Reports between two
// passes collapse into the last: after (10, 10) and (12, 10) the next pass sees only (12, 10),
// with that report's time.
void Brimlook::on_mouse_move(int x, int y) {
    const double now = parts.clock->now();
    std::lock_guard<std::mutex> guard(lock);
    mouse_x = x;
    mouse_y = y;
    mouse_moved = true;
    mouse_moved_at = now;
    pointer_known = true;
}

Brimlook::PointerState Brimlook::pointer() const {
    std::lock_guard<std::mutex> guard(lock);
    return {mouse_x, mouse_y, mouse_moved};
}

void Brimlook::on_key_press(const platform::KeyEvent& key) {
    const std::optional<Hotkey> hotkey = hotkey_of(key);
    if (!hotkey) return;
    console::line(std::string(pressed_line(*hotkey)));
    switch (*hotkey) {
        case Hotkey::calibrate:
            {
                // The position is taken before the dialog opens, for detect_screen_resolution to
                // use later. Until a movement was reported, mouse_x and mouse_y are just their
                // initial zeros and are not taken for a real place.
                std::lock_guard<std::mutex> guard(lock);
                if (pointer_known) calibration_pointer = std::make_pair(mouse_x, mouse_y);
            }
            if (gui) gui->show_calibration_dialog();
            break;
        case Hotkey::toggle_scanner:
            toggle_overlay();
            break;
        case Hotkey::exit:
            exit_program();
            break;
    }
}

void Brimlook::toggle_overlay() {
    if (!running) {
        if (gui)
            start();
        else
            // Not start(): its event loop would hold the key listener's
            // thread, and with it every later hotkey including F10.
            _start_scanning();
    } else {
        if (gui)
            _halt();  // the window's stop has no console line
        else
            stop();
    }
}

// With a window this returns after telling it to show the scanner as started. Without one it
// blocks in the tooltip's event loop.
void Brimlook::start() {
    _start_scanning();
    if (gui)
        gui->start_scanner();
    else
        _run_event_loop_with_interrupt();
}

// running is set before loop_mutex is taken, to pair with _loop_should_continue. If the old loop
// checks after this, it sees true, loop_active is still set and no second thread starts. If it
// checked before, it has cleared loop_active, and a new thread is started here.
void Brimlook::_start_scanning() {
    running = true;
    console::line("\nBrimlook started!");
    console::line("Hover over items in Tarkov to see prices.\n");
    std::lock_guard<std::mutex> guard(loop_mutex);
    if (loop_active) return;  // the previous loop saw running again and goes on
    // The join happens with loop_mutex held, which works because a loop that cleared loop_active
    // does not take that mutex again. It is also needed: assigning over a joinable std::thread
    // ends the program.
    if (recognition_thread.joinable()) recognition_thread.join();  // already leaving
    loop_active = true;
    recognition_thread = std::thread([this] { recognition_loop(); });
}

void Brimlook::_run_event_loop_with_interrupt() {
    std::unique_ptr<platform::InterruptWatch> watch;
    try {
        watch = platform::watch_console_interrupt([this] { stop(); });
    } catch (const std::exception&) {
        // Without a watch an interrupt ends the program the system's way.
    }
    tooltip->run_event_loop();
}

void Brimlook::stop() {
    console::line("\nStopping Brimlook...");
    _halt();
}

// Clears the flag without waiting for the loop, which leaves at its next check. The tooltip and
// the window are guarded separately, so a failure in one does not keep the other from being
// stopped.
void Brimlook::_halt() {
    running = false;
    try {
        if (tooltip) tooltip->hide();
    } catch (...) {
    }
    if (gui) {
        try {
            gui->stop_scanner();
        } catch (...) {
        }
    }
}

// Empty until there is a recognizer. The scan size is worked out from the current scale at each
// call, so it follows a change of scale.
std::optional<Calibration> Brimlook::calibration() const {
    if (!recognizer) return std::nullopt;
    Calibration c;
    c.game_scale = recognizer->get_game_scale();
    c.screen_width = recognizer->get_screen_width();
    c.screen_height = recognizer->get_screen_height();
    c.scan_width = scan_area::width_at(c.game_scale);
    c.scan_height = scan_area::height_at(c.game_scale);
    c.offset_x = scan_area::OFFSET_X;
    c.offset_y = scan_area::OFFSET_Y;
    const MonitorInUse monitor = recognizer->monitor_in_use();
    // The index counts from zero and the shown number from one: index 0 of 2 monitors is monitor 1
    // of 2.
    c.monitor = static_cast<int>(monitor.index) + 1;
    c.monitors = static_cast<int>(monitor.count);
    c.monitor_rect = monitor.rect;
    return c;
}

Calibration Brimlook::detect_screen_resolution() {
    if (recognizer) {
        // The monitor the pointer was on at F8, in the game; by now it may
        // rest on the dialog, on another monitor.
        std::optional<std::pair<int, int>> at;
        {
            // Copied out so that detection runs without the lock, which on_mouse_move needs for
            // each report.
            std::lock_guard<std::mutex> guard(lock);
            at = calibration_pointer;
        }
        if (at)
            recognizer->detect_screen_resolution_at(at->first, at->second);
        else
            recognizer->detect_screen_resolution();
    }
    return calibration().value_or(Calibration{});
}

Calibration Brimlook::set_game_scale(double scale) {
    if (recognizer) recognizer->set_game_scale(scale);
    return calibration().value_or(Calibration{});
}

GameMode Brimlook::game_mode() const {
    std::lock_guard<std::mutex> guard(settings_mutex);
    return settings.game_mode;
}

// Choosing the mode already in use neither saves nor switches. Saving and switching work on a copy
// after the mutex is released, so the file write does not block other readers of the settings.
void Brimlook::set_game_mode(GameMode mode) {
    PlayerSettings changed;
    {
        std::lock_guard<std::mutex> guard(settings_mutex);
        if (settings.game_mode == mode) return;
        settings.game_mode = mode;
        changed = settings;
    }
    _save_settings(changed);
    _switch_mode(mode);
}

PlayerChoices Brimlook::player_choices() const {
    std::lock_guard<std::mutex> guard(settings_mutex);
    return {settings.game_mode, settings.intel_center_level, settings.hideout_management_level, value_rows_of(settings),
            settings.language};
}

void Brimlook::set_player_choices(const PlayerChoices& choices) {
    PlayerSettings changed;
    bool new_mode = false;
    {
        std::lock_guard<std::mutex> guard(settings_mutex);
        // Compared before take_choices overwrites the old mode; afterwards the two would always be
        // equal.
        new_mode = settings.game_mode != choices.game_mode;
        take_choices(choices, settings);
        changed = settings;
    }
    _save_settings(changed);
    _apply_choices(changed);
    if (new_mode) _switch_mode(changed.game_mode);
    const GameLanguage& language = _resolve_language(changed.language);
    // Languages are compared by address, so lookup and detection must give the same object for the
    // same language. Otherwise an unchanged choice would trigger a switch.
    if (&language != current_language.load()) _switch_language(language);
}

// Tries the player's choice, then the game's language, then English. A choice the table does not
// know falls through to detection just as an empty one does, and a failed detection costs only a
// warning.
const GameLanguage& Brimlook::_resolve_language(const std::string& choice) {
    if (!choice.empty())
        if (const GameLanguage* chosen = find_game_language(choice)) return *chosen;
    try {
        return parts.detect_language ? parts.detect_language() : english_language();
    } catch (const std::exception& e) {
        console::line(std::string("[WARNING] The game's language is not known: ") + e.what() + "; using English");
        return english_language();
    }
}

void Brimlook::_switch_language(const GameLanguage& language) {
    current_language = &language;
    say_language(language);
    if (store_switcher) store_switcher->want_language(language);
}

void Brimlook::_save_settings(const PlayerSettings& changed) {
    try {
        parts.save_settings(changed);
    } catch (const std::exception& e) {
        // The change holds; only the next start forgets it.
        console::line(std::string("[WARNING] Settings not saved: ") + e.what());
    }
}

// A store that refuses the levels is reported, and the tooltip still gets its new rows.
void Brimlook::_apply_choices(const PlayerSettings& chosen) {
    try {
        price_db->set_player_levels(chosen.intel_center_level, chosen.hideout_management_level);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Handing the hideout levels to the prices failed: ") + e.what());
    }
    tooltip->set_value_rows(value_rows_of(chosen));
}

// The history arrives later through the callback, which uses the tooltip. That is why
// price_history is declared after the tooltip and so destroyed before it.
void Brimlook::_want_chart(const PriceInfo& info) {
    if (!price_history || info.item_id.empty()) return;
    {
        std::lock_guard<std::mutex> guard(settings_mutex);
        if (!settings.show_chart) return;
    }
    price_history->want(info.mode, info.item_id, info.name,
                        [this](const PriceHistory& history) { tooltip->show_price_history(history); });
}

void Brimlook::_switch_mode(GameMode mode) {
    console::line("[INFO] Game mode: " + std::string(game_mode_label(mode)));
    if (store_switcher) store_switcher->want_mode(mode);
}

// A refusal can arrive after the player has moved on. If X is refused but the settings already say
// Y, the newer choice stands and nothing is saved or shown. The store already holds the kept mode,
// so no further switch is asked for.
void Brimlook::_mode_refused(GameMode refused, GameMode kept) {
    PlayerSettings changed;
    {
        std::lock_guard<std::mutex> guard(settings_mutex);
        if (settings.game_mode != refused) return;
        settings.game_mode = kept;
        changed = settings;
    }
    _save_settings(changed);
    if (gui) gui->show_game_mode(kept);
}

// The listeners are stopped but not destroyed: the exit hotkey gets here from inside the key
// listener's own callback, where the object must stay alive. The recognition thread is told to
// leave through running and is not joined.
void Brimlook::_shutdown() {
    running = false;
    // Each step is guarded so that nothing stands between a request to end
    // and the end itself.
    try {
        if (update_checker) update_checker->stop();
    } catch (...) {
    }
    try {
        if (mouse_listener) mouse_listener->stop();
    } catch (...) {
    }
    try {
        if (keyboard_listener) keyboard_listener->stop();
    } catch (...) {
    }
}

void Brimlook::exit_program() {
    console::line("\nExiting Brimlook...");
    _shutdown();
    try {
        if (tooltip) tooltip->destroy();
    } catch (...) {
    }
    try {
        if (gui) gui->destroy();
    } catch (...) {
    }
    parts.end_process(0);
}

void Brimlook::end_after_window_closed() {
    _shutdown();
    try {
        if (tooltip) tooltip->destroy();
    } catch (...) {
    }
    parts.end_process(0);
}

// The check and the clearing of loop_active are one step under loop_mutex, so _start_scanning
// cannot slip in between. After a false the loop must end without taking the mutex again, since
// _start_scanning may be joining it while holding it.
bool Brimlook::_loop_should_continue() {
    std::lock_guard<std::mutex> guard(loop_mutex);
    if (!running) {
        loop_active = false;
        return false;
    }
    return true;
}

// A failed pass does not end the loop. stage is passed by reference and updated as the pass goes
// on, so after a throw it names the step that failed.
void Brimlook::recognition_loop() {
    Clock& clock = *parts.clock;
    while (_loop_should_continue()) {
        const char* stage = "reading the pointer";
        try {
            _hover_pass(stage);
        } catch (const std::exception& e) {
            console::line(std::string("Error in recognition loop: ") + e.what());
            // typeid on the caught reference gives the thrown type: a std::runtime_error is named
            // as such, not as std::exception.
            console::error("Traceback (hover loop, while " + std::string(stage) + "):\n  " + type_name(typeid(e)) +
                           ": " + e.what());
            // Without the pause a failure that repeats on each pass would flood the console.
            clock.sleep_for(1.0);
        } catch (...) {
            console::line("Error in recognition loop: unknown failure");
            console::error("Traceback (hover loop, while " + std::string(stage) + "):\n  a non-standard exception");
            clock.sleep_for(1.0);
        }
    }
}

void Brimlook::_hover_pass(const char*& stage) {
    Clock& clock = *parts.clock;
    stage = "reading the clock";
    const double now = clock.now();
    int x, y;
    std::optional<double> moved_at;
    {
        std::lock_guard<std::mutex> guard(lock);
        x = mouse_x;
        y = mouse_y;
        // moved_at is set only if a report came since the last pass, and clearing the flag uses
        // that report up. A resting pointer therefore gives the tracker an empty time.
        if (mouse_moved) moved_at = mouse_moved_at;
        mouse_moved = false;
    }
    // The lock is released by now, so movements are still recorded while a slow recognition runs.
    const HoverStep step = hover.next(x, y, moved_at, now);
    switch (step.action) {
        case HoverStep::Action::wait:
            break;
        case HoverStep::Action::hide_tooltip:
            stage = "hiding the tooltip";
            tooltip->hide();
            break;
        case HoverStep::Action::recognize:
            _show_item_at(step.x, step.y, stage);
            break;
        case HoverStep::Action::move_tooltip:
            stage = "moving the tooltip";
            tooltip->update_position(step.x, step.y);
            break;
    }
    stage = "sleeping";
    // The clock is read again because the step may have taken long, and the sleep is to be
    // reckoned from its end rather than from now.
    clock.sleep_for(hover.sleep_after(clock.now()));
}

// A name that cannot be read or is not in the store ends the step quietly, without telling the
// tracker that an item was shown.
void Brimlook::_show_item_at(int x, int y, const char*& stage) {
    stage = "recognizing the item";
    const std::optional<std::string> name = recognizer->recognize_item_at_position(x, y);
    if (!name) return;
    stage = "looking up the item";
    const ItemRecord item = price_db->search_item(*name);
    if (!item) return;
    PriceInfo info = price_db->get_price_info(item);
    hover.item_shown();
    console::line("✓ " + *name);
    stage = "showing the price";
    tooltip->show_price_info(info, x, y);
    // Asked for after the tooltip shows the item, so the chart has something to join.
    _want_chart(info);
    if (gui) {
        // The window's counters are extras: a throw from them would otherwise reach
        // recognition_loop and cost a one-second pause. Each has its own guard, so a failed name
        // update does not skip the tally.
        try {
            gui->update_stats(*name);
        } catch (...) {
        }
        try {
            gui->add_to_tally(info);
        } catch (...) {
        }
    }
}
