#include "app/hover_tracker.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"

namespace {
// Clock readings a microsecond apart are the same moment: a sleep computed
// to end at a rest's end may wake a rounding short of it.
constexpr double SAME_MOMENT = 1e-6;
}  // namespace

double HoverTracker::Rest::ends() const { return since + config::HOVER_DELAY; }

bool HoverTracker::rest_pending() const { return rest_ && !recognized_ && !moved_since_look_; }

HoverStep HoverTracker::next(int x, int y, std::optional<double> moved_at, double now) {
    // A movement between looks counts at the next look.
    if (moved_at) moved_since_look_ = std::max(moved_at, moved_since_look_);
    const bool look_due = !last_look_ || now - *last_look_ >= config::SCREENSHOT_DELAY;
    // The rest's end is looked at when it comes, not at the next 0.1 s: a
    // player waits for the price from the moment the pointer stopped.
    const bool rest_due = rest_pending() && now + SAME_MOMENT >= rest_->ends() && *last_look_ < rest_->ends();
    if (!look_due && !rest_due) return {};
    last_look_ = now;
    std::optional<double> moved = moved_since_look_;
    moved_since_look_.reset();

    double since = now;
    if (moved) {
        since = std::min(*moved, now);
    } else if (rest_) {
        const double dx = x - rest_->x;
        const double dy = y - rest_->y;
        if (std::sqrt(dx * dx + dy * dy) > JITTER_PX) moved = now;
    }
    if (moved) {
        rest_ = Rest{since, x, y};
        recognized_ = false;
        shown_ = false;
        return {HoverStep::Action::hide_tooltip};
    }
    if (!rest_) rest_ = Rest{now, x, y};

    if (now + SAME_MOMENT < rest_->ends()) return {};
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

double HoverTracker::sleep_after(double now) const {
    if (rest_pending() && rest_->ends() > now)
        return std::clamp(rest_->ends() - now, SHORTEST_SLEEP, PASS_SLEEP);
    return PASS_SLEEP;
}
