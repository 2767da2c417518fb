#pragma once
// The price store as the hover loop uses it, and the record it hands out.

#include <functional>
#include <memory>
#include <string>

#include "base/game_language.h"
#include "base/game_mode.h"
#include "base/price_info.h"
#include "prices/item.h"

// One item of the store's list. The pointer shares ownership of the store
// snapshot that holds it (aliasing shared_ptr), so an item stays valid after
// the store swaps in a newer list. A null pointer means "no item".
using ItemRecord = std::shared_ptr<const Item>;

class PriceLookup {
public:
    virtual ~PriceLookup() = default;
    virtual void start_auto_update() = 0;
    virtual ItemRecord search_item(const std::string& item_name) const = 0;
    virtual PriceInfo get_price_info(const ItemRecord& item_data) const = 0;
    // "Does this text name an item": an item's full name, exact, cleaned
    // alike or near (one slip per 10 characters, and nearer to it than to
    // any other); never a short name, never the substring fallback. The
    // search finds that item for the text. Handed to the recognizer.
    virtual bool names_item(const std::string& text) const = 0;

    // The economy whose prices the store holds.
    virtual GameMode game_mode() const { return GameMode::regular; }
    // Shows the other mode's list from its cache at once, and downloads it
    // when it is missing or due (on the refresh thread when that runs).
    // A mode whose prices are not published is not switched to. Returns
    // the mode in use after it. Waits for a download: call it off the UI
    // thread.
    virtual GameMode set_game_mode(GameMode mode) { return mode; }
    // The player's hideout, for the flea fee in get_price_info's value:
    // Intel Center 0-3, Hideout Management 0-51.
    virtual void set_player_levels(int /*intel_center*/, int /*hideout_management*/) {}
    // The player's language: its names are searched beside the English ones
    // and shown in get_price_info. A change uses the names kept beside the
    // cache, or downloads them: call it off the UI thread.
    virtual const GameLanguage& language() const { return english_language(); }
    virtual void set_language(const GameLanguage&) {}
    // Told, on the store's threads, of each list swapped in and of the
    // bytes of a mode's first download as they arrive.
    virtual void set_status_listener(std::function<void(const PriceListStatus&)>) {}
};
