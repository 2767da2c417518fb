// The price window's rows as data, without a window: which rows an item
// gets and in which order, their texts as the window tests read them, and
// the colours and type sizes the window draws them in.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/price_rows.h"

// Named in failure messages.
void PrintTo(RowColour c, std::ostream* out) {
    static const char* const names[] = {"text",         "highlight",    "muted",       "warning",
                                        "flea",         "trader",       "trend_up",    "trend_down",
                                        "verdict_good", "verdict_some", "verdict_poor"};
    *out << names[static_cast<int>(c)];
}
void PrintTo(RowFont f, std::ostream* out) {
    static const char* const names[] = {"title", "normal", "small", "tiny", "tiny_bold"};
    *out << names[static_cast<int>(f)];
}

namespace {

constexpr double kNow = 1786000000;  // seconds since the epoch

// One line per row as the window tests read the window: the labels' texts
// joined by "|", "---" for a separator.
std::vector<std::string> texts(const std::vector<PriceRow>& rows) {
    std::vector<std::string> out;
    for (const PriceRow& row : rows) {
        std::string line;
        switch (row.kind) {
            case PriceRow::Kind::separator: line = "---"; break;
            case PriceRow::Kind::title:
            case PriceRow::Kind::line: line = row.text.text; break;
            case PriceRow::Kind::pair: line = row.text.text + "|" + row.value.text; break;
            case PriceRow::Kind::class_boxes:
                line = row.text.text;
                for (const RowText& box : row.boxes) line += "|" + box.text;
                break;
        }
        if (row.note) line += "|" + row.note->text;
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> texts(const PriceInfo& info, const ValueRows& shown = {}, const PriceSections& sections = {},
                               double now = kNow) {
    return texts(price_rows(info, shown, sections, now));
}

// The label of that part, wherever it sits in its row; none when no row has it.
std::optional<RowText> part(const std::vector<PriceRow>& rows, std::string_view name) {
    for (const PriceRow& row : rows) {
        if (row.text.part == name) return row.text;
        if (row.kind == PriceRow::Kind::pair && row.value.part == name) return row.value;
        if (row.note && row.note->part == name) return row.note;
    }
    return std::nullopt;
}

// A graphics card that sells best on the flea, rising, and that two quests
// (one of them Kappa's) and the hideout ask for.
PriceInfo valued_card() {
    PriceInfo info{"Graphics card", "GPU", 310000, 300000, {{"Therapist", 125000}, {"Mechanic", 110000}}};
    info.value = ItemValue{2, 19500, 280500, Sale{"Flea Market", 280500}, 140250, 2.5};
    info.needs = ItemNeeds{2, 2, 1, 3, 1};
    return info;
}

// The card's rows down to its traders, the flea row as given, then the tail.
std::vector<std::string> card_rows(const std::string& flea_row, const std::vector<std::string>& tail) {
    std::vector<std::string> rows{"Graphics card",
                                  "(GPU)",
                                  "---",
                                  flea_row,
                                  "24h Ø:|310,000 ₽",
                                  "---",
                                  "Trader Verkauf:",
                                  "Therapist|125,000 ₽",
                                  "Mechanic|110,000 ₽"};
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

template <class Change>
PriceInfo card_with(Change change) {
    PriceInfo info = valued_card();
    change(info);
    return info;
}

ValueRows without(bool ValueRows::*row) {
    ValueRows rows;
    rows.*row = false;
    return rows;
}

}  // namespace

TEST(PriceRows, NamesPricesAndTraders) {
    const PriceInfo five{"Five",
                         "5",
                         100,
                         200,
                         {{"Prapor", 5}, {"Therapist", 400}, {"Skier", 3}, {"Peacekeeper", 900}, {"Ragman", 1000}}};
    PriceInfo pve = five;
    pve.mode = GameMode::pve;
    const struct {
        const char* what;
        PriceInfo info;
        PriceSections sections;
        std::vector<std::string> rows;
    } cases[] = {
        {"zeros and no traders: name, short name, one separator",
         {"Salewa first aid kit", "Salewa", 0, 0, {}},
         {},
         {"Salewa first aid kit", "(Salewa)", "---"}},
        {"null prices count as 0",
         {"Salewa first aid kit", "Salewa", std::nullopt, std::nullopt, {}},
         {},
         {"Salewa first aid kit", "(Salewa)", "---"}},
        {"a price below 0 is no price", {"Odd", "", -5, -5, {}}, {}, {"Odd", "---"}},
        {"short name equal to the name is left out", {"Scav Vest", "Scav Vest", 0, 0, {}}, {}, {"Scav Vest", "---"}},
        {"no name at all", {"", "", 0, 0, {}}, {}, {"Unknown Item", "---"}},
        {"five traders: the first three in list order",
         five,
         {},
         {"Five", "(5)", "---", "Flea Market:|200 ₽", "24h Ø:|100 ₽", "---", "Trader Verkauf:", "Prapor|5 ₽",
          "Therapist|400 ₽", "Skier|3 ₽"}},
        {"PvE: the mark beside the name, the rest as PvP's",
         pve,
         {},
         {"Five|PvE", "(5)", "---", "Flea Market:|200 ₽", "24h Ø:|100 ₽", "---", "Trader Verkauf:", "Prapor|5 ₽",
          "Therapist|400 ₽", "Skier|3 ₽"}},
        {"a null trader price shows as 0",
         {"Dollars", "USD", 229, 236, {{"Prapor", std::nullopt}}},
         {},
         {"Dollars", "(USD)", "---", "Flea Market:|236 ₽", "24h Ø:|229 ₽", "---",
          "Trader Verkauf:", "Prapor|0 ₽"}},
        {"sections off: the name rows and the first separator",
         {"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}},
         {false, false, false},
         {"Secure container Gamma", "(Gamma)", "---"}},
        {"only the traders",
         {"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}},
         {false, false, true},
         {"Secure container Gamma", "(Gamma)", "---", "---", "Trader Verkauf:", "Skier|977,895 ₽"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(c.info, {}, c.sections), c.rows) << c.what;
}

// Against the list's own time, told from now: none within the hour, the
// whole hours after it, stale past a day.
TEST(PriceRows, OldPricesSayHowOldBelowTheNames) {
    const struct {
        double list_updated;
        std::optional<std::string> line;
        RowColour colour;
    } cases[] = {
        {0, std::nullopt, {}},  // not known
        {kNow + 7200, std::nullopt, {}},  // from the future: a clock set wrong
        {kNow - 1800, std::nullopt, {}},
        {kNow - 3600, std::nullopt, {}},  // an hour exactly
        {kNow - 3601, "Prices 1 h old", RowColour::muted},
        {kNow - 23.9 * 3600, "Prices 23 h old", RowColour::muted},
        {kNow - 24 * 3600, "Prices 24 h old", RowColour::muted},  // a day exactly
        {kNow - 24 * 3600 - 1, "Prices 24 h old", RowColour::warning},
        {kNow - 26 * 3600, "Prices 26 h old", RowColour::warning},
    };
    for (const bool short_name : {true, false}) {
        PriceInfo info{"Secure container Gamma", short_name ? "Gamma" : "", 0, 4406144, {}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.list_updated) + (short_name ? " with a short name" : ""));
            info.list_updated = c.list_updated;
            const std::vector<PriceRow> rows = price_rows(info, {}, {}, kNow);
            std::vector<std::string> expected{"Secure container Gamma", "---", "Flea Market:|4,406,144 ₽"};
            if (short_name) expected.insert(expected.begin() + 1, "(Gamma)");
            if (c.line) expected.insert(expected.begin() + (short_name ? 2 : 1), *c.line);
            EXPECT_EQ(texts(rows), expected);
            const std::optional<RowText> age = part(rows, "prices_age");
            ASSERT_EQ(age.has_value(), c.line.has_value());
            if (age) {
                EXPECT_EQ(age->colour, c.colour);
            }
        }
    }
}

// The value rows come below every price row, after a separator of their
// own, each only with something to show and while the player keeps it on;
// the trend sits on the flea row.
TEST(PriceRows, ValueRowsEachOnlyWithSomethingToShowAndSwitchedOn) {
    const std::string flea = "Flea Market:|300,000 ₽";
    const std::string per_slot = "Per slot:|140,250 ₽", best = "Best sale:|Flea Market 280,500 ₽",
                      after_fee = "Flea after fee:|280,500 ₽|fee 19,500 ₽",
                      needed = "Needed:|Quests 2 (FIR 2) · Hideout 3 (FIR 1) · Kappa";
    const auto sale = [](const char* where, long long price, long long net) {
        return [=](PriceInfo& i) {
            i.value->best_sale = Sale{where, price};
            i.value->flea_net = net;
        };
    };
    const auto trend = [](std::optional<double> t) { return [=](PriceInfo& i) { i.value->trend_48h = t; }; };
    const auto needs = [](std::optional<ItemNeeds> n) { return [=](PriceInfo& i) { i.needs = n; }; };
    const ValueRows all;
    const struct {
        const char* what;
        PriceInfo info;
        ValueRows shown;
        std::vector<std::string> rows;
    } cases[] = {
        {"everything", valued_card(), all, card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, needed})},
        {"a trader best, the flea net at 90 % of it", card_with(sale("Therapist", 10000, 9000)), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, "Best sale:|Therapist 10,000 ₽",
                                      "Flea after fee:|9,000 ₽|fee 19,500 ₽", needed})},
        {"a trader best, the flea net a rouble short of 90 %", card_with(sale("Therapist", 10000, 8999)), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, "Best sale:|Therapist 10,000 ₽", needed})},
        {"the flea at a loss", card_with(sale("Therapist", 10000, -50)), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, "Best sale:|Therapist 10,000 ₽", needed})},
        {"no fee known: the net alone", card_with([](PriceInfo& i) { i.value->flea_fee.reset(); }), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, "Flea after fee:|280,500 ₽", needed})},
        {"falling", card_with(trend(-13.27)), all,
         card_rows(flea + "|▼ 13.3%", {"---", per_slot, best, after_fee, needed})},
        {"flat", card_with(trend(0.0)), all, card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"flat to one decimal", card_with(trend(-0.04)), all,
         card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"no trend", card_with(trend(std::nullopt)), all, card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"a trend that is no number", card_with(trend(std::numeric_limits<double>::quiet_NaN())), all,
         card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"only the hideout, none found in raid", card_with(needs(ItemNeeds{0, 0, 0, 1, 0})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, "Needed:|Hideout 1"})},
        {"quests outside Kappa", card_with(needs(ItemNeeds{3, 0, 0, 0, 0})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, "Needed:|Quests 3"})},
        {"its own and in a choice", card_with(needs(ItemNeeds{2, 2, 1, 3, 1, 10})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, needed + " · or 10 in a choice"})},
        {"only in a choice", card_with(needs(ItemNeeds{0, 0, 0, 0, 0, 3})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, "Needed:|3 in a choice"})},
        {"nothing needs it", card_with(needs(ItemNeeds{})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee})},
        {"only a trend: on the flea row, no separator", card_with([](PriceInfo& i) {
             i.value = ItemValue{};
             i.value->trend_48h = 1.0;
             i.needs.reset();
         }),
         all, card_rows(flea + "|▲ 1.0%", {})},
        {"neither value nor needs", card_with([](PriceInfo& i) {
             i.value.reset();
             i.needs.reset();
         }),
         all, card_rows(flea, {})},
        {"per slot off", valued_card(), without(&ValueRows::per_slot),
         card_rows(flea + "|▲ 2.5%", {"---", best, after_fee, needed})},
        {"best sale off", valued_card(), without(&ValueRows::best_sale),
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, after_fee, needed})},
        {"flea after fee off", valued_card(), without(&ValueRows::flea_after_fee),
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, needed})},
        {"trend off", valued_card(), without(&ValueRows::trend),
         card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"needed off", valued_card(), without(&ValueRows::needed),
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee})},
        {"all off", valued_card(), {false, false, false, false, false}, card_rows(flea, {})},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(c.info, c.shown), c.rows) << c.what;

    // Without the flea row there is nothing to put a trend on.
    const std::vector<PriceRow> rows = price_rows(valued_card(), all, {false, true, true}, kNow);
    EXPECT_EQ(texts(rows).at(3), "24h Ø:|310,000 ₽");
    EXPECT_FALSE(part(rows, "trend_mark"));
}

// A round, a pack of it, buckshot, an armour and an item some craft makes:
// each its own rows below the value rows, and none of them once switched off.
TEST(PriceRows, RoundsArmourBartersAndCrafts) {
    const AmmoInfo m855{54,
                        1,
                        31,
                        37,
                        0.5,
                        922,
                        {Verdict::good, Verdict::good, Verdict::good, Verdict::some, Verdict::poor, Verdict::poor}};
    AmmoInfo pack = m855;
    pack.rounds = 50;
    pack.round = "54527a984bdc2d4e668b4567";
    pack.round_name = "M855";
    AmmoInfo buckshot = m855;
    buckshot.damage = 37;
    buckshot.projectiles = 8;
    buckshot.penetration = 3;
    AmmoInfo odd = m855;
    odd.damage = 42.3;
    odd.penetration = 0.5;
    const auto item = [](const char* name, auto change) {
        PriceInfo info{name, "", 0, 1000, {}};
        change(info);
        return info;
    };
    const std::string classes = "vs class|1|2|3|4|5|6";
    const struct {
        PriceInfo info;
        std::vector<std::string> rows;  // after the flea row
    } cases[] = {
        {item("5.56x45mm M855", [&](PriceInfo& i) { i.ammo = m855; }), {"---", "Dmg 54 · Pen 31 · Armor 37%", classes}},
        {item("5.56x45mm M855 ammo pack (50 pcs)", [&](PriceInfo& i) { i.ammo = pack; }),
         {"---", "50 × M855", "Dmg 54 · Pen 31 · Armor 37%", classes}},
        {item("12/70 7mm buckshot", [&](PriceInfo& i) { i.ammo = buckshot; }),
         {"---", "Dmg 8×37 · Pen 3 · Armor 37%", classes}},
        {item("Odd round", [&](PriceInfo& i) { i.ammo = odd; }), {"---", "Dmg 42.3 · Pen 0.5 · Armor 37%", classes}},
        {item("PACA Soft Armor",
              [](PriceInfo& i) {
                  i.armor = ArmorInfo{2, 50, "Aramid"};
              }),
         {"---", "Class 2 · 50 · Aramid"}},
        {item("Helmet",
              [](PriceInfo& i) {
                  i.armor = ArmorInfo{4, 1234.7, ""};
              }),
         {"---", "Class 4 · 1,234"}},
        {item("Bolts",
              [](PriceInfo& i) {
                  i.uses = ItemUses{3, 2, 0, 1, BestCraft{"Workbench", 2, "bolts", "Bolts", 2, 12400}};
              }),
         {"---", "Wanted in:|Barters 3 · Crafts 2", "Made by:|Crafts 1",
          "Craft:|Workbench 2 → Bolts ×2, +12,400 ₽/h"}},
        {item("Fuel",
              [](PriceInfo& i) {
                  i.uses = ItemUses{0, 1, 0, 0, BestCraft{"Lavatory", 1, "fuel", "Fuel", 1, -300}};
              }),
         {"---", "Wanted in:|Crafts 1", "Craft:|Lavatory 1 → Fuel, -300 ₽/h"}},
        {item("Nothing", [](PriceInfo& i) { i.uses = ItemUses{}; }), {}},
    };
    ValueRows off;
    off.ammo = off.armor = off.uses = off.best_craft = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.name);
        std::vector<std::string> expected{c.info.name, "---", "Flea Market:|1,000 ₽"};
        const std::vector<std::string> prices = expected;
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(texts(c.info), expected);
        EXPECT_EQ(texts(c.info, off), prices);
    }

    // Only the barters and crafts off: the best craft stays, under its separator.
    const PriceInfo bolts = cases[6].info;
    EXPECT_EQ(texts(bolts, without(&ValueRows::uses)),
              (std::vector<std::string>{"Bolts", "---", "Flea Market:|1,000 ₽", "---",
                                        "Craft:|Workbench 2 → Bolts ×2, +12,400 ₽/h"}));
    EXPECT_EQ(texts(bolts, without(&ValueRows::best_craft)),
              (std::vector<std::string>{"Bolts", "---", "Flea Market:|1,000 ₽", "---",
                                        "Wanted in:|Barters 3 · Crafts 2", "Made by:|Crafts 1"}));
}

// The colours and type sizes the window draws each part in.
TEST(PriceRows, ColoursAndTypeSizes) {
    PriceInfo card = valued_card();
    card.mode = GameMode::pve;
    card.ammo = AmmoInfo{54,
                         1,
                         31,
                         37,
                         0.5,
                         922,
                         {Verdict::good, Verdict::some, Verdict::poor, Verdict::good, Verdict::some, Verdict::poor}};
    card.uses = ItemUses{1, 0, 0, 0, BestCraft{"Workbench", 2, "bolts", "Bolts", 2, 12400}};
    const std::vector<PriceRow> rows = price_rows(card, {}, {}, kNow);
    const struct {
        const char* part;
        RowFont font;
        RowColour colour;
    } parts[] = {
        {"name", RowFont::title, RowColour::highlight},
        {"mode_mark", RowFont::tiny_bold, RowColour::highlight},
        {"short_name", RowFont::small, RowColour::text},
        {"flea_label", RowFont::normal, RowColour::flea},
        {"flea_value", RowFont::normal, RowColour::text},
        {"trend_mark", RowFont::small, RowColour::trend_up},
        {"avg_label", RowFont::small, RowColour::text},
        {"trader_heading", RowFont::small, RowColour::trader},
        {"trader_name", RowFont::small, RowColour::text},
        {"trader_value", RowFont::small, RowColour::text},
        {"per_slot_label", RowFont::normal, RowColour::text},
        {"per_slot_value", RowFont::normal, RowColour::highlight},
        {"best_sale_value", RowFont::normal, RowColour::text},
        {"flea_net_label", RowFont::small, RowColour::flea},
        {"flea_fee", RowFont::tiny, RowColour::text},
        {"needed_label", RowFont::small, RowColour::text},
        {"ammo_value", RowFont::small, RowColour::text},
        {"class_label", RowFont::tiny, RowColour::text},
        {"wanted_value", RowFont::small, RowColour::text},
        {"craft_label", RowFont::tiny, RowColour::trader},
        {"craft_value", RowFont::tiny, RowColour::text},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        const std::optional<RowText> label = part(rows, p.part);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->font, p.font);
        EXPECT_EQ(label->colour, p.colour);
    }

    // Each armour class's box in its verdict's colour.
    const RowColour verdicts[] = {RowColour::verdict_good, RowColour::verdict_some, RowColour::verdict_poor,
                                  RowColour::verdict_good, RowColour::verdict_some, RowColour::verdict_poor};
    int boxes_rows = 0;
    for (const PriceRow& row : rows) {
        if (row.kind != PriceRow::Kind::class_boxes) continue;
        ++boxes_rows;
        ASSERT_EQ(row.boxes.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(row.boxes[k].part, "class_box");
            EXPECT_EQ(row.boxes[k].colour, verdicts[k]) << k + 1;
        }
    }
    EXPECT_EQ(boxes_rows, 1);

    // Falling: the other colour.
    card.value->trend_48h = -4.0;
    EXPECT_EQ(part(price_rows(card, {}, {}, kNow), "trend_mark")->colour, RowColour::trend_down);

    // Every role a colour of its own in base/config.h.
    EXPECT_EQ(rgb_of(RowColour::flea), config::FLEA_COLOR);
    EXPECT_EQ(rgb_of(RowColour::verdict_poor), config::VERDICT_POOR_COLOR);
    EXPECT_EQ(rgb_of(RowColour::warning), config::WARNING_COLOR);
}

// The card is worth 140,250 ₽ a slot: gold at or above the player's
// threshold, grey below a quarter of it, white between.
TEST(PriceRows, PerSlotColourByThreshold) {
    const struct {
        long long threshold;
        RowColour colour;
    } cases[] = {
        {140250, RowColour::highlight},  // at it
        {0, RowColour::highlight},  // anything is worth its space
        {140251, RowColour::text},  // just below
        {561000, RowColour::text},  // a quarter of it exactly
        {561001, RowColour::muted},  // below a quarter
    };
    for (const auto& c : cases) {
        ValueRows shown;
        shown.per_slot_threshold = c.threshold;
        const std::vector<PriceRow> rows = price_rows(valued_card(), shown, {}, kNow);
        EXPECT_EQ(part(rows, "per_slot_value")->colour, c.colour) << c.threshold;
        EXPECT_EQ(part(rows, "per_slot_label")->colour, RowColour::text) << c.threshold;
    }
}
