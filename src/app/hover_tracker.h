#pragma once
// The hover loop's rules, apart from its thread, the pointer listener and
// the clock: fed a sample of the pointer and a clock reading at each pass, it
// says what the loop does next, and how long it may sleep before the next.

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
    // The loop's sleep between passes, and the shortest one it is told to take.
    static constexpr double PASS_SLEEP = 0.05;
    static constexpr double SHORTEST_SLEEP = 0.001;

    // (x, y): where the pointer is; moved_at: when the latest movement since
    // the previous sample was reported, none without one; now: seconds on the
    // same monotonic clock. The pointer is looked at once per
    // config::SCREENSHOT_DELAY. A rest is timed from its reported movement
    // (from the look, for a move nobody reported), and is recognized once,
    // config::HOVER_DELAY after it began: that moment is a look of its own.
    HoverStep next(int x, int y, std::optional<double> moved_at, double now);

    // After a recognize step: the tooltip shows the item found, and follows
    // the pointer until the next move.
    void item_shown();

    // How long the loop sleeps after a pass at now: PASS_SLEEP, or less when
    // the rest reaches its delay sooner.
    double sleep_after(double now) const;

private:
    struct Rest {
        double since;
        int x;
        int y;
        double ends() const;
    };
    // The rest has its recognition ahead, with no move seen since the look.
    bool rest_pending() const;

    std::optional<double> last_look_;
    std::optional<double> moved_since_look_;  // the latest reported movement
    std::optional<Rest> rest_;
    bool recognized_ = false;  // this rest's one recognition was asked for
    bool shown_ = false;
};
