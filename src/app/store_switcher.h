#pragma once
// Hands the player's game mode and language to the price store on a thread
// of its own: the store may wait for a download, the player's window may not.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/game_language.h"
#include "base/game_mode.h"
#include "prices/price_lookup.h"

class StoreSwitcher {
public:
    // Told (on the switcher's thread) that the store kept another mode than
    // the one handed to it, its prices not being published, unless a later
    // pick is already waiting.
    using OnRefused = std::function<void(GameMode refused, GameMode kept)>;
    // Gives the reader the language after the store; none: the reader keeps its own.
    using ToReader = std::function<void(const GameLanguage& language)>;

    // store_mode, store_language: what the store was made for.
    StoreSwitcher(PriceLookup& store, GameMode store_mode, const GameLanguage& store_language, OnRefused on_refused,
                  ToReader to_reader);
    // Waits for a switch under way: its thread may be inside the store.
    ~StoreSwitcher();
    StoreSwitcher(const StoreSwitcher&) = delete;
    StoreSwitcher& operator=(const StoreSwitcher&) = delete;

    // Picks made while the store is busy wait, and only the last of each
    // kind reaches it; a mode goes before a language.
    void want_mode(GameMode mode);
    void want_language(const GameLanguage& language);
    // Ignores later picks and waits for the thread; a second call does nothing.
    void finish();

private:
    void _loop();
    void _hand_over_mode(GameMode mode);
    void _refused(GameMode refused, GameMode kept);
    void _hand_over_language(const GameLanguage& language);
    void _wake();

    PriceLookup& store_;
    OnRefused on_refused_;
    ToReader to_reader_;

    std::mutex mutex_;  // guards the fields below
    std::condition_variable wanted_;
    std::optional<GameMode> pending_mode_;
    GameMode store_mode_;  // the last mode handed to the store
    const GameLanguage* pending_language_ = nullptr;
    const GameLanguage* store_language_;  // the last language handed over
    bool done_ = false;
    std::thread thread_;  // started by the first pick
};
