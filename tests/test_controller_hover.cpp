// The hover loop driven by a virtual clock: the loop runs on the test thread
// and every sleep moves time forward, firing the moves the test scheduled.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/controller.h"
#include "controller_doubles.h"
#include "eventually.h"
#include "console_lines.h"
#include "loopback_server.h"
#include "price_history_files.h"
#include "prices/history_file.h"

namespace {

int occurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

class Hover : public testing::Test {
protected:
    void SetUp() override {
        controller = std::make_unique<Brimlook>(&gui, parts());
        gui.set_scanner(controller.get());
    }
    virtual BrimlookParts parts() { return d.parts(); }
    void move_at(double t, int x, int y) {
        d.clock->at(t, [this, x, y] { controller->on_mouse_move(x, y); });
    }
    // Runs the loop until virtual time t (seconds since the test began).
    void run_until(double t) {
        d.clock->at(t, [this] { controller->set_running(false); });
        controller->set_running(true);
        controller->recognition_loop();
    }
    FakeRecognizer& recognizer() { return *d.recognizer; }
    std::vector<FakeTooltip::Call> tooltip_calls(const std::string& what) {
        std::vector<FakeTooltip::Call> out;
        for (const auto& c : d.tooltip->snapshot())
            if (c.what == what) out.push_back(c);
        return out;
    }

    Doubles d;
    FakeWindow gui;
    std::unique_ptr<Brimlook> controller;
};

}  // namespace

TEST_F(Hover, RestShorterThanDelayThenMoveDoesNotRecognize) {
    controller->on_mouse_move(500, 300);
    move_at(0.69, 560, 300);
    run_until(1.35);
    EXPECT_EQ(recognizer().calls.size(), 0u);
    // The move restarted the rest: recognition comes 0.7 s after it was seen.
    run_until(2.0);
    ASSERT_EQ(recognizer().calls.size(), 1u);
    EXPECT_EQ(recognizer().calls[0].x, 560);
    EXPECT_EQ(recognizer().calls[0].y, 300);
    EXPECT_GE(recognizer().calls[0].at, 0.69 + 0.7);
    EXPECT_LE(recognizer().calls[0].at, 0.69 + 0.9);
}

TEST_F(Hover, LongRestRecognizesOnceThenWaitsForAMove) {
    controller->on_mouse_move(400, 300);
    run_until(5.0);
    ASSERT_EQ(recognizer().calls.size(), 1u);
    EXPECT_EQ(recognizer().calls[0].x, 400);
    EXPECT_EQ(recognizer().calls[0].y, 300);
    EXPECT_GE(recognizer().calls[0].at, 0.7);
    EXPECT_LE(recognizer().calls[0].at, 0.9);
    EXPECT_EQ(tooltip_calls("hide").size(), 1u);  // only the look that saw the move
    EXPECT_TRUE(tooltip_calls("show").empty());

    move_at(5.2, 700, 300);
    run_until(7.0);
    ASSERT_EQ(recognizer().calls.size(), 2u);
    EXPECT_EQ(recognizer().calls[1].x, 700);
    EXPECT_GE(recognizer().calls[1].at, 5.2 + 0.7);
    EXPECT_LE(recognizer().calls[1].at, 5.2 + 0.9);
}

TEST_F(Hover, PointerNeverReportedStaysAtOriginAndIsNeverRecognized) {
    run_until(10.0);
    EXPECT_EQ(recognizer().calls.size(), 0u);
    EXPECT_TRUE(tooltip_calls("show").empty());
}

TEST_F(Hover, MovingPointerHidesAtEveryLookAndIsNeverRecognized) {
    for (int i = 0; i < 40; ++i) move_at(i * 0.05, 100 + 20 * i, 300);
    run_until(2.0);
    EXPECT_EQ(recognizer().calls.size(), 0u);
    const auto hides = tooltip_calls("hide");
    // About one look per 0.1 s, never more often.
    EXPECT_GE(hides.size(), 13u);
    EXPECT_LE(hides.size(), 21u);
    for (size_t i = 1; i < hides.size(); ++i) EXPECT_GE(hides[i].at - hides[i - 1].at, 0.1 - 1e-9);
}

TEST_F(Hover, MoveDuringRecognitionStillShowsAndCountsThenHidesAtNextLook) {
    recognizer().result = "Salewa first aid kit";
    recognizer().during = [this] {
        if (recognizer().calls.size() != 1) return;
        move_at(d.clock->elapsed() + 0.1, 900, 500);
        d.clock->advance(0.3);  // a slow read
    };
    controller->on_mouse_move(400, 300);
    capture_console();
    run_until(1.45);
    const std::string out = captured_console();

    ASSERT_EQ(recognizer().calls.size(), 1u);
    const double moved = recognizer().calls[0].at + 0.1;
    const double returned = recognizer().calls[0].at + 0.3;
    const auto calls = d.tooltip->snapshot();
    size_t show = 0;
    while (show < calls.size() && calls[show].what != "show") ++show;
    ASSERT_LT(show, calls.size());
    EXPECT_EQ(calls[show].x, 400);  // at the rest position, not where the pointer went
    EXPECT_EQ(calls[show].y, 300);
    EXPECT_EQ(calls[show].name, "Salewa first aid kit");
    ASSERT_LT(show + 1, calls.size());
    EXPECT_EQ(calls[show + 1].what, "hide");
    EXPECT_NEAR(calls[show + 1].at - returned, 0.05, 1e-9);
    EXPECT_EQ(gui.stats, std::vector<std::string>{"Salewa first aid kit"});
    EXPECT_EQ(occurrences(out, "✓ Salewa first aid kit\n"), 1);

    // The rest at the new place began with its move, while the read went on.
    run_until(1.6);
    ASSERT_EQ(recognizer().calls.size(), 2u);
    EXPECT_EQ(recognizer().calls[1].x, 900);
    EXPECT_NEAR(recognizer().calls[1].at, moved + 0.7, 1e-3);
}

TEST_F(Hover, OnePixelMoveHidesShownPriceAndStartsNewRest) {
    recognizer().result = "Bolts";
    controller->on_mouse_move(400, 300);
    move_at(2.0, 401, 300);
    run_until(3.5);

    ASSERT_EQ(recognizer().calls.size(), 2u);
    EXPECT_EQ(recognizer().calls[1].x, 401);
    EXPECT_GE(recognizer().calls[1].at, 2.7);
    EXPECT_LE(recognizer().calls[1].at, 2.9);
    // While shown, the tooltip follows the rest position at every look.
    int follows = 0;
    for (const auto& c : tooltip_calls("move")) {
        if (c.at < 2.0) {
            EXPECT_EQ(c.x, 400);
            ++follows;
        }
    }
    EXPECT_GE(follows, 8);
    bool hidden_after_move = false;
    for (const auto& c : tooltip_calls("hide"))
        if (c.at >= 2.0 && c.at <= 2.1) hidden_after_move = true;
    EXPECT_TRUE(hidden_after_move);
    // Two shown prices count twice, even for the same item.
    EXPECT_EQ(gui.stats, (std::vector<std::string>{"Bolts", "Bolts"}));
}

TEST_F(Hover, NameThePriceListCannotMatchShowsAndCountsNothing) {
    recognizer().result = "Bolls";
    controller->on_mouse_move(400, 300);
    capture_console();
    run_until(5.0);
    const std::string out = captured_console();
    EXPECT_EQ(recognizer().calls.size(), 1u);
    EXPECT_TRUE(tooltip_calls("show").empty());
    EXPECT_TRUE(tooltip_calls("move").empty());
    EXPECT_TRUE(gui.stats.empty());
    EXPECT_EQ(out.find("✓"), std::string::npos);
}

TEST_F(Hover, FailingRecognizerReportsOncePerRestPausesAndGoesOn) {
    recognizer().failure = "engine crashed";
    controller->on_mouse_move(400, 300);
    move_at(1.0, 800, 300);  // during the pause after the first failure
    capture_console();
    run_until(4.5);
    const std::string err = captured_errors();
    const std::string out = captured_console();

    ASSERT_EQ(recognizer().calls.size(), 2u);
    EXPECT_EQ(occurrences(out, "Error in recognition loop: engine crashed\n"), 2);
    EXPECT_EQ(occurrences(err, "std::runtime_error: engine crashed"), 2);
    EXPECT_NE(err.find("recognizing the item"), std::string::npos);
    // The move is seen only once the 1 s pause is over.
    const double failed_at = recognizer().calls[0].at;
    const auto hides = tooltip_calls("hide");
    ASSERT_EQ(hides.size(), 2u);
    EXPECT_GE(hides[1].at, failed_at + 1.0);
    EXPECT_LE(hides[1].at, failed_at + 1.1);
    EXPECT_EQ(recognizer().calls[1].x, 800);
}

TEST_F(Hover, FailingCounterUpdateIsIgnored) {
    recognizer().result = "Bolts";
    gui.fail_stats = true;
    controller->on_mouse_move(400, 300);
    capture_console();
    run_until(2.0);
    const std::string out = captured_console();
    EXPECT_EQ(tooltip_calls("show").size(), 1u);
    EXPECT_EQ(out.find("Error in recognition loop"), std::string::npos);
    EXPECT_FALSE(tooltip_calls("move").empty());  // the loop carried on showing it
}

namespace {

// Items with ids, as the real store gives them; the Roler has none.
class StoreWithIds : public FakeStore {
public:
    using FakeStore::FakeStore;
    PriceInfo get_price_info(const ItemRecord& item) const override {
        PriceInfo info = FakeStore::get_price_info(item);
        if (info.name == "Bolts") info.item_id = "57347c5b245977448d35f6e1";
        if (info.name == "Salewa first aid kit") info.item_id = "544fb45d4bdc2dee738b4568";
        return info;
    }
};

// The real fetcher against a loopback server serving the items' histories.
class HoverWithHistory : public Hover {
protected:
    BrimlookParts parts() override {
        const std::string week = history_files::file_text(history_files::history(wall_clock_ms() - 5 * 60 * 1000));
        server.set_file(kBolts, week);
        server.set_file(kSalewa, week);
        d.known_items.insert("Roler Submariner gold wrist watch");
        BrimlookParts p = d.parts();
        p.make_price_db = [this](const PlayerSettings& chosen, int, const std::function<void(const PriceListStatus&)>&) {
            auto store = std::make_unique<StoreWithIds>(d.known_items, chosen.game_mode);
            d.store = store.get();
            return store;
        };
        p.make_price_history = [this](const PlayerSettings&) {
            return std::make_unique<HistoryFetcher>(server.base_url());
        };
        return p;
    }
    // The tooltip's calls once it has had n charts (they come on the fetcher's thread).
    std::vector<FakeTooltip::Call> after_charts(int n) {
        eventually([&] { return d.tooltip->count("chart") >= n; }, 10.0);
        return d.tooltip->snapshot();
    }
    void switch_chart(bool on) {
        PlayerChoices choices = controller->player_choices();
        choices.value_rows.chart = on;
        controller->set_player_choices(choices);
    }
    static constexpr const char* kBolts = "/regular/prices/57347c5b245977448d35f6e1";
    static constexpr const char* kSalewa = "/regular/prices/544fb45d4bdc2dee738b4568";
    LoopbackServer server;
};

}  // namespace

// The shown item's last week is fetched beside the hover loop and reaches
// the tooltip after the item's show; not while the player keeps the chart
// off, nor for an item without an id. Every shown price, and only those,
// goes to the window's tally.
TEST_F(HoverWithHistory, ShownItemsHistoryFollowsItsShowAndEachShownPriceIsTallied) {
    recognizer().result = "Bolts";
    controller->on_mouse_move(400, 300);
    run_until(2.0);
    const std::vector<FakeTooltip::Call> calls = after_charts(1);
    ASSERT_EQ(d.tooltip->count("chart"), 1);
    std::vector<std::string> order;
    for (const auto& c : calls)
        if (c.what == "show" || c.what == "chart") order.push_back(c.what + " " + c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"show Bolts", "chart 57347c5b245977448d35f6e1"}));
    const PriceHistory history = d.tooltip->histories().at(0);
    EXPECT_EQ(history.mode, GameMode::regular);
    EXPECT_EQ(history.points.size(), 7u * 24 * 6);
    EXPECT_EQ(server.requests(kBolts), 1);

    // Off: shown without asking.
    switch_chart(false);
    recognizer().result = "Salewa first aid kit";
    move_at(2.1, 600, 300);
    run_until(4.0);
    EXPECT_EQ(d.tooltip->count("show"), 2);
    EXPECT_FALSE(server.wait_for_requests(kSalewa, 1, 0.5));

    // On again, an item without an id: nothing to ask for.
    switch_chart(true);
    recognizer().result = "Roler Submariner gold wrist watch";
    move_at(4.1, 800, 300);
    run_until(6.0);
    EXPECT_EQ(d.tooltip->count("show"), 3);
    EXPECT_FALSE(server.wait_for_requests(2, 0.5));
    EXPECT_EQ(d.tooltip->count("chart"), 1);

    recognizer().result = "Bolls";  // no such item: nothing shown, nothing tallied
    move_at(6.1, 900, 300);
    run_until(8.0);
    EXPECT_EQ(gui.tallied,
              (std::vector<std::string>{"Bolts", "Salewa first aid kit", "Roler Submariner gold wrist watch"}));
}
