// The store's refresh loop against a real HTTP server on 127.0.0.1: it
// downloads when the list is due and not before, pauses after a failure and
// stops at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include "console_lines.h"
#include "eventually.h"
#include "price_db_fixture.h"

// The loop downloads when the list is due and not before.
TEST(RefreshLoop, DownloadsWhenDue) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    const std::string db_file = dir.file("db.json");
    write_text(db_file, tiny_cache(now_seconds() - 119.5));  // due in half a second
    capture_console();
    LocalPriceDB db(server.url("/graphql"), 120, 5.0, db_file);
    EXPECT_EQ(server.requests(), 0);
    db.start_auto_update();
    db.start_auto_update();  // a second start does nothing
    ASSERT_TRUE(server.wait_for_requests(1, 10.0));
    // Once refreshed the next download is two minutes away.
    ASSERT_TRUE(eventually([] { return lines_of(console_so_far()).size() >= 9; }, 10.0)) << console_so_far();
    db.stop_auto_update();
    const auto lines = lines_of(captured_console());
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(db.item_count(), 8u);
    const std::vector<std::string> expected = {"[INFO] Loading local price database...",
                                               "[INFO] 1 items loaded (age: 2 minutes)",
                                               "[INFO] Auto-update started (every 2 minutes)",
                                               "",
                                               "[AUTO-UPDATE] Updating prices...",
                                               "[INFO] Loading items from Tarkov API...",
                                               "[SUCCESS] 8 items loaded and saved!",
                                               "[AUTO-UPDATE] Prices successfully updated!",
                                               ""};
    EXPECT_EQ(lines, expected);
}

// After a failure the list stays due; the loop must pause instead of hammering
// the API, and a stop must still end it at once.
TEST(RefreshLoop, PausesAfterFailureAndStopsAtOnce) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = "{}"});  // no data: a failure without a message
    ScratchDir dir;
    capture_console();
    LocalPriceDB db(server.url("/graphql"), 600, 5.0, dir.file("db.json"));
    db.start_auto_update();
    ASSERT_TRUE(server.wait_for_requests(2, 10.0));
    ASSERT_TRUE(eventually([] {
        const auto lines = lines_of(console_so_far());
        return lines.size() >= 2 && lines[lines.size() - 2] == "[AUTO-UPDATE] Error during update - will retry later";
    }, 10.0)) << console_so_far();
    EXPECT_FALSE(server.wait_for_requests(3, 0.3)) << "no retry before the pause is over";
    const auto started = std::chrono::steady_clock::now();
    db.stop_auto_update();
    const double stop_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto lines = lines_of(captured_console());
    EXPECT_EQ(server.requests(), 2);
    EXPECT_LT(stop_seconds, 1.0) << "the stop must wake the 60 s wait";
    EXPECT_FALSE(db.running());
    EXPECT_FALSE(has_line_starting(lines, "[ERROR]"));
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[lines.size() - 2], "[AUTO-UPDATE] Error during update - will retry later");
    EXPECT_EQ(db.item_count(), 0u);
    EXPECT_EQ(db.search_item("field med kit"), nullptr);
}
