// What an item is worth and how many of it the tasks and the hideout ask
// for: the fee against the provider's own cases, values from records built
// by the store's real merge, and the needs against the generator's reference
// counts in both modes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/json_text.h"
#include "files.h"
#include "prices/flea_fee.h"
#include "prices/item_needs.h"
#include "prices/item_value.h"
#include "prices/price_sources.h"

namespace {

const std::string kFiles = std::string(BRIMLOOK_PRICE_FILES) + "/base";

rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc = json::document(text);
    EXPECT_FALSE(doc.HasParseError());
    return doc;
}

// A set of four price files around one items object, as the store reads them.
FetchResult list_of(const std::string& items_data, const std::string& traders = "{}",
                    const std::string& traders_names = "{}") {
    PriceFileBodies set{json::Text(R"({"data":)" + items_data + "}"),
                        json::Text(std::string(R"({"data":{"a1 Name":"Some item","FleaMarket":"Flea Market"}})")),
                        json::Text(R"({"data":)" + traders + "}"), json::Text(R"({"data":)" + traders_names + "}")};
    return list_from_price_files(set);
}

template <typename T>
void put(std::ostream& out, const char* label, const std::optional<T>& v) {
    out << label << ' ';
    if (v) {
        out << *v;
    } else {
        out << '-';
    }
}

std::string describe(const ItemValue& v) {
    std::ostringstream out;
    put(out, "slots", v.slot_count);
    put(out, ", fee", v.flea_fee);
    put(out, ", net", v.flea_net);
    out << ", best " << (v.best_sale ? v.best_sale->where + " " + std::to_string(v.best_sale->price) : "-");
    put(out, ", per slot", v.per_slot);
    put(out, ", trend", v.trend_48h);
    return out.str();
}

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
    const std::string dir = kFiles + "/" + mode + "/";
    return {read_file(dir + "tasks"), read_file(dir + "tasks_en"), read_file(dir + "hideout")};
}

}  // namespace

TEST(FleaFee, MatchesTheProvidersCasesAndTheWorkedExample) {
    const auto doc = parse(read_file(kFiles + "/_expected/fee-examples.json"));
    const double ti = doc["sellOfferFeeRate"].GetDouble(), tr = doc["sellRequirementFeeRate"].GetDouble();
    const auto& cases = doc["cases"];
    ASSERT_EQ(cases.Size(), 24u);
    for (const auto& c : cases.GetArray()) {
        SCOPED_TRACE(std::string(c["name"].GetString()) + " at " + std::to_string(c["price"].GetInt64()) + " x" +
                     std::to_string(c["count"].GetInt()) + ", Intel Center " +
                     std::to_string(c["intelCenterLevel"].GetInt()) + ", management " +
                     std::to_string(c["hideoutManagementLevel"].GetInt()) +
                     (c["requireAll"].GetBool() ? ", all at once" : ""));
        EXPECT_EQ(
            flea_fee(c["basePrice"].GetDouble(), c["price"].GetDouble(), c["count"].GetInt(), ti, tr,
                     c["intelCenterLevel"].GetInt(), c["hideoutManagementLevel"].GetInt(), c["requireAll"].GetBool()),
            c["fee"].GetInt64());
    }
    // The Salewa at 1.5 times its base price.
    const struct {
        int intel_center, management;
        long long fee;
    } salewa[] = {{0, 0, 1493}, {3, 0, 1045}, {3, 51, 817}};
    for (const auto& s : salewa) {
        EXPECT_EQ(flea_fee(18863, 28294, 1, 0.03, 0.03, s.intel_center, s.management), s.fee)
            << "Intel Center " << s.intel_center << ", management " << s.management;
    }
    // A half goes up, as JavaScript rounds: 5 * 0.25 + 5 * 0.25 = 2.5.
    EXPECT_EQ(flea_fee(5, 5, 1, 0.25, 0.25, 0, 0), 3);
}

TEST(FleaFee, NoneWithoutAPriceABasePriceOrAnItem) {
    const struct {
        double base_price, price;
        int count;
    } cases[] = {{0, 1000, 1}, {1000, 0, 1}, {-5, 1000, 1}, {1000, -5, 1}, {1000, std::nan(""), 1}, {1000, 1000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(flea_fee(c.base_price, c.price, c.count, 0.03, 0.03, 0, 0), std::nullopt)
            << c.base_price << " " << c.price << " x" << c.count;
    }
}

TEST(FleaRates, ReadFromTheItemsFilesData) {
    const struct {
        const char* data;
        std::optional<FleaRates> rates;
    } cases[] = {
        {R"({"items":{},"fleaMarket":{"sellOfferFeeRate":0.05,"sellRequirementFeeRate":0.07}})", FleaRates{0.05, 0.07}},
        {R"({"items":{},"fleaMarket":{"sellOfferFeeRate":0.05}})", FleaRates{0.05, 0.03}},
        {R"({"items":{},"fleaMarket":{"sellOfferFeeRate":"0.05","sellRequirementFeeRate":-1}})", FleaRates{}},
        {R"({"items":{},"fleaMarket":null})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(list_of(c.data).rates, c.rates) << c.data;
}

// Each record is built from a one-item set by the store's own merge, so the
// values read the members as the store writes them (null priceRUB, the flea's
// entry first, a gun's properties).
TEST(ItemValue, FromTheStoresRecords) {
    const std::string therapist = R"({"trader":"t1","price":PRICE,"priceRUB":PRICE,"currency":"RUB"})";
    const auto pays = [&](int rub) {
        std::string s = therapist;
        for (std::size_t at; (at = s.find("PRICE")) != std::string::npos;) s.replace(at, 5, std::to_string(rub));
        return s;
    };
    const struct {
        const char* label;
        std::string members;
        int intel_center, management;
        const char* want;
    } cases[] = {
        {"a gun at its assembled size, best on the flea",
         R"("width":3,"height":1,"types":["gun"],"properties":{"defaultWidth":5,"defaultHeight":2},)"
         R"("basePrice":10000,"lastLowPrice":20000,"changeLast48hPercent":2.5,"sellToTrader":[)" +
             pays(6000) + "]",
         0, 0, "slots 10, fee 1074, net 18926, best Flea Market 18926, per slot 1892, trend 2.5"},
        {"noFlea with a last price has no fee",
         R"("width":1,"height":1,"types":["noFlea"],"basePrice":10000,"lastLowPrice":15000,"sellToTrader":[)" +
             pays(4000) + "]",
         0, 0, "slots 1, fee -, net -, best Therapist 4000, per slot 4000, trend -"},
        {"a trader beats the flea net, compared in roubles",
         R"("width":2,"height":2,"basePrice":10000,"lastLowPrice":10000,"changeLast48hPercent":-1.64,)"
         R"("sellToTrader":[)" +
             pays(9000) + R"(,{"trader":"t2","price":70,"priceRUB":9500,"currency":"USD"}])",
         0, 0, "slots 4, fee 600, net 9400, best Peacekeeper 9500, per slot 2375, trend -1.64"},
        {"the hideout's discount puts the flea ahead",
         R"("width":2,"height":2,"basePrice":10000,"lastLowPrice":10000,"changeLast48hPercent":-1.64,)"
         R"("sellToTrader":[)" +
             pays(9000) + R"(,{"trader":"t2","price":70,"priceRUB":9500,"currency":"USD"}])",
         3, 51, "slots 4, fee 328, net 9672, best Flea Market 9672, per slot 2418, trend -1.64"},
        {"no price at all, and a trader's 0 is none",
         R"("width":1,"height":2,"basePrice":0,"sellToTrader":[)" + pays(0) + "]", 0, 0,
         "slots 2, fee -, net -, best -, per slot -, trend -"},
        {"a flea price without a base price has no fee",
         R"("width":1,"height":1,"basePrice":0,"lastLowPrice":8000,"sellToTrader":[)" + pays(3000) + "]", 0, 0,
         "slots 1, fee -, net -, best Therapist 3000, per slot 3000, trend -"},
        {"null priceRUB is no price, and no size no slots",
         R"("basePrice":5000,"lastLowPrice":null,"sellToTrader":[)"
         R"({"trader":"t1","price":5000,"priceRUB":null,"currency":"RUB"},)"
         R"({"trader":"t2","price":10,"priceRUB":1200,"currency":"USD"}])",
         0, 0, "slots -, fee -, net -, best Peacekeeper 1200, per slot -, trend -"},
        {"a flea net below zero is no sale", R"("width":1,"height":1,"basePrice":100000,"lastLowPrice":1000)", 0, 0,
         "slots 1, fee 56223, net -55223, best -, per slot -, trend -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FetchResult list =
            list_of(R"({"items":{"a1":{"id":"a1","name":"a1 Name",)" + c.members + R"(}},"fleaMarket":{}})",
                    R"({"t1":{"id":"t1","name":"t1 Nickname"},"t2":{"id":"t2","name":"t2 Nickname"}})",
                    R"({"t1 Nickname":"Therapist","t2 Nickname":"Peacekeeper"})");
        ASSERT_EQ(list.count, 1u);
        EXPECT_EQ(describe(item_value(list.snapshot->items[0], FleaRates{}, c.intel_center, c.management)), c.want);
    }
}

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
        const auto doc = parse(read_file(kFiles + "/_expected/" + c.expected + "-needs.json"));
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
