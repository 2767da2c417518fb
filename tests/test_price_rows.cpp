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
#include "price_row_cases.h"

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

using price_row_cases::valued_card;
using price_row_cases::without;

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

}  // namespace

TEST(PriceRows, NamesPricesAndTraders) {
    for (const auto& c : price_row_cases::names_prices_and_traders())
        EXPECT_EQ(texts(c.info, {}, c.sections), c.rows) << c.what;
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
    for (const auto& c : price_row_cases::cases()) EXPECT_EQ(texts(c.info, c.shown), c.rows) << c.what;

    // Without the flea row there is nothing to put a trend on.
    const std::vector<PriceRow> rows = price_rows(valued_card(), ValueRows{}, {false, true, true}, kNow);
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
