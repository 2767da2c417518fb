#include "app/hover_tracker.h"

#include <cmath>

#include "base/config.h"

HoverStep HoverTracker::next(int x, int y, bool moved, double now) {
    // A movement between looks counts at the next look.
    moved_since_look_ = moved_since_look_ || moved;
    if (last_look_ && now - *last_look_ < config::SCREENSHOT_DELAY) return {};
    last_look_ = now;
    moved = moved_since_look_;
    moved_since_look_ = false;

    if (rest_) {
        const double dx = x - rest_->x;
        const double dy = y - rest_->y;
        if (std::sqrt(dx * dx + dy * dy) > JITTER_PX) moved = true;
    }
    if (moved) {
        rest_ = Rest{now, x, y};
        recognized_ = false;
        shown_ = false;
        return {HoverStep::Action::hide_tooltip};
    }
    if (!rest_) rest_ = Rest{now, x, y};

    if (now - rest_->since < config::HOVER_DELAY) return {};
    if (!recognized_) {
        // Where the pointer reads before any movement is reported.
        if (x == 0 && y == 0) return {};
        recognized_ = true;
        return {HoverStep::Action::recognize, x, y};
    }
    if (shown_) return {HoverStep::Action::move_tooltip, x, y};
    return {};
}

void HoverTracker::item_shown() { shown_ = true; }
