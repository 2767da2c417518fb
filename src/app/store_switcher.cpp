/*
 * Runs the store's slow switches on one worker thread. want_mode() and want_language() put a pick
 * into its pending slot under mutex_ and signal wanted_; _loop() empties a slot, records the pick
 * as the store's and calls the store with the lock released, so new picks need not wait for it.
 * When the store keeps another mode, _refused() corrects that record. finish() joins the worker,
 * so it must not be called from the callbacks, which run on that thread.
 */
#include "app/store_switcher.h"

#include <exception>
#include <string>
#include <utility>

#include "base/console.h"

StoreSwitcher::StoreSwitcher(PriceLookup& store, GameMode store_mode, const GameLanguage& store_language,
                             OnRefused on_refused, ToReader to_reader)
    : store_(store),
      on_refused_(std::move(on_refused)),
      to_reader_(std::move(to_reader)),
      store_mode_(store_mode),
      store_language_(&store_language) {}

StoreSwitcher::~StoreSwitcher() { finish(); }

void StoreSwitcher::finish() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
        // Moved out under the lock, so a second call finds nothing to join. The join waits until
        // the lock is released, because _loop() needs mutex_ to see done_.
        thread = std::move(thread_);
    }
    wanted_.notify_all();
    if (thread.joinable()) thread.join();
}

void StoreSwitcher::want_mode(GameMode mode) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (done_) return;
        pending_mode_ = mode;
        _wake();
    }
    wanted_.notify_all();
}

void StoreSwitcher::want_language(const GameLanguage& language) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (done_) return;
        // Kept by address, so the language object must outlive its use by the switcher.
        pending_language_ = &language;
        _wake();
    }
    wanted_.notify_all();
}

// Call with mutex_ held, or two picks at once could both start a thread.
void StoreSwitcher::_wake() {
    if (!thread_.joinable()) thread_ = std::thread([this] { _loop(); });
}

void StoreSwitcher::_loop() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (true) {
        // The condition is tested before sleeping, so a pick made while the lock was released is
        // not missed.
        wanted_.wait(guard, [this] { return done_ || pending_mode_ || pending_language_; });
        if (done_) return;
        if (!pending_mode_) {
            const GameLanguage& language = *std::exchange(pending_language_, nullptr);
            if (&language == store_language_) continue;
            store_language_ = &language;
            guard.unlock();
            _hand_over_language(language);
            guard.lock();
            continue;
        }
        const GameMode mode = *pending_mode_;
        pending_mode_.reset();
        // Back and forth while the store was busy: it already has this one.
        if (mode == store_mode_) continue;
        store_mode_ = mode;
        guard.unlock();
        _hand_over_mode(mode);
        guard.lock();
    }
}

void StoreSwitcher::_hand_over_mode(GameMode mode) {
    try {
        const GameMode taken = store_.set_game_mode(mode);
        if (taken != mode) _refused(mode, taken);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Switching the prices to ") + std::string(game_mode_label(mode)) +
                      " failed: " + e.what());
    } catch (...) {
        console::line("[ERROR] Switching the prices to " + std::string(game_mode_label(mode)) + " failed");
    }
}

void StoreSwitcher::_refused(GameMode refused, GameMode kept) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Put back so that picking the refused mode again counts as a change and reaches the
        // store. Takes mutex_ itself, so the caller must not hold it.
        store_mode_ = kept;
        // A later pick is on its way and will be handled on its own.
        if (pending_mode_) return;
    }
    if (on_refused_) on_refused_(refused, kept);
}

void StoreSwitcher::_hand_over_language(const GameLanguage& language) {
    const std::string name(language.name);
    try {
        store_.set_language(language);
    } catch (const std::exception& e) {
        console::line("[ERROR] Switching the item names to " + name + " failed: " + e.what());
    } catch (...) {
        console::line("[ERROR] Switching the item names to " + name + " failed");
    }
    if (!to_reader_) return;
    // A separate try, so a failure in the store does not keep the language from the reader.
    try {
        to_reader_(language);
    } catch (const std::exception& e) {
        console::line("[ERROR] Switching the reader to " + name + " failed: " + e.what());
    } catch (...) {
        console::line("[ERROR] Switching the reader to " + name + " failed");
    }
}
