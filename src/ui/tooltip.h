#pragma once
// The price tooltip as the controller uses it: every call may come from any
// thread and returns at once.

#include "base/config.h"
#include "base/price_history.h"
#include "base/price_info.h"

// The rows of an item's value and needs below its prices, each of which the
// player may switch off, and the per-slot value (roubles) the player counts
// as worth the space: at or above it the per-slot value stands out, below a
// quarter of it it is greyed.
struct ValueRows {
    bool per_slot = true;
    bool best_sale = true;
    bool flea_after_fee = true;
    bool trend = true;  // the mark beside the flea price
    bool needed = true;
    long long per_slot_threshold = config::PER_SLOT_THRESHOLD;
    bool ammo = true;  // damage, penetration and the armour classes
    bool armor = true;  // class, durability and material
    bool uses = true;  // how many barters and crafts need or give the item
    bool best_craft = true;
    bool chart = true;  // the price's last 7 days
    bool operator==(const ValueRows&) const = default;
};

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
    // For the prices shown after it.
    virtual void set_value_rows(const ValueRows& rows) = 0;
    // The item's last days, fetched after its prices were shown: drawn
    // below them when the window still shows that item.
    virtual void show_price_history(const PriceHistory&) {}
};
