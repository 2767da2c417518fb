#pragma once
// The price tooltip as the controller uses it: every call may come from any
// thread and returns at once.

#include "base/price_info.h"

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
