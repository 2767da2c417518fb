// An item's price history: the provider's file read and cut to its last
// week, and the fetcher against the loopback server (once per item per 10
// minutes, then "changed since?", no file, failures, the size cap, its own
// thread, only the latest ask waiting).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "console_lines.h"
#include "price_history_files.h"
#include "prices/history_fetcher.h"
#include "prices/history_file.h"

namespace {

using history_files::kDayMs;
using history_files::kHourMs;

// A fixed now for the file tests, handed to last_week directly, so their results do not move with
// the wall clock. The fetcher tests cannot use it: their points have to end near the real time.
constexpr std::int64_t kNewest = 1786000000000;  // August 2026
const std::string kSalewa = "544fb45d4bdc2dee738b4568";

// Five minutes ago, off the files' 10-minute steps: the week before now
// has one point a step, however long the fetch takes.
std::int64_t this_weeks_end() { return wall_clock_ms() - 5 * 60 * 1000; }

// Parsing alone, without the cut to a week, which last_week does in a second step. What
// read_history_file throws goes through to the caller, and the refusal test relies on that.
std::vector<PricePoint> read(std::string text) {
    json::Text padded(std::move(text));
    return read_history_file(padded);
}

// The fetcher's answers as they come, and the threads they came on.
class Answers {
public:
    // The callback holds this object by pointer, so a test has to wait for the last answer it
    // asked for before it ends.
    HistoryFetcher::Answer take() {
        return [this](const PriceHistory& history) {
            std::lock_guard<std::mutex> guard(m_);
            // The history and its thread go in under one lock, so the entry at an index of
            // threads_ belongs to the answer at the same index of got_.
            got_.push_back(history);
            threads_.push_back(std::this_thread::get_id());
            arrived_.notify_all();
        };
    }
    // The n-th answer (from 1), waiting for it.
    PriceHistory wait(std::size_t n) {
        std::unique_lock<std::mutex> guard(m_);
        // The condition looks at the count, not at the signal, so an answer that came before the
        // wait began is found at once. After 20 seconds the test is marked failed and goes on with
        // an empty history instead of hanging.
        if (!arrived_.wait_for(guard, std::chrono::seconds(20), [&] { return got_.size() >= n; })) {
            ADD_FAILURE() << "answer " << n << " did not come";
            return {};
        }
        // Returned as a copy made under the lock, since a later push_back may move the vector's
        // elements. n counts from 1; 0 would index out of range.
        return got_[n - 1];
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> guard(m_);
        return threads_;
    }
    // Does not wait: it tells how many answers have come so far, so it means something only after
    // a wait.
    std::size_t count() {
        std::lock_guard<std::mutex> guard(m_);
        return got_.size();
    }

private:
    // Guards got_ and threads_, which the fetcher's thread writes and the test's thread reads.
    std::mutex m_;
    std::condition_variable arrived_;
    std::vector<PriceHistory> got_;
    std::vector<std::thread::id> threads_;
};

}  // namespace

// The provider's shape: archived days, then 30 days every 10 minutes. The
// last week is the 7 days before now, exactly as in the file.
TEST(PriceHistoryFile, TheLastWeekBeforeNowAsTheFileHasIt) {
    const std::vector<PricePoint> all = history_files::history(kNewest);
    const std::vector<PricePoint> week = last_week(read(history_files::file_text(all)), kNewest);
    // 7 days of 24 hours with 6 steps an hour are 1008 steps. The newest point is exactly now and
    // the oldest exactly 7 days before, and both ends count, which makes 1009 points.
    ASSERT_EQ(week.size(), 7u * 24 * 6 + 1);
    EXPECT_EQ(week.front().timestamp_ms, kNewest - 7 * kDayMs);
    EXPECT_EQ(week.back(), all.back());
    EXPECT_EQ(week.front(), all[all.size() - week.size()]);

    const auto at = [](std::int64_t ms, std::optional<double> price, std::optional<double> low) {
        return PricePoint{ms, price, low};
    };
    const std::int64_t n = kNewest;
    // In the third case the last time is written with ".0" and still counts as that whole
    // millisecond. A missing priceMin gives none just as a null price does, and a time given as
    // text counts as no time.
    const struct {
        const char* what;
        std::string data;
        std::vector<PricePoint> week;
    } cases[] = {
        {"the newest point anywhere in the file; the file's order kept; a point past now kept",
         R"([{"price":3,"priceMin":2,"timestamp":)" + std::to_string(n - 8 * kDayMs) +
             R"(},{"price":5,"priceMin":4,"timestamp":)" + std::to_string(n) +
             R"(},{"price":4,"priceMin":3,"timestamp":)" + std::to_string(n - kDayMs) +
             R"(},{"price":6,"priceMin":5,"timestamp":)" + std::to_string(n + kHourMs) + "}]",
         {at(n, 5, 4), at(n - kDayMs, 4, 3), at(n + kHourMs, 6, 5)}},
        {"7 days before now is in, a millisecond more is out",
         R"([{"price":1,"priceMin":1,"timestamp":)" + std::to_string(n - 7 * kDayMs - 1) +
             R"(},{"price":2,"priceMin":1,"timestamp":)" + std::to_string(n - 7 * kDayMs) +
             R"(},{"price":3,"priceMin":1,"timestamp":)" + std::to_string(n) + "}]",
         {at(n - 7 * kDayMs, 2, 1), at(n, 3, 1)}},
        {"prices that are no number are kept as none; points without a time are left out",
         R"([{"price":null,"priceMin":7,"timestamp":)" + std::to_string(n - 2) + R"(},{"price":8.5,"timestamp":)" +
             std::to_string(n - 1) + R"(},{"price":9,"priceMin":"9"},{"price":9,"timestamp":"1"},3,)" +
             R"({"price":10,"priceMin":9,"timestamp":)" + std::to_string(n) + ".0}]",
         {at(n - 2, std::nullopt, 7), at(n - 1, 8.5, std::nullopt), at(n, 10, 9)}},
        {"a file that stopped changing two years ago: nothing of its last week is this week",
         R"([{"price":1,"priceMin":1,"timestamp":1700000000000},{"price":2,"priceMin":1,"timestamp":1700000600000}])",
         {}},
        {"no points", "[]", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(last_week(read(R"({"data":)" + c.data + R"(,"translations":[]})"), n), c.week) << c.what;
}

TEST(PriceHistoryFile, WhatIsNoHistoryIsRefused) {
    // The brackets balance, so this is valid JSON, unlike the cut text beside it in the list: the
    // refusal has to come from what it holds, not from a missing end.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    for (const std::string& text : {std::string(), std::string("[]"), std::string("{}"), std::string(R"({"data":{}})"),
                                   std::string(R"({"data":[{"price":1,"timestamp":2})"), R"({"data":)" + deep + "}"}) {
        EXPECT_THROW(read(text), std::runtime_error) << text.substr(0, 40);
    }
}

TEST(PriceHistoryFile, OnlyAPlainIdMakesAPath) {
    EXPECT_EQ(history_file_path(GameMode::pve, kSalewa), "pve/prices/" + kSalewa);
    EXPECT_EQ(history_file_path(GameMode::pvp_season, "a-b_9"), "pvp-season/prices/a-b_9");
    // An empty result means there is no path to ask for. Slashes, dots, question marks and spaces
    // would change the meaning of a URL built from the id.
    for (const char* id : {"", "../items", "a/b", "a?b", "a b", "ä"}) EXPECT_EQ(history_file_path(GameMode::regular, id), "") << id;
}

// A second show within 10 minutes uses what was fetched; after that the
// server is asked whether the file changed; a failed refresh keeps the copy.
TEST(HistoryFetcher, OncePerItemPerTenMinutesThenAskedWhetherItChanged) {
    LoopbackServer server;
    const std::string path = "/pve/prices/" + kSalewa;
    const std::int64_t newest = this_weeks_end();
    server.set_file(path, history_files::file_text(history_files::history(newest)));
    // Seconds, set by the test to step over the 10 minutes without sleeping. Atomic because the
    // fetcher may read it on its own thread while the test changes it.
    std::atomic<double> now{1000};
    // The base URL ends in a slash here and has none in the other tests; the server must see the
    // same path either way.
    HistoryFetcher fetcher(server.base_url() + "/", {.clock = [&] { return now.load(); }});
    Answers answers;
    const auto ask = [&](GameMode mode = GameMode::pve) { fetcher.want(mode, kSalewa, "Salewa", answers.take()); };

    ask();
    const PriceHistory first = answers.wait(1);
    EXPECT_EQ(first.item_id, kSalewa);
    EXPECT_EQ(first.mode, GameMode::pve);
    // One point fewer than in the file test: the newest is 5 minutes old, so the 1008th is 10075
    // minutes old and inside the week's 10080, while the next, at 10085, is out.
    ASSERT_EQ(first.points.size(), 7u * 24 * 6);
    EXPECT_EQ(first.points.back().timestamp_ms, newest);
    EXPECT_NE(answers.threads()[0], std::this_thread::get_id());

    now = 1000 + 599;
    ask();
    EXPECT_EQ(answers.wait(2), first);
    EXPECT_EQ(server.requests(path), 1);

    // Exactly 600 seconds is already old enough to ask again, where 599 was not. The file is the
    // same, so the kept points come back although a second request was made.
    now = 1000 + 600;
    ask();
    EXPECT_EQ(answers.wait(3), first);
    EXPECT_EQ(server.requests(path), 2);
    EXPECT_EQ(server.last_header(path, "If-None-Match"), server.etag(path));

    // The new end lies about 55 minutes after the real now, and the cut keeps points past now, so
    // it must show up as the last one.
    server.set_file(path, history_files::file_text(history_files::history(newest + kHourMs)));
    now = 1000 + 1200;
    ask();
    const PriceHistory changed = answers.wait(4);
    ASSERT_FALSE(changed.points.empty());
    EXPECT_EQ(changed.points.back().timestamp_ms, newest + kHourMs);

    server.set_answer(path, {.status = 500, .body = "down"});
    now = 1000 + 1800;
    // Capturing starts before the ask because the warning comes from the fetch. It is read after
    // the answer has arrived, so the fetcher must write the warning before it delivers.
    capture_console();
    ask();
    EXPECT_EQ(answers.wait(5), changed);
    EXPECT_NE(captured_console().find("[WARNING] Price history of Salewa not fetched: pve/prices/" + kSalewa + ": 500"),
              std::string::npos);

    // The same id in another economy is another file, here none.
    ask(GameMode::regular);
    EXPECT_TRUE(answers.wait(6).points.empty());
    EXPECT_EQ(server.requests("/regular/prices/" + kSalewa), 1);
}

// No file, an error, a damaged or endless answer: no points, the failures
// said on the console, and the item not asked for again within 10 minutes.
TEST(HistoryFetcher, NoFileOrAFailureGivesNoPointsAndIsNotAskedAgainSoon) {
    const std::string week = history_files::file_text(history_files::history(this_weeks_end()));
    const struct {
        const char* what;
        HttpAnswer answer;
        const char* said;  // null: nothing
    } cases[] = {
        {"no file", {.status = 404, .body = "Not Found"}, nullptr},
        {"an error status", {.status = 503, .body = "busy"}, ": 503"},
        {"a damaged file", {.body = week.substr(0, week.size() / 2)}, "invalid JSON"},
        {"a connection cut half-way", {.body = week, .cut = true}, "not fetched"},
        {"an endless answer",
         {.endless = EndlessBody{R"({"data":[)", R"({"price":1,"priceMin":1,"timestamp":1},)", "]}", 64u << 20}},
         "larger than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and fetcher for each case, so the request counts start at zero and no kept
        // result carries over.
        LoopbackServer server;
        const std::string path = "/regular/prices/" + kSalewa;
        server.set_answer(path, c.answer);
        std::atomic<double> now{50};
        HistoryFetcher fetcher(server.base_url(), {.clock = [&] { return now.load(); }});
        Answers answers;
        capture_console();
        fetcher.want(GameMode::regular, kSalewa, "Salewa", answers.take());
        EXPECT_TRUE(answers.wait(1).points.empty());
        const std::string out = captured_console();
        if (c.said) {
            EXPECT_NE(out.find("[WARNING] Price history of Salewa not fetched: "), std::string::npos) << out;
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        if (c.answer.endless) {
            // The limit is 33554432 bytes, eight times the 4194304 cap. That leaves room for data
            // already on its way when the fetcher stops reading, yet shows that it did stop.
            EXPECT_LT(server.bytes_sent(), 32u << 20);
        }

        // A failure or a missing file starts the 10 minutes just as a success does: one second
        // short of them, the request count stays at 1.
        now = 50 + 599;
        fetcher.want(GameMode::regular, kSalewa, "Salewa", answers.take());
        EXPECT_TRUE(answers.wait(2).points.empty());
        EXPECT_EQ(server.requests(path), 1);

        // A set answer wins over a file at the same path, so it has to be cleared before the good
        // file can be served.
        server.clear_answer(path);
        server.set_file(path, week);
        now = 50 + 600;
        fetcher.want(GameMode::regular, kSalewa, "Salewa", answers.take());
        EXPECT_EQ(answers.wait(3).points.size(), 7u * 24 * 6);
        EXPECT_EQ(server.requests(path), 2);
    }
}

// The price window shows one item at a time: asks made while a download is
// under way replace each other, and only the latest is fetched.
TEST(HistoryFetcher, OnlyTheLatestAskWaits) {
    LoopbackServer server;
    const std::string week = history_files::file_text(history_files::history(this_weeks_end()));
    for (const char* id : {"slow", "skipped", "latest"}) server.set_file(std::string("/regular/prices/") + id, week);
    // The delay keeps the first download under way while the next two asks are made.
    server.set_fault("/regular/prices/slow", {.delay_seconds = 0.5});
    HistoryFetcher fetcher(server.base_url());
    Answers answers;
    fetcher.want(GameMode::regular, "slow", "Slow", answers.take());
    // Without this wait "slow" might still be waiting itself when the next ask comes, and would be
    // replaced instead of fetched.
    ASSERT_TRUE(server.wait_for_requests("/regular/prices/slow", 1, 10.0));
    fetcher.want(GameMode::regular, "skipped", "Skipped", answers.take());
    fetcher.want(GameMode::regular, "latest", "Latest", answers.take());
    // The download already under way is finished and answered even though newer asks have come in.
    EXPECT_EQ(answers.wait(1).item_id, "slow");
    EXPECT_EQ(answers.wait(2).item_id, "latest");
    EXPECT_EQ(server.requests("/regular/prices/skipped"), 0);
    // A replaced ask gets no answer at all, not even an empty one: three asks, two answers.
    EXPECT_EQ(answers.count(), 2u);
}
