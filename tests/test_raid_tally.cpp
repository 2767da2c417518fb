// The raid's tally as a model, on a clock the test sets: what counts once,
// the order, the total and the CSV a spreadsheet reads back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/raid_tally.h"

namespace {

// Builds prices by hand and feeds them to a RaidTally whose clock is a local variable, so gaps of
// 30 seconds pass without waiting. The first test steps that clock through lists of pricings and
// checks the entries left and how often add returned true, then clears a tally and prices the same
// item again. The second adds four different items and checks the total, one entry and the whole
// CSV text.
PriceInfo priced(const std::string& name, const std::string& id, std::optional<Sale> sale = std::nullopt,
                 std::optional<long long> per_slot = std::nullopt) {
    PriceInfo info;
    info.name = name;
    info.item_id = id;
    // With neither argument value stays unset, as for Bolts. With a sale but no per_slot, as for
    // the folded note, value is set and only per_slot is missing.
    if (sale || per_slot) {
        info.value = ItemValue{};
        info.value->best_sale = sale;
        info.value->per_slot = per_slot;
    }
    return info;
}

std::vector<std::string> names(const RaidTally& tally) {
    std::vector<std::string> out;
    for (const auto& e : tally.entries()) out.push_back(e.name);
    return out;
}

}  // namespace

TEST(RaidTally, TheSameItemPricedAgainWithinThirtySecondsCountsOnce) {
    const PriceInfo salewa = priced("Salewa first aid kit", "544fb45d4bdc2dee738b4568");
    const PriceInfo bolts = priced("Bolts", "57347c5b245977448d35f6e1");
    PriceInfo salewa_in_russian = salewa;
    salewa_in_russian.name = "Аптечка Salewa";
    const PriceInfo nameless_id_a = priced("Key", ""), nameless_id_b = priced("Key", "");
    const PriceInfo key_a = priced("Key", "a"), key_b = priced("Key", "b");
    struct Pricing {
        double at;
        PriceInfo info;
    };
    const struct {
        const char* what;
        std::vector<Pricing> pricings;
        std::vector<std::string> newest_first;
    } cases[] = {
        {"29.9 s later", {{0, salewa}, {29.9, salewa}}, {"Salewa first aid kit"}},
        {"30 s later", {{0, salewa}, {30, salewa}}, {"Salewa first aid kit"}},
        {"30.1 s later", {{0, salewa}, {30.1, salewa}}, {"Salewa first aid kit", "Salewa first aid kit"}},
        {"again and again, each within 30 s of the last",
         {{0, salewa}, {25, salewa}, {50, salewa}, {75, salewa}},
         {"Salewa first aid kit"}},
        {"another item between", {{0, salewa}, {10, bolts}, {20, salewa}}, {"Bolts", "Salewa first aid kit"}},
        {"by id, whatever the language", {{0, salewa}, {5, salewa_in_russian}}, {"Salewa first aid kit"}},
        {"by name without an id", {{0, nameless_id_a}, {5, nameless_id_b}}, {"Key"}},
        {"two items of one name", {{0, key_a}, {5, key_b}}, {"Key", "Key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double now = 1000;
        // The lambda reads now by reference, so assigning to now moves the tally's clock.
        RaidTally tally([&] { return now; });
        std::vector<bool> counted;
        for (const auto& p : c.pricings) {
            now = 1000 + p.at;
            counted.push_back(tally.add(p.info));
        }
        // Pricings at 0, 25, 50 and 75 s leave one entry although 50 is more than 30 s after the
        // first: the window runs from the last pricing, counted or not. A repeat also leaves the
        // order alone, so salewa at 0, bolts at 10 and salewa at 20 still list Bolts first.
        EXPECT_EQ(names(tally), c.newest_first);
        EXPECT_EQ(static_cast<std::size_t>(std::count(counted.begin(), counted.end(), true)), c.newest_first.size());
    }

    // Cleared, it counts the next pricing again.
    double now = 0;
    RaidTally tally([&] { return now; });
    tally.add(salewa);
    tally.clear();
    EXPECT_TRUE(tally.entries().empty());
    // Only 5 s after the first pricing, so add returns true here only if clear forgets the times
    // along with the entries.
    now = 5;
    EXPECT_TRUE(tally.add(salewa));
    EXPECT_EQ(names(tally), std::vector<std::string>{"Salewa first aid kit"});
}

// Newest first; the total counts best sales, an item without one adds
// nothing; fields with a comma, a quote or a line break are quoted.
TEST(RaidTally, TotalAndCsvNewestFirst) {
    double now = 0;
    RaidTally tally([&] { return now; });
    EXPECT_EQ(tally.csv(), "Name,Best sale at,Best sale,Per slot\r\nTotal,,0,\r\n");
    const PriceInfo items[] = {
        priced("Bolts", "bolts"),
        priced("\"Fierce Blow\" sledgehammer", "sledge", Sale{"Flea Market", 26000}, 8666),
        priced("Gas analyzer, broken", "gas", Sale{"Therapist", 11000}, 5500),
        priced("Note\nfolded", "note", Sale{"Ref, \"the\" trader", 7}, std::nullopt),
    };
    for (const PriceInfo& info : items) {
        now += 60;
        tally.add(info);
    }
    EXPECT_EQ(tally.total(), 26000 + 11000 + 7);
    ASSERT_EQ(tally.entries().size(), 4u);
    EXPECT_EQ(tally.entries()[1].best_sale, (Sale{"Therapist", 11000}));
    EXPECT_EQ(tally.entries()[1].per_slot, 5500);
    // Quotes inside a quoted field are doubled, and the note's line break stays a bare \n while
    // rows end in \r\n. A missing figure is an empty field, but the total is a number even for an
    // empty tally.
    EXPECT_EQ(tally.csv(),
              "Name,Best sale at,Best sale,Per slot\r\n"
              "\"Note\nfolded\",\"Ref, \"\"the\"\" trader\",7,\r\n"
              "\"Gas analyzer, broken\",Therapist,11000,5500\r\n"
              "\"\"\"Fierce Blow\"\" sledgehammer\",Flea Market,26000,8666\r\n"
              "Bolts,,,\r\n"
              "Total,,37007,\r\n");
}
