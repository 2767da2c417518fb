// The hover loop's rules alone: sequences of pointer samples and clock
// readings, as the loop feeds them, and the step each one gives.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/hover_tracker.h"
#include "base/config.h"

// The tables hold literal times such as 0.7 and 0.85, so a changed constant stops the build here
// instead of showing up as a run of puzzling step mismatches.
static_assert(config::SCREENSHOT_DELAY == 0.1 && config::HOVER_DELAY == 0.7,
              "the tables' times are written for a look every 0.1 s and a rest of 0.7 s");

// Googletest finds this by argument-dependent lookup when EXPECT_EQ fails. It has to stay outside
// the unnamed namespace below, where that lookup would not see it and a step would print without
// its action's name.
static void PrintTo(const HoverStep& step, std::ostream* out) {
    // Indexed by the action's numeric value, so the order must match the enumerators of
    // HoverStep::Action; an action added there needs its name here, or the index runs past the
    // array.
    static const char* const names[] = {"wait", "hide_tooltip", "recognize", "move_tooltip"};
    *out << names[static_cast<int>(step.action)] << " (" << step.x << ", " << step.y << ")";
}

namespace {

const HoverStep wait{};
const HoverStep hide{HoverStep::Action::hide_tooltip};
// The point is the pointer's place at that sample, not where the rest began: a rest begun at (400,
// 300) that has drifted to (406, 308) expects recognize(406, 308).
HoverStep recognize(int x, int y) { return {HoverStep::Action::recognize, x, y}; }
HoverStep follow(int x, int y) { return {HoverStep::Action::move_tooltip, x, y}; }

constexpr bool kShown = true;

// Rows fill this by position, so a new field belongs at the end with a default. A row that gives
// moved_at must also spell out shown, as in "hide, false, 0.02".
struct Sample {
    double now;
    int x;
    int y;
    bool moved;  // a movement was reported since the previous sample
    HoverStep step;
    // Acted on after the sample's own step has been checked, so it affects only the samples that
    // follow. The sleep test does not read it.
    bool shown = false;  // the recognized item was found and shown
    std::optional<double> moved_at{};  // when it was reported; none: at the sample

    // What the loop hands the tracker for this sample.
    std::optional<double> reported_move() const {
        // moved decides first: without it moved_at is ignored. A moved sample at 0.1 with moved_at
        // 0.02 reports 0.02, and one without moved_at reports 0.1.
        return moved ? std::optional<double>(moved_at.value_or(now)) : std::nullopt;
    }
};

// The samples share one tracker and run in order, so an expected step depends on the rows before
// it.
struct Case {
    const char* name;
    std::vector<Sample> samples;
};

const std::vector<Case> kCases = {
    {"a rest is recognized once, exactly the delay after its look, and never again",
     {{0.0, 400, 300, true, hide},
      {0.5, 400, 300, false, wait},
      {0.7, 400, 300, false, recognize(400, 300)},
      {1.0, 400, 300, false, wait},
      {5.0, 400, 300, false, wait}}},
    {"a rest just short of the delay is not recognized yet",
     {{0.0, 400, 300, true, hide}, {0.69, 400, 300, false, wait}, {0.85, 400, 300, false, recognize(400, 300)}}},
    {"without a reported move the rest begins at the first look",
     {{1000.0, 400, 300, false, wait}, {1000.5, 400, 300, false, wait}, {1000.7, 400, 300, false, recognize(400, 300)}}},
    {"a move during the delay starts the rest again",
     {{0.0, 500, 300, true, hide},
      {0.6, 500, 300, false, wait},
      {0.75, 560, 300, true, hide},
      {1.3, 560, 300, false, wait},
      {1.5, 560, 300, false, recognize(560, 300)}}},
    {"one look per delay: a sample before it waits, and the move it reported counts at the next look",
     {{0.0, 400, 300, true, hide},
      {0.05, 405, 300, true, wait},
      {0.1, 405, 300, false, hide},
      {0.15, 405, 300, false, wait},
      {0.85, 405, 300, false, recognize(405, 300)}}},
    {"a new item after a move: found nothing, then a move and a second recognition",
     {{0.0, 400, 300, true, hide},
      {0.8, 400, 300, false, recognize(400, 300)},
      {5.0, 400, 300, false, wait},
      {5.2, 700, 300, true, hide},
      {5.8, 700, 300, false, wait},
      {6.0, 700, 300, false, recognize(700, 300)}}},
    {"within 10 px of where the rest began is no move; farther is, reported or not",
     {{0.0, 400, 300, true, hide},
      {0.2, 406, 308, false, wait},
      {0.7, 406, 308, false, recognize(406, 308)},
      {0.9, 408, 308, false, hide},
      {1.1, 414, 316, false, wait},
      {1.3, 415, 316, false, hide}}},
    {"a shown price follows the pointer at each look, until a reported move of one pixel",
     {{0.0, 400, 300, true, hide},
      {0.7, 400, 300, false, recognize(400, 300), kShown},
      {0.75, 402, 300, false, wait},
      {0.85, 402, 300, false, follow(402, 300)},
      {1.0, 405, 300, false, follow(405, 300)},
      {1.2, 406, 300, true, hide},
      {1.5, 406, 300, false, wait},
      {2.0, 406, 300, false, recognize(406, 300)},
      {2.5, 406, 300, false, wait}}},
    {"a rest is timed from its reported movement, and its end is a look of its own",
     {{0.1, 400, 300, true, hide, false, 0.02},
      {0.7, 400, 300, false, wait},
      {0.72, 400, 300, false, recognize(400, 300)},
      {0.75, 400, 300, false, wait}}},
    {"a move reported just before the rest's end waits for the next look, and starts the rest from itself",
     {{0.0, 400, 300, true, hide},
      {0.65, 400, 300, false, wait},
      {0.7, 400, 300, true, wait, false, 0.69},
      {0.76, 400, 300, false, hide},
      {1.385, 400, 300, false, wait},
      {1.39, 400, 300, false, recognize(400, 300)}}},
    {"the pointer's place before any movement is reported is never read",
     {{0.0, 0, 0, false, wait},
      {0.7, 0, 0, false, wait},
      {10.0, 0, 0, false, wait},
      {10.2, 300, 200, true, hide},
      {11.0, 300, 200, false, recognize(300, 200)}}},
};

// How long the loop sleeps after each sample: a pass's sleep, shortened to
// wake at the rest's end, never to nothing.
struct SleepStep {
    Sample sample;
    // In seconds, asked at the sample's own time once its step has been taken.
    double sleep_after;
};

struct SleepCase {
    const char* name;
    std::vector<SleepStep> steps;
};

// At 0.68 a rest due at 0.7 leaves 0.02 to sleep; at 0.6995 the remaining 0.0005 is raised to
// SHORTEST_SLEEP. With a move pending at 0.68 the sleep stays 0.05, since waking at 0.7 would
// serve nothing.
const std::vector<SleepCase> kSleepCases = {
    {"a rest's last pass sleeps until its end, then the passes sleep as usual",
     {{{0.0, 400, 300, true, hide}, 0.05},
      {{0.68, 400, 300, false, wait}, 0.02},
      {{0.6995, 400, 300, false, wait}, HoverTracker::SHORTEST_SLEEP},
      {{0.7, 400, 300, false, recognize(400, 300)}, 0.05},
      {{0.8, 400, 300, false, wait}, 0.05}}},
    {"a move seen between looks puts off the rest's end to the next look",
     {{{0.0, 400, 300, true, hide}, 0.05},
      {{0.65, 400, 300, false, wait}, 0.05},
      {{0.68, 400, 300, true, wait}, 0.05},
      {{0.76, 400, 300, false, hide}, 0.05}}},
    {"at the origin the rest's end passes unread, and the sleeps stay whole",
     {{{0.0, 0, 0, false, wait}, 0.05},
      {{0.7, 0, 0, false, wait}, 0.05},
      {{0.75, 0, 0, false, wait}, 0.05},
      {{0.9, 0, 0, false, wait}, 0.05}}},
};

}  // namespace

TEST(HoverTracker, SamplesGiveTheLoopsSteps) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new tracker for each case, because most cases start their clock again at 0.0 and a
        // rest left over from the last one would spoil the first steps.
        HoverTracker tracker;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            const Sample& s = c.samples[i];
            // EXPECT lets the case run on after a mismatch; since state carries over, the first
            // failing sample is the one to study.
            EXPECT_EQ(tracker.next(s.x, s.y, s.reported_move(), s.now), s.step)
                << "sample " << i << " at " << s.now << " s, (" << s.x << ", " << s.y << ")";
            if (s.shown) tracker.item_shown();
        }
    }
}

TEST(HoverTracker, SleepsEndAtTheRestsEnd) {
    for (const SleepCase& c : kSleepCases) {
        SCOPED_TRACE(c.name);
        HoverTracker tracker;
        for (const SleepStep& step : c.steps) {
            const Sample& s = step.sample;
            EXPECT_EQ(tracker.next(s.x, s.y, s.reported_move(), s.now), s.step) << "at " << s.now << " s";
            // Compared with a tolerance because a difference such as 0.7 - 0.68 is not exactly
            // 0.02 in binary. The call comes after next() for the same time, as the sleep depends
            // on the state that step left.
            EXPECT_NEAR(tracker.sleep_after(s.now), step.sleep_after, 1e-9) << "at " << s.now << " s";
        }
    }
}
