// The cache file as the store writes and reads it: its format byte for
// byte, its time written in place, a file never seen half written, and a
// read-only store's items read when they are looked up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include "console_lines.h"
#include "price_db_fixture.h"

// The whole file, byte for byte: member order, two-space indent, one member
// or element per line, non-ASCII as itself, both maps and the time. Each
// item is written in the record form, whatever its source left out.
TEST(CacheFile, Format) {
    LoopbackServer server;
    ScratchDir dir;
    const std::string db_file = dir.file("db.json");
    capture_console();
    auto db = downloaded_store(
        server, db_file,
        R"({"data":{"items":[{"id":"g1","name":"Grüne Tüte \"XL\"","shortName":"GT","avg24hPrice":null,)"
        R"("lastLowPrice":12.5,"sellFor":[{"vendor":{"name":"Прапор"},"priceRUB":7}],"buyFor":[]},)"
        R"({"id":"e","name":"","shortName":"","sellFor":{}}]}})");
    captured_console();
    const std::string record =
        "{\n"
        "      \"id\": \"g1\",\n"
        "      \"name\": \"Grüne Tüte \\\"XL\\\"\",\n"
        "      \"shortName\": \"GT\",\n"
        "      \"avg24hPrice\": null,\n"
        "      \"lastLowPrice\": 12.5,\n"
        "      \"updated\": null,\n"
        "      \"sellFor\": [\n"
        "        {\n"
        "          \"vendor\": {\n"
        "            \"name\": \"Прапор\"\n"
        "          },\n"
        "          \"currency\": null,\n"
        "          \"priceRUB\": 7\n"
        "        }\n"
        "      ],\n"
        "      \"buyFor\": [],\n"
        "      \"types\": []\n"
        "    }";
    const std::string expected_head =
        "{\n"
        "  \"items_by_name\": {\n"
        "    \"grüne tüte \\\"xl\\\"\": " +
        record +
        ",\n"
        "    \"gt\": " +
        record +
        "\n"
        "  },\n"
        "  \"items_by_id\": {\n"
        "    \"g1\": " +
        record +
        ",\n"
        "    \"e\": {\n"
        "      \"id\": \"e\",\n"
        "      \"name\": \"\",\n"
        "      \"shortName\": \"\",\n"
        "      \"updated\": null,\n"
        "      \"sellFor\": [],\n"
        "      \"buyFor\": [],\n"
        "      \"types\": []\n"
        "    }\n"
        "  },\n"
        "  \"last_update\": ";
    const std::string file = read_text(db_file);
    ASSERT_EQ(file.substr(0, expected_head.size()), expected_head);
    std::smatch m;
    const std::string tail = file.substr(expected_head.size());
    ASSERT_TRUE(std::regex_match(tail, m, std::regex(R"(([0-9]+\.[0-9]+)\n\})")));
    EXPECT_DOUBLE_EQ(std::stod(m[1]), db->last_update());

    // An empty list writes two empty maps.
    server.set_answer("/graphql", {.body = kEmptyAnswer});
    capture_console();
    ASSERT_TRUE(db->update_database());
    captured_console();
    EXPECT_TRUE(
        std::regex_match(read_text(db_file), std::regex(R"(\{\n  "items_by_name": \{\},\n  "items_by_id": \{\},\n)"
                                                        R"(  "last_update": [0-9.]+\n\})")));
}

// Whatever time a cache holds (a damaged one can hold any number) is saved
// whole and loads back: a time cut short once made a different file.
TEST(CacheFile, SavedTimeLoadsBack) {
    const std::pair<const char*, double> times[] = {
        {"a real time", 1765000000.25},
        {"never", 0.0},
        {"a fraction", 0.5},
        {"before the epoch", -3600.0},
        {"far past the year 2286", 1.0665351444444447e+128},
    };
    for (const auto& [label, time] : times) {
        SCOPED_TRACE(label);
        ScratchDir dir;
        const std::string db_file = dir.file("db.json");
        const std::string text = R"({"items_by_name":{},"items_by_id":{"s1":{"id":"s1","name":"Salt"}},"last_update":)";
        char number[400];
        std::snprintf(number, sizeof number, "%.17g}", time);
        write_text(db_file, text + number);
        auto db = LocalPriceDB::load_read_only(db_file);
        ASSERT_EQ(db->last_update(), time);
        capture_console();
        db->save_database();
        captured_console();
        EXPECT_NEAR(LocalPriceDB::load_read_only(db_file)->last_update(), time, std::max(1e-6, 1e-12 * std::fabs(time)));
    }
}

// The refresh thread keeps rewriting the real ~10 MB cache while another
// process-like reader keeps loading it: the reader must only ever see a
// complete file, the old one or the new one.
TEST(CacheFile, NeverSeenHalfWritten) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = read_text(BRIMLOOK_TEST_DATA "/api-answer.json")});
    ScratchDir dir;
    const std::string db_file = dir.file("price_database.json");
    capture_console();
    LocalPriceDB db(server.url("/graphql"), 0, 10.0, db_file);  // always due: rewrites back to back
    db.start_auto_update();
    const int first = server.requests();
    int loads = 0;
    std::string problem;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (problem.empty() && (std::chrono::steady_clock::now() < until || server.requests() < first + 3)) {
        try {
            if (LocalPriceDB::load_read_only(db_file)->item_count() != db.item_count()) problem = "another list";
        } catch (const std::exception& e) {
            problem = e.what();
        }
        ++loads;
    }
    db.stop_auto_update();
    captured_console();
    EXPECT_EQ(problem, "") << "after " << loads << " loads";
    EXPECT_GE(server.requests(), first + 3);
}

// A read-only store reads an item whole only when it is looked up: one whose
// record turns out damaged past its names is found, without prices, and
// the others are whole.
TEST(CacheFile, ReadOnlyLoadReadsEachItemWhenItIsLookedUp) {
    ScratchDir dir;
    const std::string db_file = dir.file("db.json");
    write_text(db_file, R"({"items_by_name":{"salt":{"id":"s1"},"sugar":{"id":"s2"}},"items_by_id":{)"
                        R"("s1":{"id":"s1","name":"Salt","shortName":"S","basePrice":tru},)"
                        R"("s2":{"id":"s2","name":"Sugar","shortName":"Su","lastLowPrice":80}},"last_update":1})");
    auto db = LocalPriceDB::load_read_only(db_file);
    const ItemRecord salt = db->search_item("Salt");
    ASSERT_NE(salt, nullptr);
    EXPECT_EQ(salt->name, "Salt");
    EXPECT_FALSE(salt->last_low.present);
    const ItemRecord sugar = db->search_item("sugar");
    ASSERT_NE(sugar, nullptr);
    EXPECT_EQ(sugar->last_low.value, 80.0);
    EXPECT_EQ(db->get_price_info(sugar).flea_price, 80.0);
}
