// What barters and crafts want of an item and give of it, counted on the
// provider's own pve files against counts written from them by hand, and
// what a craft earns an hour.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "files.h"
#include "prices/item_uses.h"

namespace {

const std::string kReal = std::string(BRIMLOOK_TEST_DATA) + "/real/pve/";

struct RealFiles {
    std::string barters = read_file(kReal + "barters");
    std::string crafts = read_file(kReal + "crafts");
    std::string hideout = read_file(kReal + "hideout");
    UsesFiles files() const { return {barters, crafts, hideout, std::nullopt}; }
};

CraftPrices prices_of(const std::map<std::string, double>& sale, const std::map<std::string, double>& cost) {
    CraftPrices p;
    p.best_sale = [sale](const std::string& id) -> std::optional<double> {
        const auto it = sale.find(id);
        return it == sale.end() ? std::nullopt : std::optional<double>(it->second);
    };
    p.cost = [cost](const std::string& id) -> std::optional<double> {
        const auto it = cost.find(id);
        return it == cost.end() ? std::nullopt : std::optional<double>(it->second);
    };
    return p;
}

}  // namespace

// Each offer once: the graphics card is wanted by two barters, given by
// three and made by the Intelligence Center; a round box's barter is there
// twice (once with the rounds unpacked) and counts once; a barter that asks
// for 124.08 GP coins asks for them once.
TEST(ItemUses, TheRealBartersAndCraftsCountEachOfferOnce) {
    const RealFiles real;
    const UsesIndex uses = item_uses(real.files(), GameMode::pve);
    EXPECT_EQ(uses.crafts.size(), 211u);
    const struct {
        const char* id;
        const char* what;
        UseCounts want;
    } cases[] = {
        {"57347ca924597744596b4e71", "graphics card", {2, 0, 3, 1}},
        {"5c12613b86f7743bbe2c3f76", "intelligence folder", {2, 5, 1, 1}},
        {"5d235b4d86f7742e017bc88a", "GP coin", {309, 0, 0, 0}},
        {"5c1127d0d174af29be75cf68", "a box of rounds, bartered", {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto it = uses.counts.find(c.id);
        ASSERT_NE(it, uses.counts.end());
        EXPECT_EQ(it->second, c.want);
    }
    // The rounds of the box's unpacked copy are given by no barter of their own.
    EXPECT_EQ(uses.counts.count("5c0d591486f7744c505b416f"), 0u);
}

// Without the hideout's names file a station goes by its short name; a
// craft keeps its tools and fractions.
TEST(ItemUses, CraftsKeepTheirStationLevelTimeAndInputs) {
    const RealFiles real;
    const UsesIndex uses = item_uses(real.files(), GameMode::pve);
    const auto card = uses.crafts_of.find("57347ca924597744596b4e71");
    ASSERT_NE(card, uses.crafts_of.end());
    ASSERT_EQ(card->second.size(), 1u);
    const Craft& craft = uses.crafts[card->second[0]];
    EXPECT_EQ(craft.station, "Intelligence center");
    EXPECT_EQ(craft.level, 3);
    EXPECT_EQ(craft.duration, 54000);
    ASSERT_EQ(craft.inputs.size(), 7u);
    EXPECT_EQ(craft.inputs[4], (CraftInput{"6389c92d52123d5dd17f8876", 1, true}));
    const auto fuel = uses.crafts_of.find("5d1b385e86f774252167b98a");
    ASSERT_NE(fuel, uses.crafts_of.end());
    bool fraction = false;
    for (const std::size_t i : fuel->second)
        for (const CraftInput& input : uses.crafts[i].inputs) fraction = fraction || input.count == 0.66;
    EXPECT_TRUE(fraction);

    // With the names file, its name.
    RealFiles named = real;
    const std::string names = R"({"data":{"hideout_area_11_name":"Intelligence Center"}})";
    UsesFiles files = named.files();
    files.hideout_names = names;
    const UsesIndex translated = item_uses(files, GameMode::pve);
    EXPECT_EQ(translated.crafts[card->second[0]].station, "Intelligence Center");
}

// (count x best sale - the inputs used up) x 3600 / duration; tools cost
// nothing; a price not known leaves the craft out.
TEST(ItemUses, ProfitPerHourByTheRule) {
    const CraftPrices prices = prices_of({{"bolts", 5000}, {"fuel", 0}}, {{"nuts", 1000}, {"tool", 99999}, {"fuel", 60000}});
    const struct {
        const char* what;
        Craft craft;
        std::optional<double> want;
    } cases[] = {
        {"two of the product from two nuts, an hour", {"Workbench", 2, 3600, {{"nuts", 2, false}}, "bolts", 2}, 8000.0},
        {"a tool is given back", {"Workbench", 2, 3600, {{"nuts", 2, false}, {"tool", 1, true}}, "bolts", 2}, 8000.0},
        {"half an hour earns twice an hour", {"Workbench", 2, 1800, {{"nuts", 2, false}}, "bolts", 1}, 6000.0},
        {"a fraction of a fuel can", {"Water collector", 3, 7200, {{"fuel", 0.5, false}}, "bolts", 1}, -12500.0},
        {"an input of no known price", {"Workbench", 1, 3600, {{"unknown", 1, false}}, "bolts", 1}, std::nullopt},
        {"a product of no known price", {"Workbench", 1, 3600, {{"nuts", 1, false}}, "unknown", 1}, std::nullopt},
        {"no duration", {"Workbench", 1, 0, {{"nuts", 1, false}}, "bolts", 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> got = craft_profit_per_hour(c.craft, prices);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.want);
        }
    }
}

// The best of the crafts that use or make an item, a loss among them; a
// craft with a price not known is passed over, not taken for 0.
TEST(ItemUses, TheBestCraftOfAnItem) {
    UsesIndex index;
    index.crafts = {
        {"Workbench", 1, 3600, {{"nuts", 1, false}}, "bolts", 1},  // 4,000 an hour
        {"Workbench", 2, 3600, {{"nuts", 1, false}}, "bolts", 3},  // 14,000
        {"Lavatory", 1, 3600, {{"nuts", 1, false}, {"unknown", 1, false}}, "bolts", 10},  // price not known
        {"Medstation", 1, 3600, {{"bolts", 1, false}}, "nuts", 1},  // -4,000
    };
    index.counts["nuts"] = {0, 4, 0, 1};
    index.index_crafts();
    const CraftPrices prices = prices_of({{"bolts", 5000}, {"nuts", 1000}}, {{"nuts", 1000}, {"bolts", 5000}});
    const auto name = [](const std::string& id) { return id == "bolts" ? std::string("Bolts") : id; };
    const ItemUses nuts = uses_of(index, "nuts", prices, name);
    EXPECT_EQ(nuts.crafts, 4);
    ASSERT_TRUE(nuts.best_craft);
    EXPECT_EQ(*nuts.best_craft, (BestCraft{"Workbench", 2, "bolts", "Bolts", 3, 14000}));
    // Only a craft at a loss: still the best there is.
    index.crafts.resize(1);
    index.crafts[0] = {"Medstation", 1, 3600, {{"bolts", 1, false}}, "nuts", 1};
    index.index_crafts();
    const ItemUses alone = uses_of(index, "bolts", prices, name);
    ASSERT_TRUE(alone.best_craft);
    EXPECT_EQ(alone.best_craft->profit_per_hour, -4000);
    EXPECT_FALSE(uses_of(index, "screws", prices, name).best_craft);
}

TEST(ItemUses, ADamagedFileThrowsNamingIt) {
    const RealFiles real;
    const auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
    const struct {
        const char* what;
        std::string barters, crafts, hideout;
        const char* message;
    } cases[] = {
        {"barters cut short", half(real.barters), real.crafts, real.hideout, "pve/barters: "},
        {"crafts not a list", real.barters, R"({"data":{}})", real.hideout, "pve/crafts: no \"data\" list"},
        {"hideout not JSON", real.barters, real.crafts, "<html>", "pve/hideout: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            item_uses({c.barters, c.crafts, c.hideout, std::nullopt}, GameMode::pve);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}
