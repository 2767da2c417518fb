// How many of an item the tasks and the hideout ask for: the generator's
// reference counts in both modes, counts written by hand from the provider's
// own pve files, and damaged files.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "base/json_text.h"
#include "price_files.h"
#include "files.h"
#include "prices/item_needs.h"

namespace {

std::string describe(const ItemNeeds& n) {
    std::ostringstream out;
    out << "quests " << n.quests << " (FIR " << n.quests_fir << ", Kappa " << n.kappa << "), hideout " << n.hideout
        << " (FIR " << n.hideout_fir << ")";
    if (n.quests_choice) out << ", " << n.quests_choice << " in a choice";
    return out.str();
}

struct NeedsTexts {
    std::string tasks, tasks_names, hideout;
    NeedsFiles files() const { return {tasks, tasks_names, hideout}; }
};

// The provider's own pve files, as served in 2026-08 (without their names files).
const std::string kReal = std::string(BRIMLOOK_TEST_DATA) + "/real/pve/";

NeedsTexts needs_texts(const std::string& mode) {
    const std::string dir = kBaseFiles + "/" + mode + "/";
    return {read_file(dir + "tasks"), read_file(dir + "tasks_en"), read_file(dir + "hideout")};
}

}  // namespace

// Every item of the generator's counts, and nothing else. The regular files
// read for pve lose their three [PVP ZONE] tasks and give pve's counts.
TEST(ItemNeeds, MatchTheReferenceCountsForEveryItem) {
    const struct {
        const char* files;
        GameMode mode;
        const char* expected;
    } cases[] = {
        {"regular", GameMode::regular, "regular"}, {"pve", GameMode::pve, "pve"}, {"regular", GameMode::pve, "pve"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.files) + " files for " + std::string(game_mode_name(c.mode)));
        const NeedsTexts texts = needs_texts(c.files);
        const NeedsIndex needs = item_needs(texts.files(), c.mode);
        const auto doc = parse_json(read_file(kBaseFiles + "/_expected/" + c.expected + "-needs.json"));
        const auto& want = doc["items"];
        ASSERT_EQ(needs.size(), want.MemberCount());
        int differing = 0;
        for (const auto& w : want.GetObject()) {
            const auto& q = w.value["quest"];
            const auto& h = w.value["hideout"];
            ItemNeeds expected;
            expected.quests = q["fir"].GetInt64() + q["nonFir"].GetInt64();
            expected.quests_fir = q["fir"].GetInt64();
            expected.kappa = q["kappa"].GetInt64();
            expected.hideout = h["fir"].GetInt64() + h["nonFir"].GetInt64();
            expected.hideout_fir = h["fir"].GetInt64();
            expected.quests_choice = q["choice"].GetInt64();
            const auto got = needs.find(w.name.GetString());
            ASSERT_NE(got, needs.end()) << w.name.GetString();
            if (got->second != expected) {
                ADD_FAILURE() << w.name.GetString() << ": " << describe(got->second) << ", want " << describe(expected);
                if (++differing == 5) break;
            }
        }
    }
}

// The zone tags of the English names both ways (a name that is no key in the
// names file is the name itself), a hand-over of either of two items (a
// choice, counted apart for both), and the hideout's "undefined" flag.
TEST(ItemNeeds, ZoneTagsCountInTheirModeOnly) {
    const NeedsTexts texts{R"({"data":{"tasks":{)"
                           R"("t1":{"name":"t1 name","kappaRequired":true,"objectives":[)"
                           R"({"type":"findItem","count":2,"optional":false,"items":["a"],"foundInRaid":true},)"
                           R"({"type":"giveItem","count":2,"optional":false,"items":["a"],"foundInRaid":true}]},)"
                           R"("t2":{"name":"t2 name","kappaRequired":false,"objectives":[)"
                           R"({"type":"giveItem","count":3,"optional":false,"items":["a","b"],"foundInRaid":false}]},)"
                           R"("t3":{"name":"Ref [PVP ZONE]","kappaRequired":false,"objectives":[)"
                           R"({"type":"giveItem","count":5,"optional":false,"items":["a"],"foundInRaid":false}]}}}})",
                           R"({"data":{"t1 name":"Plain","t2 name":"Hunt [PVE ZONE]"}})",
                           R"({"data":{"s1":{"levels":[{"itemRequirements":[)"
                           R"({"item":"a","count":4,"attributes":{"foundInRaid":"undefined"}},)"
                           R"({"item":"a","count":1,"attributes":{"foundInRaid":true}}]}]}}})"};
    const struct {
        GameMode mode;
        const char* a;
        const char* b;  // null: not in the index
    } cases[] = {
        {GameMode::regular, "quests 7 (FIR 2, Kappa 2), hideout 5 (FIR 1)", nullptr},
        {GameMode::pve, "quests 2 (FIR 2, Kappa 2), hideout 5 (FIR 1), 3 in a choice",
         "quests 0 (FIR 0, Kappa 0), hideout 0 (FIR 0), 3 in a choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(game_mode_name(c.mode));
        const NeedsIndex needs = item_needs(texts.files(), c.mode);
        ASSERT_EQ(needs.count("a"), 1u);
        EXPECT_EQ(describe(needs.at("a")), c.a);
        if (c.b) {
            ASSERT_EQ(needs.count("b"), 1u);
            EXPECT_EQ(describe(needs.at("b")), c.b);
        } else {
            EXPECT_EQ(needs.count("b"), 0u);
        }
    }
}

// Counts written by hand from the provider's own pve tasks and hideout: an
// item's own hand-overs beside the "any 3 of these 52" it is one of, one
// found in raid and in a Kappa task, a task of PvE alone, the hideout's FIR.
TEST(ItemNeeds, TheRealFilesCountByTheirRules) {
    const NeedsTexts texts{read_file(kReal + "tasks"), "", read_file(kReal + "hideout")};
    NeedsFiles files = texts.files();
    files.tasks_names.reset();  // the provider published no names with them
    const struct {
        const char* id;
        const char* what;
        GameMode mode;
        const char* want;  // null: nothing needs it
    } cases[] = {
        {"544fb45d4bdc2dee738b4568", "Salewa: 3 own, and 3 of any of 52 medicines", GameMode::pve,
         "quests 3 (FIR 3, Kappa 3), hideout 0 (FIR 0), 3 in a choice"},
        {"57347ca924597744596b4e71", "graphics card: 3 and 30 own, and 10 of any of 11", GameMode::pve,
         "quests 33 (FIR 3, Kappa 3), hideout 0 (FIR 0), 10 in a choice"},
        {"6656560053eaaa7a23349c86", "a task of PvE alone", GameMode::pve,
         "quests 1 (FIR 0, Kappa 0), hideout 0 (FIR 0)"},
        {"6656560053eaaa7a23349c86", "the same task, not in PvP", GameMode::regular, nullptr},
        {"5c12613b86f7743bbe2c3f76", "intelligence: the Intelligence Center's 1, and 3 found in raid", GameMode::pve,
         "quests 0 (FIR 0, Kappa 0), hideout 4 (FIR 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NeedsIndex needs = item_needs(files, c.mode);
        const auto it = needs.find(c.id);
        if (!c.want) {
            EXPECT_EQ(it, needs.end());
            continue;
        }
        ASSERT_NE(it, needs.end());
        EXPECT_EQ(describe(it->second), c.want);
    }
}

TEST(ItemNeeds, ADamagedFileThrowsNamingIt) {
    const NeedsTexts good = needs_texts("regular");
    const auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
    const struct {
        const char* label;
        NeedsTexts texts;
        GameMode mode;
        const char* message;  // how it starts
    } cases[] = {
        {"tasks cut short", {half(good.tasks), good.tasks_names, good.hideout}, GameMode::regular, "regular/tasks: "},
        {"tasks without tasks", {R"({"data":{}})", good.tasks_names, good.hideout}, GameMode::pve, "pve/tasks: "},
        {"names cut short",
         {good.tasks, half(good.tasks_names), good.hideout},
         GameMode::regular,
         "regular/tasks_en: "},
        {"hideout cut short", {good.tasks, good.tasks_names, half(good.hideout)}, GameMode::pve, "pve/hideout: "},
        {"hideout not an object", {good.tasks, good.tasks_names, "[]"}, GameMode::regular, "regular/hideout: "},
        {"empty hideout", {good.tasks, good.tasks_names, ""}, GameMode::regular, "regular/hideout: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            item_needs(c.texts.files(), c.mode);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}
