// brimlook-scan lookup and fetch, run as the user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/json_text.h"
#include "price_db_fixture.h"
#include "prices/history_file.h"

namespace {

// Runs the built brimlook-scan through the shell and checks its exit status, standard output and
// standard error. A loopback server stands in for the price files and the GraphQL API, and a
// scratch folder serves as working folder, so the default cache files land there. Each command is
// a process of its own, so what a fetch learns reaches a later lookup, history or fetch through
// the files it leaves in that folder. That is why the tests fetch first, then read, and compare
// the cache files' text and the server's request counts to see what a command touched.
struct ScanResult {
    // Stays -1 for a run that did not exit by itself, for example one ended by a signal, so it
    // cannot be taken for one of the program's own statuses.
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps a word in single quotes, inside which the shell leaves every character as it is. A single
// quote cannot stand there, so it closes the quoting, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'. An empty word becomes '' and still reaches the program as an argument,
// which the rows with an empty --mode or --lang need.
std::string quoted(const std::string& word) {
    std::string q = "'";
    for (const char c : word) {
        if (c == '\'') {
            q.append("'\\''");
        } else {
            q.push_back(c);
        }
    }
    q.push_back('\'');
    return q;
}

// Runs in dir, where the default cache files are.
ScanResult scan(const ScratchDir& dir, const std::vector<std::string>& args) {
    // The && keeps the program from running in the wrong folder when cd fails. BRIMLOOK_BUILD_DIR
    // has to be a string literal, as it is joined to the program's name at compile time.
    std::string command = "cd " + quoted(dir.path().string()) + " && " + quoted(BRIMLOOK_BUILD_DIR "/brimlook-scan");
    for (const auto& a : args) command.append(" ").append(quoted(a));
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    // The two outputs go to separate files, so a test can demand that one of them is empty. Input
    // comes from /dev/null, so a program that tried to read would meet the end of input and not
    // wait for a terminal.
    command.append(" >").append(quoted(out)).append(" 2>").append(quoted(err)).append(" </dev/null");
    const int raw = std::system(command.c_str());
    // system returns a wait status, not the exit code, so it has to be unpacked first. Both files
    // are read here, before they are removed below.
    ScanResult run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
    // The captured outputs go away again, so that counting the folder's entries shows just what
    // the program itself left.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// A lookup's line without its "updated" member, which must be the cache
// file's own time.
std::string without_updated(const std::string& out, const std::string& db_file) {
    std::smatch m;
    // The member has to be the last one, directly before the closing brace and the newline. The
    // match takes all of that, so the return below cuts there and puts the brace and newline back:
    // {"a":1,"updated":5.5} becomes {"a":1}.
    if (!std::regex_search(out, m, std::regex(R"(,"updated":([0-9.e+]+)\}\n$)"))) {
        ADD_FAILURE() << "no \"updated\" at the end: " << out;
        return out;
    }
    // The time went through text on its way here, so it is compared as a number within a millionth
    // of a second and not digit by digit.
    EXPECT_NEAR(std::stod(m[1]), LocalPriceDB::load_read_only(db_file)->last_update(), 1e-6);
    return out.substr(0, static_cast<std::size_t>(m.position(0))) + "}\n";
}

}  // namespace

TEST(PriceDbScan, FetchThenLookup) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    const std::string db = dir.file("prices.json");

    const ScanResult fetched = scan(dir, {"fetch", "--api", server.url("/graphql"), "--db", db});
    EXPECT_EQ(fetched.status, 0) << fetched.err;
    EXPECT_EQ(fetched.out, "[INFO] Loading items from Tarkov API...\n[SUCCESS] 8 items loaded and saved!\n");
    const std::string file = read_text(db);

    // Whole lines, so the order of members counts too. The readings differ from the names in case,
    // and an item without a name is found by its short name and priced as "Unknown". A trader with
    // a null price stays in the list but is passed over for the best sale, which leaves Therapist
    // with 500. An unknown item gives a full line of nulls.
    const std::pair<std::string, std::string> lookups[] = {
        {"Field Med Kit", R"({"query":"Field Med Kit","item":{"id":"fmk","name":"Field med kit","shortName":"FMK"},)"
                          R"("price":{"name":"Field med kit","short_name":"FMK","avg_24h":1200,"flea_price":1100,)"
                          R"("trader_prices":[{"trader":"Therapist","price":500},{"trader":"Jaeger","price":null}]},)"
                          R"("value":{"slots":null,"flea_fee":null,"flea_net":null,)"
                          R"("best_sale":{"where":"Therapist","price":500},"per_slot":null,"trend_48h":null},"needs":null,"ammo":null,"armor":null,"uses":null})"},
        {"Nameless",
         R"({"query":"Nameless","item":{"id":"anon","name":null,"shortName":"Nameless"},)"
         R"("price":{"name":"Unknown","short_name":"Nameless","avg_24h":0,"flea_price":0,"trader_prices":[]})"
         R"(,"value":{"slots":null,"flea_fee":null,"flea_net":null,"best_sale":null,"per_slot":null,"trend_48h":null},"needs":null,"ammo":null,"armor":null,"uses":null})"},
        {"no \"such\\ item", R"({"query":"no \"such\\ item","item":null,"price":null,"value":null,"needs":null,"ammo":null,"armor":null,"uses":null})"},
        {"tüte", R"({"query":"tüte","item":{"id":"gru","name":"Grüne Tüte","shortName":"Tüte"},)"
                 R"("price":{"name":"Grüne Tüte","short_name":"Tüte","avg_24h":3,"flea_price":0,"trader_prices":[]})"
                 R"(,"value":{"slots":null,"flea_fee":null,"flea_net":null,"best_sale":null,"per_slot":null,"trend_48h":null},"needs":null,"ammo":null,"armor":null,"uses":null})"},
    };
    for (const auto& [query, line] : lookups) {
        const ScanResult run = scan(dir, {"lookup", query, "--db", db});
        // This holds for the unknown item too: finding nothing is an answer and not a failure of
        // lookup.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(without_updated(run.out, db), line + "\n");
    }
    EXPECT_EQ(read_text(db), file) << "lookup must not write the cache";
    // One entry is the cache file itself, so neither the fetch nor the four lookups left a
    // temporary or side file behind.
    EXPECT_EQ(dir.entries(), 1u);
    EXPECT_EQ(server.requests(), 1) << "lookup must not download";

    // A failed fetch leaves the file as it was.
    server.set_answer("/graphql", {.status = 500, .body = "oops"});
    const ScanResult failed = scan(dir, {"fetch", "--api", server.url("/graphql"), "--db", db});
    // A download that fails ends with 1, and its message is on standard output, where fetch also
    // reports its progress. Bad usage ends with 2 and writes to standard error, as the next test
    // shows.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("[ERROR] Error during API update: "), std::string::npos) << failed.out;
    EXPECT_EQ(read_text(db), file);
}

TEST(PriceDbScan, BadUsageAndBadFiles) {
    ScratchDir dir;
    // Two ways for a cache to be unusable: this one breaks off inside a string and is not JSON at
    // all, while the next parses well but is a list where an object is needed.
    write_text(dir.file("cut.json"), R"({"items_by_name":{"a":{"id")");
    write_text(dir.file("list.json"), "[]");
    // No server runs in this test, so the fetch rows have to be turned down on their arguments
    // alone. The level rows try both ends and the form: 4 is above the intel center's range while
    // a later test uses 3, -1 is below zero, and 5x starts with a number but is not one as a
    // whole.
    const std::vector<std::string> bad[] = {
        {"lookup"},
        {"lookup", "a", "b"},
        {"lookup", "a", "--db"},
        {"lookup", "a", "--bogus", "x"},
        {"lookup", "a", "--db", dir.file("absent.json")},
        {"lookup", "a", "--db", dir.file("cut.json")},
        {"lookup", "a", "--db", dir.file("list.json")},
        {"fetch", "extra"},
        {"lookup", "a", "--mode", "banana"},
        {"lookup", "a", "--mode", ""},
        {"lookup", "a", "--mode"},
        {"lookup", "a", "--files", "http://127.0.0.1:9"},  // lookup has no sources
        {"lookup", "a", "--api", "http://127.0.0.1:9"},
        {"lookup", "a", "--intel-center", "4"},
        {"lookup", "a", "--hideout-management", "-1"},
        {"lookup", "a", "--hideout-management", "5x"},
        {"fetch", "--intel-center", "1"},  // the levels are the lookup's
        {"fetch", "--mode", "pvx"},
        {"fetch", "--mode"},
        {"fetch", "--files"},
        {"lookup", "a", "--lang", "xx"},  // no such language
        {"lookup", "a", "--lang"},
        {"fetch", "--lang", "ua"},  // the game has it, the price files not
        {"fetch", "--lang", ""},
    };
    for (const auto& args : bad) {
        const ScanResult run = scan(dir, args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "") << args.back();
        // Needed before the next check, which an empty text would pass: find gives npos, and
        // size() - 1 wraps round to the same value.
        ASSERT_FALSE(run.err.empty()) << args.back();
        // The first newline is also the last character, so there is exactly one line and it is
        // complete.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

// Without --db each mode has its own cache file in the working folder: fetch
// writes it, lookup reads it, and the other mode's file is untouched.
TEST(PriceDbScan, ModeChoosesTheCacheFile) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    const std::string found = R"("item":{"id":"fmk","name":"Field med kit","shortName":"FMK"})";

    // The same answer serves both modes in this test, so the file names are what tells the modes
    // apart, not the prices.
    const ScanResult pve = scan(dir, {"fetch", "--mode", "pve", "--api", server.url("/graphql")});
    ASSERT_EQ(pve.status, 0) << pve.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "price_database_pve.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "price_database.json"));

    // The mode is written in mixed case here and in lower case for the fetch; both have to lead to
    // the same file.
    const ScanResult in_pve = scan(dir, {"lookup", "Field Med Kit", "--mode", "PvE"});
    EXPECT_EQ(in_pve.status, 0) << in_pve.err;
    EXPECT_NE(in_pve.out.find(found), std::string::npos) << in_pve.out;
    const ScanResult in_pvp = scan(dir, {"lookup", "Field Med Kit"});
    // A missing cache counts as bad usage. The lookup must not fall back on the PvE file lying in
    // the same folder, and the message has to name the file it looked for.
    EXPECT_EQ(in_pvp.status, 2) << "no PvP cache yet";
    EXPECT_NE(in_pvp.err.find("price_database.json"), std::string::npos) << in_pvp.err;

    const std::string pve_file = read_text(dir.file("price_database_pve.json"));
    const ScanResult pvp = scan(dir, {"fetch", "--mode", "pvp", "--api", server.url("/graphql")});
    ASSERT_EQ(pvp.status, 0) << pvp.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "price_database.json"));
    EXPECT_EQ(read_text(dir.file("price_database_pve.json")), pve_file);
    // The fetch above said pvp and this lookup says regular: two names for one mode, which is also
    // the mode taken when none is given.
    const ScanResult regular = scan(dir, {"lookup", "Field Med Kit", "--mode", "regular"});
    EXPECT_EQ(regular.status, 0) << regular.err;
    EXPECT_NE(regular.out.find(found), std::string::npos) << regular.out;
    // One request for each of the two fetches; the four lookups add none.
    EXPECT_EQ(server.requests(), 2);
}

// The seasonal economy has a cache of its own, from the price files alone;
// while its files answer 404 a fetch fails and leaves every cache as it was.
TEST(PriceDbScan, SeasonalModeHasItsOwnCacheAndA404ChangesNothing) {
    LoopbackServer server;
    const std::filesystem::path base = std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base";
    server.serve_folder(base);
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    // A regular cache has to exist before the refused fetch, or there would be nothing to show
    // that the failure left it alone.
    ASSERT_EQ(scan(dir, {"fetch", "--files", server.base_url()}).status, 0);
    const std::string regular = read_text(dir.file("price_database.json"));

    const ScanResult refused =
        scan(dir, {"fetch", "--mode", "pvp-season", "--files", server.base_url(), "--api", server.url("/graphql")});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("[ERROR] Error during API update: pvp-season/items: 404"), std::string::npos)
        << refused.out;
    // The address was given and would have answered with items, so a count of zero shows that the
    // fetch did not turn to it after the 404.
    EXPECT_EQ(server.requests("/graphql"), 0) << "the GraphQL API has no seasonal prices to give";
    EXPECT_EQ(read_text(dir.file("price_database.json")), regular);
    EXPECT_FALSE(std::filesystem::exists(dir / "price_database_pvp_season.json"));

    // The regular files served again under the seasonal path. With these seven in place the same
    // mode can be fetched, which shows that the refusal came from the absent files and not from
    // the mode.
    for (const char* f : {"items", "items_en", "traders", "traders_en", "tasks", "tasks_en", "hideout"})
        server.set_file(std::string("/pvp-season/") + f, read_text((base / "regular" / f).string()));
    ASSERT_EQ(scan(dir, {"fetch", "--mode", "pvp-season", "--files", server.base_url()}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "price_database_pvp_season.json"));
    EXPECT_EQ(read_text(dir.file("price_database.json")), regular);
    const ScanResult found = scan(dir, {"lookup", "Salewa first aid kit", "--mode", "pvp-season"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find(R"("item":{"id":"544fb45d4bdc2dee738b4568")"), std::string::npos) << found.out;
}

namespace {

// The base pve items file with what a round, a pack of it, an armour and a
// preset of it carry in the provider's files.
std::string items_with_protection() {
    const std::filesystem::path items = std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base/pve/items";
    rapidjson::Document doc = json::document(read_text(items.string()));
    auto& a = doc.GetAllocator();
    auto& data = doc["data"];
    auto& list = data["items"];
    // Sets one member of an item from JSON text. The parsed text is a temporary document, so its
    // value is copied into doc's allocator, which has to own whatever the tree holds. An old
    // member is removed first because AddMember does not look for duplicates and would leave two
    // of the same name. The ids used below have to be in the base file, as list[id] does not
    // create an item.
    const auto set = [&](const char* id, const char* member, const char* json_value) {
        rapidjson::Value v;
        v.CopyFrom(json::document(json_value), a);
        auto& item = list[id];
        if (item.HasMember(member)) item.RemoveMember(member);
        item.AddMember(rapidjson::Value(member, a), v, a);
    };
    set("54527a984bdc2d4e668b4567", "types", R"(["ammo","noFlea"])");
    set("54527a984bdc2d4e668b4567", "properties",
        R"({"propertiesType":"ItemPropertiesAmmo","caliber":"Caliber556x45NATO","damage":54,"projectileCount":1,)"
        R"("penetrationPower":31,"armorDamage":37,"fragmentationChance":0.5,"initialSpeed":922,"ammoType":"bullet"})");
    set("5447ac644bdc2d6c208b4567", "types", R"(["ammoBox"])");
    set("5447ac644bdc2d6c208b4567", "properties", "null");
    set("5447ac644bdc2d6c208b4567", "containsItems",
        R"([{"item":"54527a984bdc2d4e668b4567","count":50,"attributes":{}}])");
    set("5648a7494bdc2d9d488b4583", "properties",
        R"({"propertiesType":"ItemPropertiesArmor","class":2,"durability":50,"material":"Aramid","zones":["Chest"]})");
    set("607f20859ee58b18e41ecd90", "types", R"(["preset"])");
    set("607f20859ee58b18e41ecd90", "properties",
        R"({"propertiesType":"ItemPropertiesPreset","baseItem":"5648a7494bdc2d9d488b4583"})");
    rapidjson::Value materials;
    materials.CopyFrom(json::document(R"({"Aramid":{"id":"Aramid","name":"Aramid","destructibility":0.25}})"), a);
    // Replaced whole, for the same reason as in set. The armour above names its material by the
    // key used here.
    data.RemoveMember("armorMaterials");
    data.AddMember("armorMaterials", materials, a);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    return out.GetString();
}

}  // namespace

// A round, a pack of it, an armour and a preset of it, and what the
// provider's own barters and crafts want, as lookup gives them.
TEST(PriceDbScan, LookupTellsWhatARoundAndAnArmourDoAndWhatBartersAndCraftsWant) {
    LoopbackServer server;
    server.serve_folder(std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base");
    // Laid over the file of the same path from the served folder, so the rest of the pve files
    // stay the generated ones. It has to be in place before the fetch, because lookup reads what
    // the fetch stored.
    server.set_file("/pve/items", items_with_protection());
    ScratchDir dir;
    ASSERT_EQ(scan(dir, {"fetch", "--mode", "pve", "--files", server.base_url()}).status, 0);
    const std::string classes = R"("classes":["good","good","good","some","poor","poor"])";
    // Left open after the classes, since two rows go on differently: the round alone closes its
    // object there, while the pack first adds its 50 rounds and the id of the round inside.
    const std::string round = R"("ammo":{"damage":54,"projectiles":1,"penetration":31,"armor_damage":37,)"
                              R"("fragmentation":0.5,"speed":922,)" +
                              classes;
    // The preset's own properties hold nothing but its base item, so the class, durability and
    // material expected for it have to come from the armour it is built on. The first aid kit is
    // neither round nor armour and gets null for both, yet still has uses.
    const struct {
        const char* name;
        std::vector<std::string> want;  // pieces of the line
    } cases[] = {
        {"5.56x45mm M855", {round + "}", R"("armor":null)"}},
        {"5.56x45mm M855 ammo pack (50 pcs)", {round + R"(,"rounds":50,"round":"54527a984bdc2d4e668b4567"})"}},
        {"PACA Soft Armor", {R"("ammo":null,"armor":{"class":2,"durability":50,"material":"Aramid"})"}},
        {"PACA Soft Armor (Rivals Edition)", {R"("armor":{"class":2,"durability":50,"material":"Aramid"})"}},
        {"Graphics card", {R"("uses":{"barters":2,"crafts":0,"bartered_from":3,"crafted_from":1,"best_craft":)"}},
        {"Salewa first aid kit", {R"("ammo":null,"armor":null,"uses":{)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult run = scan(dir, {"lookup", c.name, "--mode", "pve"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& piece : c.want) EXPECT_NE(run.out.find(piece), std::string::npos) << run.out;
    }
}

// What an item is worth at the player's hideout levels, and what needs it,
// from the price files: the fee by the game's formula, worked out apart for
// the Salewa (base price 18,863, flea 24,523, 1x2 cells, three found-in-raid
// hand-overs for Kappa tasks).
TEST(PriceDbScan, LookupTellsValueAndNeeds) {
    LoopbackServer server;
    server.serve_folder(std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base");
    ScratchDir dir;
    ASSERT_EQ(scan(dir, {"fetch", "--files", server.base_url()}).status, 0);
    // Expected unchanged in each row, as hideout levels alter the fee and not what quests ask for.
    // The text breaks off after "barters", so the counts of uses are left open here.
    const std::string needs =
        R"("needs":{"quests":3,"quests_fir":3,"kappa":3,"hideout":0,"hideout_fir":0,"quests_choice":0},"ammo":null,)"
        R"("armor":null,"uses":{"barters":)";
    // The net is the flea price less the fee: 24523 - 1323 = 23200, or 11600 for each of the two
    // slots. Intel center 3 takes about three tenths off the fee, giving 926, and with hideout
    // management 51 it drops to 724. That last net is 24523 - 724 = 23799, and half of it,
    // 11899.5, is shown as 11899: the fraction is dropped.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, R"("value":{"slots":2,"flea_fee":1323,"flea_net":23200,"best_sale":{"where":"Flea Market","price":23200},)"
             R"("per_slot":11600,"trend_48h":4.21},)"},
        {{"--intel-center", "3"}, R"("value":{"slots":2,"flea_fee":926,"flea_net":23597,)"},
        {{"--intel-center", "3", "--hideout-management", "51"},
         R"("value":{"slots":2,"flea_fee":724,"flea_net":23799,"best_sale":{"where":"Flea Market","price":23799},)"
         R"("per_slot":11899,)"},
    };
    for (const auto& [levels, value] : cases) {
        // The first row adds no options, so it checks the levels assumed when none are given,
        // which lead to the highest fee of the three.
        std::vector<std::string> args = {"lookup", "Salewa first aid kit"};
        args.insert(args.end(), levels.begin(), levels.end());
        const ScanResult run = scan(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(value), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(needs), std::string::npos) << run.out;
    }
}

// A second fetch, another process, asks whether the files changed and keeps
// the cache's list when none did.
TEST(PriceDbScan, SecondFetchAsksWhetherTheFilesChanged) {
    LoopbackServer server;
    server.serve_folder(std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base");
    server.set_answer("/graphql", {.status = 503, .body = R"({"errors":["GraphQL server unavailable. Try again later."]})"});
    ScratchDir dir;
    // Used twice unchanged in the same folder. The second process can know the first one's ETags
    // only from what was left on disk there.
    const std::vector<std::string> fetch = {"fetch", "--files", server.base_url(), "--api", server.url("/graphql")};
    const ScanResult first = scan(dir, fetch);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "[INFO] Loading items from Tarkov API...\n[SUCCESS] 4099 items loaded and saved!\n");
    const std::string cache = read_text(dir.file("price_database.json"));

    const ScanResult second = scan(dir, fetch);
    ASSERT_EQ(second.status, 0) << second.err;
    // Searched for and not compared whole, so other lines may come before these two. The item
    // count is still reported although no new list was taken over.
    EXPECT_NE(second.out.find("[INFO] The price files are unchanged\n[SUCCESS] 4099 items loaded and saved!\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(server.last_header("/regular/items", "If-None-Match"), server.etag("/regular/items"));
    // Asking whether a file changed is a request as well, so the count is two even though the
    // second brought no new list.
    EXPECT_EQ(server.requests("/regular/items"), 2);
    // The GraphQL address would answer 503. It must not be asked at all while the price files can
    // be had, whether they are new or unchanged.
    EXPECT_EQ(server.requests("/graphql"), 0);
    const std::string after = read_text(dir.file("price_database.json"));
    // The time is the last member of the file, so cutting both texts where it starts compares all
    // the items byte for byte. The check after this one then shows that the rest, the time, did
    // change.
    EXPECT_EQ(after.substr(0, after.rfind("\"last_update\"")), cache.substr(0, cache.rfind("\"last_update\"")));
    EXPECT_NE(after, cache) << "last_update moves on";
}

// --lang: fetch brings that language's names beside the cache file, lookup
// takes readings in it and names the item in it ("item" keeps the English).
// The files' codes and the game's both do.
TEST(PriceDbScan, FetchAndLookupInThePlayersLanguage) {
    LoopbackServer server;
    server.serve_folder(std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base");
    ScratchDir dir;
    // "ru" is the same in both sets of codes, while "ch" is the game's code for what the files
    // call "zh". The second fetch runs over the cache of the first and must leave the Russian
    // names file in place.
    for (const char* code : {"ru", "ch"}) {
        const ScanResult fetched = scan(dir, {"fetch", "--files", server.base_url(), "--lang", code});
        ASSERT_EQ(fetched.status, 0) << fetched.err;
    }
    // One request each although two fetches ran: a fetch asks for the names of its own language
    // and not for those already lying beside the cache.
    EXPECT_EQ(server.requests("/regular/items_ru"), 1);
    EXPECT_EQ(server.requests("/regular/items_zh"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "price_database.names_ru.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "price_database.names_zh.json"));

    const std::string english =
        R"("item":{"id":"5448be9a4bdc2dfd2f8b456a","name":"RGD-5 hand grenade","shortName":"RGD-5"},)";
    // The second row reads an English name with Russian chosen: it is still found, and the price
    // part answers in Russian. The last row gives no language and has to stay English although two
    // names files lie beside the cache.
    const struct {
        std::vector<std::string> args;
        std::string price;
    } cases[] = {
        {{"Ручная граната РГД-5", "--lang", "ru"}, R"("price":{"name":"Ручная граната РГД-5","short_name":"РГД-5",)"},
        {{"RGD-5 hand grenade", "--lang", "ru"}, R"("price":{"name":"Ручная граната РГД-5","short_name":"РГД-5",)"},
        {{"RGD-5手榴弹", "--lang", "zh"}, R"("price":{"name":"RGD-5手榴弹",)"},
        {{"RGD-5手榴弹", "--lang", "ch"}, R"("price":{"name":"RGD-5手榴弹",)"},
        {{"RGD-5 hand grenade"}, R"("price":{"name":"RGD-5 hand grenade",)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"lookup"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ScanResult run = scan(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Nothing may be said here, since the names are present. The German lookup below is the
        // case where a message is due.
        EXPECT_EQ(run.err, "") << c.args.front();
        EXPECT_NE(run.out.find(english), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.price), std::string::npos) << run.out;
    }

    // A language never fetched: English, and a word on standard error.
    const ScanResult german = scan(dir, {"lookup", "RGD-5 hand grenade", "--lang", "de"});
    // Missing names are no failure. The lookup does not fetch them either: it goes on with the
    // English ones and ends with 0.
    ASSERT_EQ(german.status, 0) << german.err;
    EXPECT_NE(german.out.find(R"("price":{"name":"RGD-5 hand grenade",)"), std::string::npos) << german.out;
    EXPECT_NE(german.err.find("no German names"), std::string::npos) << german.err;
}

// history: the item named is found in the mode's cache file, and its price
// history file under --files gives the points of the 7 days before now, the
// numbers as the file has them, in its order.
TEST(PriceDbScan, HistoryGivesTheLastWeekOfTheItemsFileAsReceived) {
    LoopbackServer server;
    server.serve_folder(std::filesystem::path(BRIMLOOK_PRICE_FILES) / "base");
    ScratchDir dir;
    ASSERT_EQ(scan(dir, {"fetch", "--files", server.base_url()}).status, 0);
    const std::string salewa = "544fb45d4bdc2dee738b4568";
    // Taken once, so the points in the file and the expected output share the same times. The
    // program reads the clock a little later, which is why the points near the limit lie a full
    // hour to either side of seven days: the time the run takes cannot move one across.
    const std::int64_t hour = 3600LL * 1000, now = wall_clock_ms();
    const auto at = [&](std::int64_t ms) { return std::to_string(ms); };
    // Five points, oldest first. Those of 40 days and of 7 days and one hour are too old; those of
    // 7 days less one hour, 48 hours and one hour remain. One price has a fraction and one minimum
    // is null, to show that neither is rounded or filled in.
    const std::string file =
        R"({"data":[{"priceMin":19000,"price":21000,"offerCountMin":2,"offerCount":9,"timestamp":)" +
        at(now - 40 * 24 * hour) + R"(},{"priceMin":20500,"price":22000,"offerCount":8,"timestamp":)" +
        at(now - 7 * 24 * hour - hour) + R"(},{"priceMin":20400,"price":22100.5,"offerCount":8,"timestamp":)" +
        at(now - 7 * 24 * hour + hour) + R"(},{"priceMin":null,"price":23050,"offerCount":0,"timestamp":)" +
        at(now - 48 * hour) + R"(},{"priceMin":21990,"price":23511,"offerCount":11,"timestamp":)" + at(now - hour) +
        R"(}],"translations":[]})";
    server.set_file("/regular/prices/" + salewa, file);
    // A single point with prices unlike the regular ones, so an answer taken from the wrong mode's
    // file would be noticed.
    server.set_file("/pve/prices/" + salewa, R"({"data":[{"priceMin":1,"price":2,"timestamp":)" + at(now - hour) + "}]}");

    const ScanResult run = scan(dir, {"history", "salewa first aid kit", "--files", server.base_url()});
    ASSERT_EQ(run.status, 0) << run.err;
    // A point is given as time, price, lowest price, so the file's priceMin of 20400 and price of
    // 22100.5 change places. The item part has the name as the cache spells it, not as it was
    // typed.
    EXPECT_EQ(run.out, R"({"item":{"id":")" + salewa + R"(","name":"Salewa first aid kit","shortName":"Salewa"},)"
                       R"("points":[[)" + at(now - 7 * 24 * hour + hour) + R"(,22100.5,20400],[)" +
                           at(now - 48 * hour) + R"(,23050,null],[)" + at(now - hour) + R"(,23511,21990]]})"
                       "\n");
    EXPECT_EQ(run.err, "");

    // The mode picks the file (and, without --db, the cache file).
    const ScanResult pve = scan(dir, {"history", "Salewa", "--mode", "pve", "--db", dir.file("price_database.json"),
                                      "--files", server.base_url()});
    ASSERT_EQ(pve.status, 0) << pve.err;
    // The cache named by --db is the regular one, yet the points come from the pve file: --db
    // decides where the item is looked up, and the mode decides whose prices are asked for.
    EXPECT_NE(pve.out.find(R"("points":[[)" + at(now - hour) + ",2,1]]}"), std::string::npos) << pve.out;

    // No file is a failure; so is an item the cache does not know.
    const ScanResult none = scan(dir, {"history", "Bolts", "--files", server.base_url()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("404"), std::string::npos) << none.err;
    // The item was found and its file asked for once, so this failure comes from the server's 404
    // and not from the name.
    EXPECT_EQ(server.requests("/regular/prices/57347c5b245977448d35f6e1"), 1);
    const ScanResult unknown = scan(dir, {"history", "no such thing at all", "--files", server.base_url()});
    // Unlike lookup, which answers an unknown item with nulls and 0, history has nothing to ask
    // the server for without an id and ends with 1.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no item named 'no such thing at all'"), std::string::npos) << unknown.err;

    // Wrong arguments and a missing cache file end with 2, as they do for lookup, apart from the 1
    // for an unknown item or a failed download. The pve row has no --db, so it looks for that
    // mode's default file, which this test never wrote.
    const std::vector<std::string> bad[] = {
        {"history"},
        {"history", "a", "b"},
        {"history", "Salewa", "--api", server.url("/graphql")},  // the API has no history
        {"history", "Salewa", "--mode", "pvx"},
        {"history", "Salewa", "--files"},
        {"history", "Salewa", "--mode", "pve"},  // no PvE cache file
        {"history", "Salewa", "--db", dir.file("absent.json")},
    };
    for (const auto& args : bad) {
        const ScanResult r = scan(dir, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}
