#pragma once
// The hover loop's rules, apart from its thread, the pointer listener and
// the clock: fed a sample of the pointer and a clock reading at each pass, it
// says what the loop does next.

#include <optional>

struct HoverStep {
    enum class Action {
        wait,          // nothing to do at this sample
        hide_tooltip,  // the pointer moved: a new rest begins
        recognize,     // the pointer rested long enough: read the item at (x, y)
        move_tooltip,  // the shown price follows the pointer to (x, y)
    };
    Action action = Action::wait;
    int x = 0;
    int y = 0;

    bool operator==(const HoverStep&) const = default;
};

class HoverTracker {
public:
    // Farther than this from where the rest began counts as a move, reported or not.
    static constexpr double JITTER_PX = 10;

    // (x, y): where the pointer is; moved: whether a movement was reported
    // since the previous sample; now: seconds on a monotonic clock. The
    // pointer is looked at once per config::SCREENSHOT_DELAY, and a rest of
    // config::HOVER_DELAY is recognized once.
    HoverStep next(int x, int y, bool moved, double now);

    // After a recognize step: the tooltip shows the item found, and follows
    // the pointer until the next move.
    void item_shown();

private:
    struct Rest {
        double since;
        int x;
        int y;
    };

    std::optional<double> last_look_;
    bool moved_since_look_ = false;
    std::optional<Rest> rest_;
    bool recognized_ = false;  // this rest's one recognition was asked for
    bool shown_ = false;
};
