// Download, answer rules, cache file and refresh loop of the price store,
// against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "console_lines.h"
#include "price_db_fixture.h"

// Every answer rule, each from a store that already holds a good list and cache.
TEST(PriceDbUpdate, AnswerRules) {
    struct Case {
        const char* label;
        HttpAnswer answer;
        bool success;
        // Whether an "[ERROR] Error during API update: " line is expected. A failure may also be
        // silent: an answer that lacks data or items just returns false.
        bool error_line;
        std::size_t items_after;  // for successes
    };
    // Absent and mistyped members fail differently. "{}" and {"data":{}} are refused without an
    // error line, while a null or numeric data member, or items that are not a list, produce one.
    // An empty items list is a success that leaves 0 items. One non-object among the items rejects
    // the whole answer, even though the record before it is sound. The HTTP 500 case carries a
    // well-formed body, so the status alone has to make it fail.
    const Case cases[] = {
        {"usable", {.body = kSmallAnswer}, true, false, 8},
        {"usable, gzip", {.body = kSmallAnswer, .gzip = true}, true, false, 8},
        {"usable, compressed by the server", {.body = kSmallAnswer, .server_compresses = true}, true, false, 8},
        {"empty items list", {.body = kEmptyAnswer}, true, false, 0},
        {"empty object", {.body = "{}"}, false, false, 0},
        {"no data", {.body = R"({"errors":[{"message":"boom"}]})"}, false, false, 0},
        {"data without items", {.body = R"({"data":{}})"}, false, false, 0},
        {"null data", {.body = R"({"data":null,"errors":[]})"}, false, true, 0},
        {"number data", {.body = R"({"data":5})"}, false, true, 0},
        {"items not a list", {.body = R"({"data":{"items":{"a":1}}})"}, false, true, 0},
        {"items of non-objects", {.body = R"({"data":{"items":[{"id":"x","name":"X"},3]}})"}, false, true, 0},
        {"top level a list", {.body = "[]"}, false, true, 0},
        {"HTTP 500", {.status = 500, .body = R"({"data":{"items":[]}})"}, false, true, 0},
        {"not JSON", {.body = "<html>busy</html>"}, false, true, 0},
        {"empty body", {.body = ""}, false, true, 0},
        {"slower than the time-out", {.body = kSmallAnswer, .delay_seconds = 3.0}, false, true, 0},
        {"cut mid-body", {.body = kSmallAnswer, .cut = true}, false, true, 0},
    };
    LoopbackServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so that the entry count at the end sees only what this case
        // wrote.
        ScratchDir dir;
        const std::string db_file = dir.file("price_database.json");
        // A first download of one item, "old", gives memory and cache file a known state. Failures
        // are then checked for keeping it and successes for replacing it.
        server.set_answer("/graphql",
                          {.body = R"({"data":{"items":[{"id":"old","name":"Old item","shortName":"Old"}]}})"});
        // The time-out of 0.5 seconds is what the case delayed by 3 seconds runs into.
        auto db = LocalPriceDB::unloaded(server.url("/graphql"), db_file, 0.5);
        capture_console();
        ASSERT_TRUE(db->update_database());
        captured_console();
        const std::string old_file = read_text(db_file);
        const double old_update = db->last_update();

        server.set_answer("/graphql", c.answer);
        capture_console();
        const bool ok = db->update_database();
        const auto lines = lines_of(captured_console());
        EXPECT_EQ(ok, c.success);
        // Fatal, because front() and back() on an empty vector are undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "[INFO] Loading items from Tarkov API...");
        // Compares two bools, so an unexpected error line fails the test just as a missing one
        // does.
        EXPECT_EQ(has_line_starting(lines, "[ERROR] Error during API update: "), c.error_line);
        if (c.success) {
            EXPECT_EQ(lines.back(), "[SUCCESS] " + std::to_string(c.items_after) + " items loaded and saved!");
            EXPECT_EQ(db->item_count(), c.items_after);
            // Strictly greater: the two downloads can be a few milliseconds apart, so the stamp
            // needs a resolution much finer than a second.
            EXPECT_GT(db->last_update(), old_update);
            EXPECT_NE(read_text(db_file), old_file);
            // A successful update replaces the list and does not merge into it, so the seeded item
            // has to be gone.
            EXPECT_EQ(db->search_item("old item"), nullptr);
        } else {
            // The loading line comes first in both kinds of failure; the second line, if there is
            // one, is the error.
            EXPECT_EQ(lines.size(), c.error_line ? 2u : 1u);
            EXPECT_EQ(db->last_update(), old_update);
            EXPECT_EQ(read_text(db_file), old_file);
            ASSERT_NE(db->search_item("old item"), nullptr);
            EXPECT_EQ(db->item_count(), 1u);
        }
        EXPECT_EQ(dir.entries(), 1u) << "no temporary file may be left behind";
    }
}

TEST(PriceDbUpdate, SendsOneAnonymousQueryAskingForCompression) {
    LoopbackServer server;
    ScratchDir dir;
    capture_console();
    // The returned store is dropped at once; the download is needed only for the request that the
    // server records.
    downloaded_store(server, dir.file("db.json"));
    captured_console();
    EXPECT_EQ(server.last_header("Content-Type"), "application/json");
    EXPECT_NE(server.last_header("Accept-Encoding").find("gzip"), std::string::npos);
    // Compared byte for byte, with the adjacent literals joined into one string. A change to the
    // queried fields, their order or the spacing has to be repeated here. The query is the only
    // member of the body, with no operation name or variables beside it.
    EXPECT_EQ(server.last_body(), R"({"query":"{ items { id name shortName basePrice avg24hPrice lastLowPrice updated )"
                                  R"(sellFor { vendor { name } price currency priceRUB } )"
                                  R"(buyFor { vendor { name } price currency priceRUB } } }"})");
}

// Names and short names share one lower-cased index that keeps insertion order. A key that comes
// again takes over the new record but stays in its old place, which is why "twin item" stands
// before "t1" yet leads to "dup2".
TEST(PriceDbUpdate, RebuildKeepsFirstPlaceAndLastItem) {
    LoopbackServer server;
    ScratchDir dir;
    capture_console();
    auto db = downloaded_store(server, dir.file("db.json"));
    captured_console();
    // "scav vest" once; "twin item" at the place of the first twin, holding the second.
    EXPECT_EQ(db->name_keys(),
              (std::vector<std::string>{"field med kit", "fmk", "backpack", "bp", "pack of sugar", "sugar", "scav vest",
                                        "twin item", "t1", "grüne tüte", "tüte", "t2", "nameless"}));
    // The ids differ, so both twins stay here and count as items, although only the second can be
    // reached by the name they share.
    EXPECT_EQ(db->id_keys(), (std::vector<std::string>{"fmk", "bp", "sug", "vest", "dup1", "gru", "dup2", "anon"}));
    EXPECT_EQ(db->item_count(), 8u);
    ASSERT_NE(db->item_by_name("twin item"), nullptr);
    EXPECT_EQ(db->item_by_name("twin item")->id, "dup2");
    // Compares the handles, not the contents: the name index and the id index must give out the
    // same record, not two equal copies.
    EXPECT_EQ(db->item_by_name("fmk"), db->item_by_id("fmk"));
}

TEST(PriceDbUpdate, FailedSaveStillCountsTheDownload) {
    LoopbackServer server;
    ScratchDir dir;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    // Nothing creates "missing-folder", so the download works and only writing the cache file
    // fails.
    auto db = LocalPriceDB::unloaded(server.url("/graphql"), dir.file("missing-folder/db.json"), 5.0);
    capture_console();
    EXPECT_TRUE(db->update_database());
    const auto lines = lines_of(captured_console());
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the line
    // begins with this prefix.
    EXPECT_EQ(lines[1].rfind("[ERROR] Error saving database: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "[SUCCESS] 8 items loaded and saved!");
    EXPECT_NE(db->search_item("field med kit"), nullptr);
}

// What construction does with each state of the cache file.
TEST(PriceDbUpdate, ConstructionLoadsOrDownloads) {
    const double now = now_seconds();
    struct Case {
        const char* label;
        std::optional<std::string> cache;  // nullopt: no file
        // Requests expected during construction, counted as a difference because all cases share
        // one server.
        int downloads;
        std::vector<std::string> lines;  // exact, in order
        std::size_t items;
    };
    const std::vector<std::string> download = {"[INFO] Loading items from Tarkov API...",
                                               "[SUCCESS] 8 items loaded and saved!"};
    // Takes the first list by value and appends to that copy, so the shared download lines can be
    // reused by several cases.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The refresh interval below is 600 seconds: a cache 300 seconds old is kept, one 660 seconds
    // old is loaded, reported as 11 minutes old and then replaced. The object without members is
    // not damaged. Its missing last_update counts as 0, so its age is the whole time since the
    // epoch; a clock at 1700000000 would give 28333333 minutes.
    const Case cases[] = {
        {"missing", std::nullopt, 1, with({"[INFO] No local database found - loading all items..."}, download), 8},
        {"fresh",
         tiny_cache(now),
         0,
         {"[INFO] Loading local price database...", "[INFO] 1 items loaded (age: 0 minutes)"},
         1},
        {"5 minutes old",
         tiny_cache(now - 300),
         0,
         {"[INFO] Loading local price database...", "[INFO] 1 items loaded (age: 5 minutes)"},
         1},
        {"11 minutes old", tiny_cache(now - 660), 1,
         with({"[INFO] Loading local price database...", "[INFO] 1 items loaded (age: 11 minutes)",
               "[INFO] Database outdated - starting update..."},
              download),
         8},
        {"no members", std::string("{}"), 1,
         with({"[INFO] Loading local price database...",
               "[INFO] 0 items loaded (age: " + std::to_string(std::llround(now / 60)) + " minutes)",
               "[INFO] Database outdated - starting update..."},
              download),
         8},
    };
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string db_file = dir.file("price_database.json");
        if (c.cache) write_text(db_file, *c.cache);
        const int before = server.requests();
        capture_console();
        // The constructor loads, and downloads if due, before it returns, so the lines, requests
        // and items can be checked right after it.
        LocalPriceDB db(server.url("/graphql"), 600, 5.0, db_file);
        const auto lines = lines_of(captured_console());
        EXPECT_EQ(server.requests() - before, c.downloads);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(db.item_count(), c.items);
        // Reading the optional is fine in this branch, as the one case without a file expects a
        // download.
        if (c.downloads == 0) {
            EXPECT_EQ(read_text(db_file), *c.cache) << "loading must not rewrite the file";
            ASSERT_NE(db.search_item("Salt"), nullptr);
        }
    }
}

// Every kind of damaged cache file met so far (review, fuzzing): the
// warning, a fresh download and a sound file, never a crash.
TEST(PriceDbUpdate, DamagedCacheIsReplacedByADownload) {
    const std::string good = tiny_cache(now_seconds());
    // Balanced brackets make this valid JSON, so a syntax check alone does not stop it. Code that
    // recurses once per level could run out of stack on 100,000 of them.
    const std::string deep_valid = R"({"items_by_name":{"salt":{"id":"s1","name":"Salt","deep":)" +
                                   std::string(100000, '[') + std::string(100000, ']') +
                                   R"(}},"items_by_id":{},"last_update":1})";
    // Zero bytes count as damage, unlike a missing file or "{}", which have messages of their own.
    // The NUL is appended as a single char because a string built from a literal would end at it.
    // 1e400 is beyond the largest double, about 1.8e308. In the last entry the bad token "tru"
    // follows id, name and shortName, so a reader that stops once it has the names would miss it.
    const std::pair<const char*, std::string> damaged[] = {
        {"not JSON", "price list"},
        {"top level not an object", "[" + good + "]"},
        {"last_update not a number", R"({"items_by_name":{},"items_by_id":{},"last_update":"yesterday"})"},
        {"last_update null", R"({"items_by_name":{},"items_by_id":{},"last_update":null})"},
        {"items_by_name not an object", R"({"items_by_name":[],"items_by_id":{},"last_update":1})"},
        {"items_by_id a list", R"({"items_by_name":{},"items_by_id":[{"id":"s1"}],"last_update":1})"},
        {"a record not an object", R"({"items_by_name":{"salt":"Salt"},"items_by_id":{},"last_update":1})"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"only blanks", std::string(4096, ' ')},
        {"100,000 open brackets", std::string(100000, '[')},
        {"a record nested 100,000 deep", deep_valid},
        {"a NUL byte inside", std::string(R"({"items_by_name":{"sa)") + '\0' + R"(lt":{}},"items_by_id":{}})"},
        {"a number out of range", R"({"items_by_name":{},"items_by_id":{},"last_update":1e400})"},
        {"trailing text", R"({"items_by_name":{},"items_by_id":{},"last_update":1} and more)"},
        {"unterminated string", R"({"items_by_name":{"salt)"},
        {"invalid escape", R"({"items_by_name":{"\uZZZZ":{}},"items_by_id":{}})"},
        {"a record damaged past its names",
         R"({"items_by_name":{},"items_by_id":{"s1":{"id":"s1","name":"Salt","shortName":"S","basePrice":tru}},)"
         R"("last_update":1})"},
    };
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    for (const auto& [label, text] : damaged) {
        SCOPED_TRACE(label);
        ScratchDir dir;
        const std::string db_file = dir.file("price_database.json");
        write_text(db_file, text);
        capture_console();
        LocalPriceDB db(server.url("/graphql"), 600, 5.0, db_file);
        const auto lines = lines_of(captured_console());
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "[INFO] Loading local price database...");
        EXPECT_EQ(lines[1].rfind("[WARNING] Error loading database: ", 0), 0u) << lines[1];
        // Some reason has to follow the prefix.
        EXPECT_GT(lines[1].size(), std::string("[WARNING] Error loading database: ").size());
        EXPECT_EQ(lines[2], "[INFO] Creating new database...");
        EXPECT_EQ(lines[3], "[INFO] Loading items from Tarkov API...");
        EXPECT_EQ(lines[4], "[SUCCESS] 8 items loaded and saved!");
        EXPECT_EQ(db.item_count(), 8u);
        // The count above comes from memory; loading the file again shows that what reached the
        // disk can be read too.
        EXPECT_EQ(LocalPriceDB::load_read_only(db_file)->item_count(), 8u) << "the download wrote a sound file";
    }
}

TEST(PriceDbUpdate, ReadOnlyLoadNeverDownloadsOrWrites) {
    ScratchDir dir;
    const std::string db_file = dir.file("db.json");
    const std::string old = tiny_cache(now_seconds() - 3600);  // long due
    write_text(db_file, old);
    capture_console();
    // Takes a path and no URL. Even a cache an hour old is accepted as it is, without a line on
    // the console.
    auto db = LocalPriceDB::load_read_only(db_file);
    EXPECT_EQ(captured_console(), "");
    EXPECT_EQ(db->item_count(), 1u);
    EXPECT_FALSE(db->running());
    EXPECT_EQ(read_text(db_file), old);

    write_text(db_file, old.substr(0, 40));
    // Caught by hand instead of with EXPECT_THROW, because the text is checked too: it has to name
    // the file and stay on one line.
    try {
        LocalPriceDB::load_read_only(db_file);
        FAIL() << "a damaged file must throw";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(db_file), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    // An absent file is an error here, whereas the constructor answers it with a download.
    EXPECT_THROW(LocalPriceDB::load_read_only(dir.file("absent.json")), std::runtime_error);
}

// Searches while the refresh thread keeps rebuilding: every search sees one
// complete list (run under ThreadSanitizer too).
TEST(PriceDbUpdate, SearchesWhileRebuilding) {
    LoopbackServer server;
    ScratchDir dir;
    const std::string answer_a = kSmallAnswer;
    std::string answer_b = answer_a;
    // The 18 characters are the whole of "avg24hPrice":1200 with its quotes, so the two answers
    // differ in this one price. If the small answer loses that text, find returns npos and replace
    // throws.
    answer_b.replace(answer_b.find("\"avg24hPrice\":1200"), 18, "\"avg24hPrice\":2400");
    server.set_answer("/graphql", {.body = answer_a});
    capture_console();
    LocalPriceDB db(server.url("/graphql"), 0, 5.0, dir.file("db.json"));  // always due: rebuilds back to back
    // Taken before the refresh thread starts and held through all the rebuilds, to be read again
    // at the end.
    const ItemRecord kept = db.search_item("Field med kit");
    db.start_auto_update();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    int searches = 0;
    // Problems are noted here and checked after the loop, once the thread has stopped and the
    // console capture is over.
    std::string problem;
    // Runs for at least 800 ms and until the server has seen 4 requests, so a slow machine still
    // gets its rebuilds. The constructor's own download is the first of the four.
    while (problem.empty() && (std::chrono::steady_clock::now() < until || server.requests() < 4)) {
        // The answer changes every 50 searches: 0 to 49 get the first, 50 to 99 the second, then
        // the first again.
        server.set_answer("/graphql", {.body = (searches / 50) % 2 ? answer_b : answer_a});
        const ItemRecord item = db.search_item("Field med kit");
        if (!item) {
            problem = "search found nothing";
            break;
        }
        const PriceInfo info = db.get_price_info(item);
        // Either price is right, as the search may come before or after a swap. Any other price,
        // or a number of traders other than two, means a record that is not whole.
        if (info.name != "Field med kit" || !(info.avg_24h == 1200.0 || info.avg_24h == 2400.0) ||
            info.trader_prices.size() != 2) {
            problem = "a mixed record for " + info.name;
        }
        // These keys come well after the first item's in the list, so an index visible while it is
        // being filled could lack them.
        if (!db.search_item("tüte") || !db.names_item("Twin item")) problem = "a half-built index";
        ++searches;
    }
    // The refresh thread writes to the console, so it has to stop before the capture ends.
    db.stop_auto_update();
    captured_console();
    EXPECT_EQ(problem, "") << "after " << searches << " searches";
    // A record taken before the rebuilds is still whole.
    EXPECT_EQ(db.get_price_info(kept).name, "Field med kit");
    EXPECT_GE(server.requests(), 4);
}

