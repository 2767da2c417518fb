// The price store's two sources against a real server on 127.0.0.1: the
// price files first (conditional requests, both modes), the GraphQL request
// when they fail, and every kind of bad answer leaving the old list alone.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/json_text.h"
#include "price_files.h"
#include "console_lines.h"
#include "files.h"
#include "loopback_server.h"
#include "price_db_fixture.h"
#include "prices/item_record.h"
#include "prices/local_price_db.h"

namespace {

const char* const kUnavailable = R"({"errors":["GraphQL server unavailable. Try again later."]})";

const char* const kFiles[] = {"/items", "/items_en", "/traders", "/traders_en"};

// The GraphQL API as it has answered since July 2026.
void graphql_down(LoopbackServer& server) { server.set_answer("/graphql", {.status = 503, .body = kUnavailable}); }

std::unique_ptr<LocalPriceDB> files_store(LoopbackServer& server, const std::string& db_file,
                                          GameMode mode = GameMode::regular) {
    // Time enough for a body past the cap under the sanitizers.
    return LocalPriceDB::unloaded(PriceSources{server.base_url(), server.url("/graphql"), mode}, db_file, 60.0);
}

// Each expected record's members, in their order, in the record the store
// keeps of the item.
void expect_records(const LocalPriceDB& db, const std::string& expected_file) {
    const rapidjson::Document expected = json::document(read_file(expected_file));
    const auto& items = expected["data"]["items"];
    ASSERT_EQ(db.item_count(), items.Size());
    int differing = 0;
    for (const auto& want : items.GetArray()) {
        const ItemRecord item = db.item_by_id(want["id"].GetString());
        ASSERT_TRUE(item) << want["id"].GetString();
        const rapidjson::Document got = json::document(record_json(*item));
        for (const auto& m : want.GetObject()) {
            const auto it = got.FindMember(m.name);
            if (it == got.MemberEnd() || it->value != m.value) {
                ADD_FAILURE() << want["id"].GetString() << ": " << m.name.GetString();
                if (++differing > 5) return;
            }
        }
    }
}

// A store holding the base files' list, downloaded while GraphQL is down,
// with its cache file.
struct HeldList {
    LoopbackServer server;
    ScratchDir dir;
    std::string cache = dir.file("price_database.json");
    std::unique_ptr<LocalPriceDB> db;
    HeldList() {
        server.serve_folder(kBaseFiles);
        graphql_down(server);
        db = files_store(server, cache);
        if (!update(*db).ok) throw std::runtime_error("the first download failed");
    }
};

}  // namespace

TEST(PriceSources, FilesGiveTheMergedListWhileTheGraphqlApiIsDown) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    ScratchDir dir;
    auto db = files_store(server, dir.file("price_database.json"));
    const Refresh run = update(*db);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"[INFO] Loading items from Tarkov API...",
                                                   "[SUCCESS] 4099 items loaded and saved!"}));
    EXPECT_EQ(server.requests("/graphql"), 0);
    for (const char* f : kFiles) {
        const std::string path = std::string("/regular") + f;
        EXPECT_EQ(server.requests(path), 1) << path;
        EXPECT_EQ(server.last_header(path, "User-Agent"), "Brimlook/1.0.5");
        EXPECT_NE(server.last_header(path, "Accept-Encoding").find("gzip"), std::string::npos);
    }
    // What was saved is what a later start loads.
    expect_records(*LocalPriceDB::load_read_only(dir.file("price_database.json")),
                   kBaseFiles + "/_expected/regular-records.json");
}

TEST(PriceSources, GzippedFilesAreTakenToo) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    server.set_gzip(true);
    graphql_down(server);
    ScratchDir dir;
    auto db = files_store(server, dir.file("price_database.json"));
    ASSERT_TRUE(update(*db).ok);
    expect_records(*db, kBaseFiles + "/_expected/regular-records.json");
}

// A second refresh asks "changed since?"; all unchanged costs no download,
// new files bring the new prices, and a partly changed set is fetched whole.
TEST(PriceSources, RefreshesAskWhetherTheFilesChanged) {
    HeldList held;
    LoopbackServer& server = held.server;
    const std::string& cache = held.cache;
    auto& db = held.db;
    const double first = db->last_update();
    const std::string first_cache = read_file(cache);

    const Refresh unchanged = update(*db);
    ASSERT_TRUE(unchanged.ok);
    EXPECT_TRUE(has_line_starting(unchanged.lines, "[SUCCESS] 4099 items loaded and saved!"));
    for (const char* f : kFiles) {
        const std::string path = std::string("/regular") + f;
        EXPECT_EQ(server.last_header(path, "If-None-Match"), server.etag(path)) << path;
        EXPECT_EQ(server.last_header(path, "If-Modified-Since"), server.last_modified(path)) << path;
    }
    EXPECT_GT(db->last_update(), first);
    // Only last_update moved, in the file as in memory.
    const auto reloaded = LocalPriceDB::load_read_only(cache);
    EXPECT_NEAR(reloaded->last_update(), db->last_update(), 1e-3);
    const std::string after = read_file(cache);
    ASSERT_EQ(after.size(), first_cache.size());
    EXPECT_EQ(after.substr(0, after.rfind("\"last_update\"")), first_cache.substr(0, first_cache.rfind("\"last_update\"")));

    // The variant changes prices only: the items file is new, the rest not.
    server.serve_folder(kVariantFiles);
    const int names_before = server.requests("/regular/items_en");
    ASSERT_TRUE(update(*db).ok);
    expect_records(*db, kVariantFiles + "/_expected/regular-records.json");
    EXPECT_EQ(server.requests("/regular/items_en"), names_before + (server.etag("/regular/items_en").empty() ? 1 : 2));
    expect_records(*LocalPriceDB::load_read_only(cache), kVariantFiles + "/_expected/regular-records.json");
}

TEST(PriceSources, PveHasItsOwnPricesAndCache) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    ScratchDir dir;
    capture_console();
    LocalPriceDB db(PriceSources{server.base_url(), server.url("/graphql"), GameMode::pve}, 600, 10.0,
                    dir.file("price_database.json"));
    captured_console();
    EXPECT_EQ(server.requests("/pve/items"), 1);
    EXPECT_EQ(server.requests("/regular/items"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "price_database.json"));
    expect_records(*LocalPriceDB::load_read_only(dir.file("price_database_pve.json")),
                   kBaseFiles + "/_expected/pve-records.json");
    EXPECT_EQ(db.get_price_info(db.item_by_id(db.id_keys().front())).mode, GameMode::pve);

    // A switch shows PvP's list; it had none, so it is downloaded.
    capture_console();
    db.set_game_mode(GameMode::regular);
    captured_console();
    EXPECT_EQ(db.game_mode(), GameMode::regular);
    expect_records(db, kBaseFiles + "/_expected/regular-records.json");
    EXPECT_EQ(db.get_price_info(db.item_by_id(db.id_keys().front())).mode, GameMode::regular);
    // Back to PvE: its fresh cache is shown at once, with no download.
    capture_console();
    db.set_game_mode(GameMode::pve);
    const auto lines = lines_of(captured_console());
    EXPECT_FALSE(has_line_starting(lines, "[INFO] Loading items from Tarkov API..."));
    EXPECT_EQ(server.requests("/pve/items"), 1);
    expect_records(db, kBaseFiles + "/_expected/pve-records.json");
}

TEST(PriceSources, GraphqlIsTriedWhenTheFilesFail) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    server.set_answer("/regular/items", {.status = 404, .body = "not found"});
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    auto db = files_store(server, dir.file("price_database.json"));
    const Refresh run = update(*db);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[1].rfind("[WARNING] The price files failed (regular/items: 404", 0), 0u) << run.lines[1];
    EXPECT_EQ(run.lines[2], "[SUCCESS] 8 items loaded and saved!");
    EXPECT_EQ(db->item_count(), 8u);
    // A list from GraphQL has no validators: the next refresh asks for every file whole.
    server.clear_answer("/regular/items");
    ASSERT_TRUE(update(*db).ok);
    EXPECT_EQ(server.last_header("/regular/items", "If-None-Match"), "");
    EXPECT_EQ(db->item_count(), 4099u);
}

// Each fault, with GraphQL down too, from a store that holds a good list and
// cache: the refresh fails with one line, and list, cache and last_update stay.
TEST(PriceSources, BadAnswersLeaveTheOldListAlone) {
    struct Case {
        const char* label;
        const char* path;  // the spoiled file
        HttpAnswer answer;  // instead of the file, when status is set
        std::string (*spoil)(std::string);  // or the file's bytes changed so
        FileFault fault;
        const char* message;  // in the warning line
    };
    auto half = [](std::string s) { return s.substr(0, s.size() / 2); };
    const Case cases[] = {
        {"items 404", "/regular/items", {.status = 404}, nullptr, {}, "regular/items: 404"},
        {"items 500", "/regular/items", {.status = 500}, nullptr, {}, "regular/items: 500"},
        {"names 404", "/regular/items_en", {.status = 404}, nullptr, {}, "regular/items_en: 404"},
        {"traders 500", "/regular/traders", {.status = 500}, nullptr, {}, "regular/traders: 500"},
        {"names cut short", "/regular/items_en", {}, half, {}, "regular/items_en: invalid JSON"},
        {"items not an object", "/regular/items", {}, [](std::string) {
             return std::string(R"({"data":{"items":[]}})");
         }, {}, "regular/items: data.items is not an object"},
        {"an item without an id", "/regular/items", {}, [](std::string) {
             return std::string(R"({"data":{"items":{"a":{"name":"a Name"}}}})");
         }, {}, "regular/items: 1 of 1 items fail their checks (item \"a\" has no id)"},
        {"an item without a name", "/regular/items", {}, [](std::string) {
             return std::string(R"({"data":{"items":{"a":{"id":"a"}}}})");
         }, {}, "regular/items: 1 of 1 items fail their checks (item \"a\" has no name)"},
        {"prices as strings", "/regular/items", {}, [](std::string) {
             return std::string(R"({"data":{"items":{"a":{"id":"a","name":"a Name","avg24hPrice":"12"}}}})");
         }, {}, "regular/items: 1 of 1 items fail their checks (item \"a\": avg24hPrice is not a number)"},
        {"gzip that does not inflate", "/regular/items", {}, nullptr, {.bad_gzip = true}, "regular/items: "},
        {"cut off", "/regular/traders", {}, nullptr, {.cut = true}, "regular/traders: "},
        {"larger than the cap", "/regular/traders",
         {.status = 200, .endless = EndlessBody{R"({"data":{)", R"("x":"Prapor",)", "}}", kMaxPriceFileBytes + (1u << 20)}},
         nullptr, {}, "regular/traders: answer larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeldList held;
        LoopbackServer& server = held.server;
        const std::string& cache = held.cache;
        auto& db = held.db;
        const std::string cache_before = read_file(cache);
        const double last_before = db->last_update();

        // Without validators, so the spoiled file is asked for whole.
        server.set_validators(false);
        if (c.answer.status != 200 || c.answer.endless) server.set_answer(c.path, c.answer);
        if (c.spoil) server.set_file(c.path, c.spoil(read_file(kBaseFiles + c.path)));
        if (c.fault.bad_gzip || c.fault.cut) server.set_fault(c.path, c.fault);
        const Refresh run = update(*db);
        EXPECT_FALSE(run.ok);
        ASSERT_EQ(run.lines.size(), 3u);
        EXPECT_EQ(run.lines[1].rfind(std::string("[WARNING] The price files failed (") + c.message, 0), 0u)
            << run.lines[1];
        EXPECT_EQ(run.lines[2].rfind("[ERROR] Error during API update: 503", 0), 0u) << run.lines[2];
        EXPECT_EQ(read_file(cache), cache_before);
        EXPECT_EQ(db->last_update(), last_before);
        EXPECT_EQ(db->item_count(), 4099u);
    }
}

TEST(PriceSources, NotModifiedWithoutACopyToKeepIsAFailure) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    server.set_always_not_modified(true);
    graphql_down(server);
    ScratchDir dir;
    auto db = files_store(server, dir.file("price_database.json"));
    const Refresh run = update(*db);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(has_line_starting(run.lines, "[WARNING] The price files failed (regular/items: 304"));
    EXPECT_TRUE(has_line_starting(run.lines, "[ERROR] Error during API update: "));
    EXPECT_FALSE(std::filesystem::exists(dir / "price_database.json"));
    EXPECT_EQ(db->item_count(), 0u);
}

// What quests and the hideout need comes with the price files, in both modes,
// is kept beside the cache for the next start, and its files are asked
// whether they changed, as the price files are.
TEST(PriceSources, NeedsComeWithThePriceFiles) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    for (const GameMode mode : {GameMode::regular, GameMode::pve}) {
        const std::string name(game_mode_name(mode));
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string cache = dir.file("price_database.json");
        auto db = files_store(server, cache, mode);
        ASSERT_TRUE(update(*db).ok);
        const rapidjson::Document expected = json::document(read_file(kBaseFiles + "/_expected/" + name + "-needs.json"));
        const auto reloaded = LocalPriceDB::load_read_only(cache);
        int differing = 0;
        for (const auto& m : expected["items"].GetObject()) {
            const ItemRecord item = reloaded->item_by_id(m.name.GetString());
            if (!item) continue;  // needed, but not sold
            const auto needs = reloaded->get_price_info(item).needs;
            ASSERT_TRUE(needs);
            const auto& q = m.value["quest"];
            const auto& h = m.value["hideout"];
            const ItemNeeds want{q["fir"].GetInt64() + q["nonFir"].GetInt64(), q["fir"].GetInt64(), q["kappa"].GetInt64(),
                                 h["fir"].GetInt64() + h["nonFir"].GetInt64(), h["fir"].GetInt64(),
                                 q["choice"].GetInt64()};
            if (*needs != want && ++differing <= 5) ADD_FAILURE() << m.name.GetString();
        }
        EXPECT_EQ(differing, 0);

        ASSERT_TRUE(update(*db).ok);
        for (const char* f : {"/tasks", "/tasks_en", "/hideout"}) {
            const std::string path = "/" + name + f;
            EXPECT_EQ(server.last_header(path, "If-None-Match"), server.etag(path)) << path;
        }
        EXPECT_TRUE(db->get_price_info(db->search_item("Salewa first aid kit")).needs);
    }
}

// A damaged tasks or hideout file costs the needs, never the prices.
TEST(PriceSources, DamagedNeedsFilesLeaveThePricesShown) {
    for (const char* path : {"/regular/tasks", "/regular/hideout"}) {
        SCOPED_TRACE(path);
        LoopbackServer server;
        server.serve_folder(kBaseFiles);
        graphql_down(server);
        server.set_file(path, read_file(kBaseFiles + path).substr(0, 1000));
        ScratchDir dir;
        auto db = files_store(server, dir.file("price_database.json"));
        const Refresh run = update(*db);
        ASSERT_TRUE(run.ok);
        EXPECT_TRUE(has_line_starting(run.lines, std::string("[WARNING] What quests and the hideout need is not known: ") +
                                                     (path + 1)))
            << run.lines[1];
        EXPECT_TRUE(has_line_starting(run.lines, "[SUCCESS] 4099 items loaded and saved!"));
        const PriceInfo info = db->get_price_info(db->search_item("Salewa first aid kit"));
        EXPECT_EQ(info.flea_price, 24523.0);
        EXPECT_FALSE(info.needs);
        // Mended: the next refresh asks for it whole and has the needs again.
        server.set_file(path, read_file(kBaseFiles + path));
        ASSERT_TRUE(update(*db).ok);
        EXPECT_EQ(server.last_header(path, "If-None-Match"), "");
        EXPECT_TRUE(db->get_price_info(db->search_item("Salewa first aid kit")).needs);
    }
}

namespace {

// The base items file with two of its items spoiled: one price written as a
// string, one item without its id.
std::string items_with_two_broken(std::string* price_item, std::string* id_item) {
    rapidjson::Document doc = json::document(read_file(kBaseFiles + "/regular/items"));
    auto& items = doc["data"]["items"];
    auto it = items.MemberBegin();
    *price_item = it->name.GetString();
    it->value["lastLowPrice"].SetString("500", doc.GetAllocator());
    ++it;
    *id_item = it->name.GetString();
    it->value.RemoveMember("id");
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    return out.GetString();
}

}  // namespace

// One bad item costs that item and a line, never the list.
TEST(PriceSources, BrokenItemsAreSkippedNotTheList) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    std::string price_item, id_item;
    server.set_file("/regular/items", items_with_two_broken(&price_item, &id_item));
    ScratchDir dir;
    auto db = files_store(server, dir.file("price_database.json"));
    const Refresh run = update(*db);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "[INFO] Loading items from Tarkov API...",
                             "[WARNING] 2 items skipped: item \"" + price_item + "\": lastLowPrice is not a number",
                             "[SUCCESS] 4097 items loaded and saved!"}));
    EXPECT_EQ(db->item_count(), 4097u);
    EXPECT_EQ(db->item_by_id(price_item), nullptr);
    EXPECT_NE(db->search_item("Salewa first aid kit"), nullptr);
    EXPECT_EQ(server.requests("/graphql"), 0);
}

// The traders' and the tasks' names files may fail (the provider's pve files
// were published without them): the list and the needs come all the same,
// the traders under their short names, with a line for each file.
TEST(PriceSources, NamesFilesThatFailAreDoneWithout) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    server.set_file("/pve/traders", read_file(std::string(BRIMLOOK_TEST_DATA) + "/real/pve/traders"));
    server.remove_file("/pve/traders_en");
    server.remove_file("/pve/tasks_en");
    ScratchDir dir;
    auto db = files_store(server, dir.file("price_database.json"), GameMode::pve);
    const Refresh run = update(*db);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(has_line_starting(run.lines, "[WARNING] A names file failed (pve/traders_en: 404"));
    EXPECT_TRUE(has_line_starting(run.lines, "[WARNING] A names file failed (pve/tasks_en: 404"));
    EXPECT_TRUE(has_line_starting(run.lines, "[SUCCESS] 4099 items loaded and saved!"));
    const PriceInfo salewa = db->get_price_info(db->search_item("Salewa first aid kit"));
    std::vector<std::string> traders;
    for (const auto& t : salewa.trader_prices) traders.push_back(t.trader);
    EXPECT_EQ(traders, (std::vector<std::string>{"Flea Market", "Therapist", "Ref", "Peacekeeper"}));
    ASSERT_TRUE(salewa.needs);
    EXPECT_EQ(salewa.needs->quests, 3);
}

namespace {

// The base files' regular set served as the seasonal economy's too.
void serve_seasonal(LoopbackServer& server) {
    for (const char* f : {"/items", "/items_en", "/traders", "/traders_en", "/tasks", "/tasks_en", "/hideout"})
        server.set_file(std::string("/pvp-season") + f, read_file(kBaseFiles + "/regular" + f));
}

}  // namespace

// The seasonal economy has its own files and cache; the GraphQL API, which
// knows no such mode, is never asked for it. When its files are not
// published, a switch keeps the mode and list it had.
TEST(PriceSources, SeasonalPricesHaveTheirOwnFilesAndCache) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    ScratchDir dir;
    const std::string regular_file = dir.file("price_database.json");
    capture_console();
    LocalPriceDB db(PriceSources{server.base_url(), server.url("/graphql"), GameMode::regular}, 600, 10.0, regular_file);
    captured_console();
    const std::string regular_cache = read_file(regular_file);
    const int graphql_before = server.requests("/graphql");

    // Not published: 404, and nothing changes.
    capture_console();
    EXPECT_EQ(db.set_game_mode(GameMode::pvp_season), GameMode::regular);
    const auto refused = lines_of(captured_console());
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back(), "[WARNING] No seasonal PvP prices are published - keeping PvP");
    EXPECT_EQ(db.game_mode(), GameMode::regular);
    EXPECT_EQ(db.item_count(), 4099u);
    EXPECT_EQ(db.get_price_info(db.search_item("Salewa first aid kit")).mode, GameMode::regular);
    EXPECT_FALSE(std::filesystem::exists(dir / "price_database_pvp_season.json"));
    EXPECT_EQ(read_file(regular_file), regular_cache);
    EXPECT_EQ(server.requests("/graphql"), graphql_before);

    // Published: its own list in its own cache.
    serve_seasonal(server);
    capture_console();
    EXPECT_EQ(db.set_game_mode(GameMode::pvp_season), GameMode::pvp_season);
    captured_console();
    EXPECT_EQ(db.item_count(), 4099u);
    EXPECT_EQ(server.requests("/pvp-season/items"), 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "price_database_pvp_season.json"));
    EXPECT_EQ(db.get_price_info(db.search_item("Salewa first aid kit")).mode, GameMode::pvp_season);
    EXPECT_EQ(read_file(regular_file), regular_cache);
    EXPECT_EQ(server.requests("/graphql"), graphql_before);
}

// A mode's first list tells its progress as the items file arrives; a
// refresh of a list already shown tells only the new list's time.
TEST(PriceSources, AFirstDownloadTellsItsProgress) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    ScratchDir dir;
    std::mutex m;
    std::vector<PriceListStatus> told;
    PriceSources sources{server.base_url(), server.url("/graphql"), GameMode::regular};
    sources.on_status = [&](const PriceListStatus& s) {
        std::lock_guard<std::mutex> g(m);
        told.push_back(s);
    };
    auto db = LocalPriceDB::unloaded(std::move(sources), dir.file("price_database.json"), 60.0);
    ASSERT_TRUE(update(*db).ok);
    const std::size_t items_bytes = read_file(kBaseFiles + "/regular/items").size();
    std::unique_lock<std::mutex> g(m);
    ASSERT_GE(told.size(), 2u);
    bool grew = false;
    for (std::size_t i = 0; i + 1 < told.size(); ++i) {
        EXPECT_TRUE(told[i].downloading);
        EXPECT_LE(told[i].received, items_bytes);
        grew = grew || told[i].received > 0;
    }
    EXPECT_TRUE(grew);
    EXPECT_FALSE(told.back().downloading);
    EXPECT_EQ(told.back().last_update, db->last_update());

    told.clear();
    g.unlock();
    server.serve_folder(kVariantFiles);
    ASSERT_TRUE(update(*db).ok);
    g.lock();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told.front().downloading);
    EXPECT_EQ(told.front().last_update, db->last_update());
}

// The files fail on a link that stalls, however long the whole would take;
// a link that delivers is never cut short.
TEST(PriceSources, AStalledLinkFailsOnTheLowSpeedRule) {
    LoopbackServer server;
    server.serve_folder(kBaseFiles);
    graphql_down(server);
    ScratchDir dir;
    PriceSources sources{server.base_url(), server.url("/graphql"), GameMode::regular};
    sources.low_speed_seconds = 1;
    auto db = LocalPriceDB::unloaded(sources, dir.file("price_database.json"), 60.0);
    server.set_fault("/regular/items", {.delay_seconds = 30});
    const Refresh stalled = update(*db);
    EXPECT_FALSE(stalled.ok);
    EXPECT_TRUE(has_line_starting(stalled.lines, "[WARNING] The price files failed (regular/items: "));
    EXPECT_EQ(db->item_count(), 0u);
    // No total time-out: a store whose time-out is a second still takes a
    // list that comes at its own pace (the rule's usual half minute).
    server.clear_fault("/regular/items");
    auto patient = LocalPriceDB::unloaded(PriceSources{server.base_url(), server.url("/graphql"), GameMode::regular},
                                          dir.file("other.json"), 1.0);
    server.set_fault("/regular/items", {.delay_seconds = 1.5});
    EXPECT_TRUE(update(*patient).ok);
}

// After three failed refreshes in a row the console says how old the
// prices shown are; a success starts the count again.
TEST(PriceSources, FailuresInARowTellThePricesAge) {
    HeldList held;
    held.server.set_answer("/regular/items", {.status = 500});
    for (int i = 1; i <= 3; ++i) {
        const Refresh run = update(*held.db);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(has_line_starting(run.lines, "[WARNING] 3 refreshes failed in a row - the prices shown are 0 minutes old"),
                  i == 3)
            << i;
    }
    held.server.clear_answer("/regular/items");
    ASSERT_TRUE(update(*held.db).ok);
    held.server.set_answer("/regular/items", {.status = 500});
    for (int i = 1; i <= 2; ++i) EXPECT_FALSE(has_line_starting(update(*held.db).lines, "[WARNING] 3 refreshes"));
}

// Barters and crafts come with the price files, are kept beside the cache
// for the next start and asked whether they changed; their failure costs a
// line, never the prices.
TEST(PriceSources, BartersAndCraftsComeWithThePriceFilesAndMayFail) {
    HeldList held;
    const auto card = [](const LocalPriceDB& db) { return db.get_price_info(db.item_by_id("57347ca924597744596b4e71")); };
    ASSERT_TRUE(card(*held.db).uses);
    EXPECT_EQ(card(*held.db).uses->bartered_from, 3);
    const auto reloaded = LocalPriceDB::load_read_only(held.cache);
    ASSERT_TRUE(card(*reloaded).uses);
    EXPECT_EQ(*card(*reloaded).uses, *card(*held.db).uses);

    ASSERT_TRUE(update(*held.db).ok);
    for (const char* f : {"/regular/barters", "/regular/crafts"})
        EXPECT_EQ(held.server.last_header(f, "If-None-Match"), held.server.etag(f)) << f;

    held.server.set_validators(false);
    held.server.set_answer("/regular/crafts", {.status = 500});
    const Refresh run = update(*held.db);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(has_line_starting(run.lines, "[WARNING] What barters and crafts want is not known: regular/crafts: 500"))
        << run.lines[1];
    EXPECT_FALSE(card(*held.db).uses);
    EXPECT_EQ(held.db->get_price_info(held.db->search_item("Salewa first aid kit")).flea_price, 24523.0);
}
