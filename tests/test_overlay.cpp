// The price tooltip on a real X server: rows, placement, window attributes
// and requests queued from other threads.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <rapidjson/document.h>

#include "base/json_text.h"

#include "base/config.h"
#include "qt_test_main.h"
#include "ui/overlay.h"
#include "price_row_cases.h"

// Read as #rrggbb in failure messages.
void PrintTo(const QColor& c, std::ostream* out) { *out << c.name().toStdString(); }

namespace {

using price_row_cases::valued_card;

void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Waits, a second at most, until the window system's size of the window is
// the one its layout fixed: on a busy machine its answers to earlier
// resizes come late.
void settle(QWidget* window) {
    for (int i = 0; i < 100 && window->size() != window->minimumSize(); ++i) QTest::qWait(10);
}

// One line per row: label texts joined by "|", "---" for a separator.
void describe(QLayout* layout, std::vector<std::string>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        std::string row;
        auto add = [&row](QWidget* w) {
            if (w->objectName() == "separator") {
                row += "---";
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                if (!row.empty()) row += "|";
                row += label->text().toStdString();
            }
        };
        if (QWidget* w = item->widget()) add(w);
        if (QLayout* sub = item->layout()) {
            for (int j = 0; j < sub->count(); ++j)
                if (QWidget* w = sub->itemAt(j)->widget()) add(w);
        }
        if (!row.empty()) out.push_back(row);
    }
}

std::vector<std::string> rows_of(const PriceTooltip& tip) {
    std::vector<std::string> out;
    if (tip.frame()) describe(tip.frame()->layout(), out);
    return out;
}

QColor text_colour(QWidget* frame, const char* name) {
    auto* label = frame->findChild<QLabel*>(name);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

QColor rgb(const config::Rgb& c) { return QColor(c[0], c[1], c[2]); }

// Builds the price summary of one item of the saved API answer the way the
// price store does.
PriceInfo real_item(const char* id) {
    std::ifstream in(BRIMLOOK_TEST_DATA "/api-answer.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const rapidjson::Document doc = json::document(ss.str());
    PriceInfo info;
    for (const auto& item : doc["data"]["items"].GetArray()) {
        if (std::string(item["id"].GetString()) != id) continue;
        info.name = item["name"].GetString();
        info.short_name = item["shortName"].GetString();
        if (item["avg24hPrice"].IsNumber()) info.avg_24h = item["avg24hPrice"].GetDouble();
        if (item["lastLowPrice"].IsNumber()) info.flea_price = item["lastLowPrice"].GetDouble();
        for (const auto& offer : item["sellFor"].GetArray()) {
            TraderPrice tp{offer["vendor"]["name"].GetString(), std::nullopt};
            if (offer["priceRUB"].IsNumber()) tp.price = offer["priceRUB"].GetDouble();
            info.trader_prices.push_back(tp);
        }
    }
    return info;
}

TEST(PriceFormat, CutsTowardZeroAndGroupsThousands) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0 ₽"},
        {999.9, "999 ₽"},
        {1000, "1,000 ₽"},
        {100000, "100,000 ₽"},
        {1234567, "1,234,567 ₽"},
        {4406144.99, "4,406,144 ₽"},
        {12345678901.0, "12,345,678,901 ₽"},
        {-1234.7, "-1,234 ₽"},
    };
    for (const auto& c : cases) EXPECT_EQ(PriceTooltip::format_price(c.value), c.text) << c.value;
}

TEST(Placement, FlipsAndClamps) {
    // 200 x 150 window on a 1920 x 1080 screen unless noted.
    const struct {
        const char* what;
        int x, y, w, h, sw, sh;
        QPoint expected;
    } cases[] = {
        {"beside the pointer", 500, 500, 200, 150, 1920, 1080, {525, 375}},
        {"top clamped to 0", 100, 50, 200, 150, 1920, 1080, {125, 0}},
        {"flipped left at the right edge", 1910, 500, 200, 150, 1920, 1080, {1700, 375}},
        {"flipped up at the bottom edge", 500, 1075, 200, 150, 1920, 1080, {525, 915}},
        {"flipped both ways in the corner", 1910, 1075, 200, 150, 1920, 1080, {1700, 915}},
        {"flip past the left edge clamped to 0", 150, 500, 200, 150, 300, 1080, {0, 375}},
        {"window larger than the screen", 10, 10, 400, 300, 300, 200, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PriceTooltip::place_for(c.x, c.y, c.w, c.h, {0, 0, c.sw, c.sh}), c.expected) << c.what;
}

// The same rules at every edge of a monitor away from the desktop's origin:
// the window stays on the pointer's monitor, never spills onto the next.
TEST(Placement, KeptOnThePointersMonitorNearEachEdge) {
    const DesktopRect left{-2560, -360, 2560, 1440};  // left of a 1920x1080 primary, its top higher
    const DesktopRect right{1920, 0, 1280, 1024};
    const DesktopRect below{0, 1080, 1920, 1200};
    const struct {
        const char* what;
        int x, y;
        DesktopRect monitor;
        QPoint expected;  // a 200 x 150 window
    } cases[] = {
        {"left monitor, inside", -1500, 500, left, {-1475, 375}},
        {"left monitor, its left edge", -2555, 500, left, {-2530, 375}},
        {"left monitor, its right edge: flips left, not onto the primary", -5, 500, left, {-215, 375}},
        {"left monitor, its top: clamped to it", -1500, -300, left, {-1475, -360}},
        {"left monitor, its bottom: flips up", -1500, 1075, left, {-1475, 915}},
        {"right monitor, its left edge", 1925, 500, right, {1950, 375}},
        {"right monitor, its right edge", 3195, 500, right, {2985, 375}},
        {"right monitor, its bottom below the primary's", 2500, 1020, right, {2525, 860}},
        {"right monitor, its top", 2500, 10, right, {2525, 0}},
        {"below, its top: kept off the primary", 900, 1100, below, {925, 1080}},
        {"below, its bottom corner", 1915, 2275, below, {1705, 2115}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PriceTooltip::place_for(c.x, c.y, 200, 150, c.monitor), c.expected) << c.what;
}

class TooltipTest : public ::testing::Test {
protected:
    void show(const PriceInfo& info, int x = 500, int y = 500) {
        tip.show_price_info(info, x, y);
        drain();
    }
    PriceTooltip tip;
};

TEST_F(TooltipTest, RowsForEachKindOfPriceInfo) {
    for (const auto& c : price_row_cases::names_prices_and_traders()) {
        tip.set_sections(c.sections);
        show(c.info);
        EXPECT_EQ(rows_of(tip), c.rows) << c.what;
    }
}

TEST_F(TooltipTest, SectionsSwitchedOffLeaveNameRowsAndFirstSeparator) {
    tip.set_sections({false, false, false});
    show({"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}});
    EXPECT_EQ(rows_of(tip), (std::vector<std::string>{"Secure container Gamma", "(Gamma)", "---"}));
}

TEST_F(TooltipTest, RealItemWithThreeTradersLooksRight) {
    const PriceInfo gamma = real_item("5857a8bc2459772bad15db29");
    ASSERT_EQ(gamma.name, "Secure container Gamma");
    show(gamma, 600, 400);
    EXPECT_EQ(rows_of(tip),
              (std::vector<std::string>{"Secure container Gamma", "(Gamma)", "---", "Flea Market:|4,406,144 ₽",
                                        "24h Ø:|4,462,609 ₽", "---", "Trader Verkauf:", "Flea Market|4,406,144 ₽",
                                        "Skier|977,895 ₽", "Prapor|659,319 ₽"}));
    QWidget* frame = tip.frame();
    EXPECT_EQ(text_colour(frame, "name"), rgb(config::HIGHLIGHT_COLOR));
    EXPECT_EQ(text_colour(frame, "short_name"), rgb(config::TEXT_COLOR));
    EXPECT_EQ(text_colour(frame, "flea_label"), rgb(config::FLEA_COLOR));
    EXPECT_EQ(text_colour(frame, "flea_value"), rgb(config::TEXT_COLOR));
    EXPECT_EQ(text_colour(frame, "trader_heading"), rgb(config::TRADER_COLOR));
    const QFont title = frame->findChild<QLabel*>("name")->font();
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pointSize(), 10);
    EXPECT_EQ(frame->findChild<QLabel*>("flea_label")->font().pointSize(), 9);
    EXPECT_EQ(frame->findChild<QLabel*>("avg_label")->font().pointSize(), 8);

    // Every row is as wide as the window, less its own side space.
    QWidget* window = tip.tooltip();
    for (QLabel* label : frame->findChildren<QLabel*>("name")) EXPECT_EQ(label->width(), window->width() - 2 * 3);
    auto* flea_value = frame->findChild<QLabel*>("flea_value");
    EXPECT_EQ(flea_value->geometry().right(), window->width() - 1 - 3 - 5);  // right-aligned in its row

    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // 1-pixel highlight ring, 2-pixel solid border, then the background.
    const QImage image = window->grab().toImage();
    const int mid = image.height() / 2;
    EXPECT_EQ(image.pixelColor(0, mid), rgb(config::HIGHLIGHT_COLOR));
    EXPECT_EQ(image.pixelColor(image.width() - 1, 0), rgb(config::HIGHLIGHT_COLOR));
    EXPECT_EQ(image.pixelColor(1, mid), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(2, mid), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(3, mid), rgb(config::BG_COLOR));
    QDir().mkpath(BRIMLOOK_BUILD_DIR "/screenshots");
    EXPECT_TRUE(window->grab().save(BRIMLOOK_BUILD_DIR "/screenshots/tooltip.png"));
}

// PvE prices carry a small mark on the name's row; PvP's show none, and
// every other row is the same either way, also in a window that showed the
// other kind before.
TEST_F(TooltipTest, PveMarkBesideTheNameOnly) {
    PriceInfo gamma = real_item("5857a8bc2459772bad15db29");
    show(gamma, 600, 400);
    const std::vector<std::string> pvp_rows = rows_of(tip);
    const int pvp_height = tip.tooltip()->height();
    for (const bool pve : {true, false, true}) {
        SCOPED_TRACE(pve ? "PvE" : "PvP");
        gamma.mode = pve ? GameMode::pve : GameMode::regular;
        show(gamma, 600, 400);
        std::vector<std::string> expected = pvp_rows;
        if (pve) expected.front() += "|PvE";
        EXPECT_EQ(rows_of(tip), expected);
        QWidget* frame = tip.frame();
        auto* mark = frame->findChild<QLabel*>("mode_mark");
        if (!pve) {
            EXPECT_EQ(mark, nullptr);
            EXPECT_EQ(tip.tooltip()->height(), pvp_height);
            continue;
        }
        ASSERT_NE(mark, nullptr);
        auto* name = frame->findChild<QLabel*>("name");
        EXPECT_LT(mark->font().pointSize(), name->font().pointSize());
        EXPECT_EQ(text_colour(frame, "mode_mark"), rgb(config::HIGHLIGHT_COLOR));
        // Right of the name, on its line, inside the window, which it does not make taller.
        EXPECT_GE(mark->geometry().left(),
                  name->geometry().left() + name->fontMetrics().horizontalAdvance(name->text()));
        EXPECT_GE(mark->geometry().center().y(), name->geometry().top());
        EXPECT_LE(mark->geometry().center().y(), name->geometry().bottom());
        EXPECT_LE(mark->geometry().right(), frame->width() - 1 - 3);
        EXPECT_EQ(tip.tooltip()->height(), pvp_height);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip.tooltip()));
        QDir().mkpath(BRIMLOOK_BUILD_DIR "/screenshots");
        EXPECT_TRUE(tip.tooltip()->grab().save(BRIMLOOK_BUILD_DIR "/screenshots/tooltip_pve.png"));
    }
}

// Prices an hour old or more say so below the name, quietly; past a day in
// the warning colour. The name's row stays where it was.
TEST_F(TooltipTest, OldPricesSayHowOldBelowTheName) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    PriceInfo info = real_item("5857a8bc2459772bad15db29");
    show(info, 600, 400);
    const std::vector<std::string> fresh_rows = rows_of(tip);
    const struct {
        double age_hours;
        const char* line;  // null: none
        const config::Rgb* colour;
    } cases[] = {
        {0.5, nullptr, nullptr},
        {0.99, nullptr, nullptr},
        {1.5, "Prices 1 h old", &config::MUTED_COLOR},
        {23.9, "Prices 23 h old", &config::MUTED_COLOR},
        {26.0, "Prices 26 h old", &config::WARNING_COLOR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age_hours);
        info.list_updated = now - c.age_hours * 3600;
        show(info, 600, 400);
        std::vector<std::string> expected = fresh_rows;
        QLabel* age = tip.frame()->findChild<QLabel*>("prices_age");
        if (!c.line) {
            EXPECT_TRUE(!age || !age->isVisible());
            EXPECT_EQ(rows_of(tip), expected);
            continue;
        }
        ASSERT_NE(age, nullptr);
        EXPECT_EQ(age->text().toStdString(), c.line);
        EXPECT_EQ(age->palette().color(QPalette::WindowText), rgb(*c.colour));
        expected.insert(expected.begin() + (expected[1].front() == '(' ? 2 : 1), c.line);
        EXPECT_EQ(rows_of(tip), expected);
    }
}

// A round, a pack of it, buckshot, an armour and an item some craft makes:
// each shows its own rows below the value rows, the classes in the colour
// of the round's verdict, and the window grows by nothing else.
TEST_F(TooltipTest, RoundsArmourBartersAndCraftsShowTheirRows) {
    const AmmoInfo m855{54, 1, 31, 37, 0.5, 922,
                        {Verdict::good, Verdict::good, Verdict::good, Verdict::some, Verdict::poor, Verdict::poor}};
    AmmoInfo pack = m855;
    pack.rounds = 50;
    pack.round = "54527a984bdc2d4e668b4567";
    pack.round_name = "M855";
    AmmoInfo buckshot = m855;
    buckshot.damage = 37;
    buckshot.projectiles = 8;
    buckshot.penetration = 3;
    const auto item = [](const char* name, auto change) {
        PriceInfo info{name, "", 0, 1000, {}};
        change(info);
        return info;
    };
    const std::string classes = "vs class|1|2|3|4|5|6";
    const struct {
        const char* shot;  // the screenshot, or none
        PriceInfo info;
        std::vector<std::string> rows;  // after the flea row
    } cases[] = {
        {"tooltip_round.png", item("5.56x45mm M855", [&](PriceInfo& i) { i.ammo = m855; }),
         {"---", "Dmg 54 · Pen 31 · Armor 37%", classes}},
        {"tooltip_ammo_pack.png", item("5.56x45mm M855 ammo pack (50 pcs)", [&](PriceInfo& i) { i.ammo = pack; }),
         {"---", "50 × M855", "Dmg 54 · Pen 31 · Armor 37%", classes}},
        {nullptr, item("12/70 7mm buckshot", [&](PriceInfo& i) { i.ammo = buckshot; }),
         {"---", "Dmg 8×37 · Pen 3 · Armor 37%", classes}},
        {"tooltip_armor.png", item("PACA Soft Armor", [](PriceInfo& i) { i.armor = ArmorInfo{2, 50, "Aramid"}; }),
         {"---", "Class 2 · 50 · Aramid"}},
        {"tooltip_crafted.png", item("Bolts", [](PriceInfo& i) {
             i.uses = ItemUses{3, 2, 0, 1, BestCraft{"Workbench", 2, "bolts", "Bolts", 2, 12400}};
         }),
         {"---", "Wanted in:|Barters 3 · Crafts 2", "Made by:|Crafts 1", "Craft:|Workbench 2 → Bolts ×2, +12,400 ₽/h"}},
        {nullptr, item("Nothing", [](PriceInfo& i) { i.uses = ItemUses{}; }), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.name);
        show(c.info, 600, 400);
        std::vector<std::string> expected{c.info.name, "---", "Flea Market:|1,000 ₽"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(rows_of(tip), expected);
        if (c.info.ammo) {
            const auto boxes = tip.frame()->findChildren<QLabel*>("class_box");
            ASSERT_EQ(boxes.size(), 6);
            for (int k = 0; k < 6; ++k) {
                const Verdict v = c.info.ammo->classes[static_cast<std::size_t>(k)];
                EXPECT_EQ(boxes[k]->palette().color(QPalette::Window),
                          rgb(v == Verdict::good   ? config::VERDICT_GOOD_COLOR
                              : v == Verdict::some ? config::VERDICT_SOME_COLOR
                                                   : config::VERDICT_POOR_COLOR))
                    << k + 1;
            }
        }
        if (c.shot) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(tip.tooltip()));
            QDir().mkpath(BRIMLOOK_BUILD_DIR "/screenshots");
            EXPECT_TRUE(tip.tooltip()->grab().save(QString(BRIMLOOK_BUILD_DIR "/screenshots/") + c.shot));
        }
    }
    // Each row the player switched off goes.
    ValueRows off;
    off.ammo = off.armor = off.uses = off.best_craft = false;
    tip.set_value_rows(off);
    for (const auto& c : cases) {
        show(c.info, 600, 400);
        EXPECT_EQ(rows_of(tip), (std::vector<std::string>{c.info.name, "---", "Flea Market:|1,000 ₽"}));
    }
}

// The value rows come below every price row, after a separator of their
// own, each only with something to show and while the player keeps it on;
// the trend sits on the flea row. Without any, the rows are those of before.
TEST_F(TooltipTest, ValueRowsBelowThePricesEachOnlyWithSomethingToShow) {
    for (const auto& c : price_row_cases::cases()) {
        tip.set_value_rows(c.shown);
        show(c.info);
        EXPECT_EQ(rows_of(tip), c.rows) << c.what;
    }

    // Without the flea row there is nothing to put a trend on.
    tip.set_sections({false, true, true});
    tip.set_value_rows(ValueRows{});
    show(valued_card());
    EXPECT_EQ(rows_of(tip).at(3), "24h Ø:|310,000 ₽");
    EXPECT_EQ(tip.frame()->findChild<QLabel*>("trend_mark"), nullptr);
}

// The colour a label's text is drawn in on the window: of its pixels, the
// one farthest from the background (the core of a stroke, not its edge).
QColor drawn_colour(const QImage& window, QWidget* frame, QLabel* label) {
    const QRect area(label->mapTo(frame->window(), QPoint(0, 0)), label->size());
    const QColor bg = rgb(config::BG_COLOR);
    QColor best = bg;
    int best_distance = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = window.pixelColor(x, y);
            const int d =
                std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue());
            if (d > best_distance) best = c, best_distance = d;
        }
    return best;
}

// Which of the colours c is nearest to.
QColor nearest(const QColor& c, const std::vector<QColor>& choices) {
    QColor best = choices.front();
    int best_distance = 1 << 30;
    for (const QColor& k : choices) {
        const int d = std::abs(c.red() - k.red()) + std::abs(c.green() - k.green()) + std::abs(c.blue() - k.blue());
        if (d < best_distance) best = k, best_distance = d;
    }
    return best;
}

// On the screen: the value rows lie below the last trader row in their
// order, under a drawn separator line; the trend mark right of the flea
// price on its line; the per-slot value drawn gold at or above the
// player's threshold, grey below a quarter of it, white between.
TEST_F(TooltipTest, ValueRowsDrawnBelowThePricesWithThePerSlotColourByThreshold) {
    show(valued_card(), 600, 400);
    QWidget* window = tip.tooltip();
    QWidget* frame = tip.frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = window->grab().toImage();
    QDir().mkpath(BRIMLOOK_BUILD_DIR "/screenshots");
    EXPECT_TRUE(image.save(BRIMLOOK_BUILD_DIR "/screenshots/tooltip_value.png"));
    const auto top_of = [&](QWidget* w) { return w->mapTo(window, QPoint(0, 0)).y(); };
    const auto bottom_of = [&](QWidget* w) { return top_of(w) + w->height(); };

    int last_trader_bottom = 0;
    for (QLabel* trader : frame->findChildren<QLabel*>("trader_value"))
        last_trader_bottom = std::max(last_trader_bottom, bottom_of(trader));
    const QList<QWidget*> separators = frame->findChildren<QWidget*>("separator");
    ASSERT_EQ(separators.size(), 3);
    QWidget* line = separators.back();
    for (QWidget* s : separators) EXPECT_LE(top_of(s), top_of(line));
    EXPECT_GE(top_of(line), last_trader_bottom);
    // Drawn the whole width of its row, in the separators' colour.
    const int y = top_of(line);
    for (const int x : {line->mapTo(window, QPoint(0, 0)).x(), window->width() / 2,
                        line->mapTo(window, QPoint(line->width() - 1, 0)).x()})
        EXPECT_EQ(image.pixelColor(x, y), rgb(config::HIGHLIGHT_COLOR)) << x;
    EXPECT_EQ(line->width(), separators.front()->width());

    // In the price rows' fonts: the first two as the flea's, the rest as the 24-hour average's.
    const struct {
        const char* name;
        int points;
    } in_order[] = {{"per_slot_label", 9}, {"best_sale_label", 9}, {"flea_net_label", 8}, {"needed_label", 8}};
    int above = y + 1;
    for (const auto& row : in_order) {
        auto* label = frame->findChild<QLabel*>(row.name);
        ASSERT_NE(label, nullptr) << row.name;
        EXPECT_GE(top_of(label), above) << row.name;
        EXPECT_EQ(label->font().pointSize(), row.points) << row.name;
        above = bottom_of(label);
    }
    EXPECT_LE(above, window->height() - 3);

    auto* flea_value = frame->findChild<QLabel*>("flea_value");
    auto* trend = frame->findChild<QLabel*>("trend_mark");
    ASSERT_NE(trend, nullptr);
    EXPECT_GE(trend->x(), flea_value->geometry().right());
    EXPECT_LE(trend->geometry().right(), frame->width() - 1 - 3);
    EXPECT_GE(trend->geometry().center().y(), flea_value->geometry().top());
    EXPECT_LE(trend->geometry().center().y(), flea_value->geometry().bottom());
    EXPECT_LT(trend->font().pointSize(), flea_value->font().pointSize());
    EXPECT_EQ(nearest(drawn_colour(image, frame, trend),
                      {rgb(config::TREND_UP_COLOR), rgb(config::TREND_DOWN_COLOR), rgb(config::TEXT_COLOR)}),
              rgb(config::TREND_UP_COLOR));

    // The card is worth 140,250 ₽ a slot.
    const QColor gold = rgb(config::HIGHLIGHT_COLOR), white = rgb(config::TEXT_COLOR), grey = rgb(config::MUTED_COLOR);
    const struct {
        long long threshold;
        QColor colour;
    } thresholds[] = {
        {140250, gold},  // at it
        {0, gold},  // anything is worth its space
        {140251, white},  // just below
        {561000, white},  // a quarter of it exactly
        {561001, grey},  // below a quarter
    };
    for (const auto& t : thresholds) {
        SCOPED_TRACE(t.threshold);
        ValueRows rows;
        rows.per_slot_threshold = t.threshold;
        tip.set_value_rows(rows);
        show(valued_card(), 600, 400);
        auto* value = tip.frame()->findChild<QLabel*>("per_slot_value");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(text_colour(tip.frame(), "per_slot_value"), t.colour);
        EXPECT_EQ(text_colour(tip.frame(), "per_slot_label"), white);
        const QImage drawn = tip.tooltip()->grab().toImage();
        EXPECT_EQ(nearest(drawn_colour(drawn, tip.frame(), value), {gold, white, grey}), t.colour);
    }
}

// The window keeps its labels from one item to the next: each item must look
// exactly as it does in a window that never showed another (texts, order,
// colours, fonts, margins, alignment), with nothing left over from before.
TEST_F(TooltipTest, EachItemLooksAsInAFreshWindow) {
    PriceInfo pve = valued_card();
    pve.mode = GameMode::pve;
    PriceInfo bare{"Bolts", "Bolts", 0, 0, {}};
    PriceInfo no_needs = valued_card();
    no_needs.needs.reset();
    no_needs.value->trend_48h = -13.3;
    const PriceInfo items[] = {pve, real_item("5c0e874186f7745dc7616606"), bare, no_needs, valued_card(), bare};
    struct Look {
        std::string name, text, colour, font;
        int margin_left, alignment;
        bool operator==(const Look&) const = default;
    };
    const auto look = [](const PriceTooltip& t) {
        std::vector<Look> out;
        for (QLabel* l : t.frame()->findChildren<QLabel*>()) {
            if (l->isHidden()) continue;
            out.push_back({l->objectName().toStdString(), l->text().toStdString(),
                           l->palette().color(QPalette::WindowText).name().toStdString(), l->font().toString().toStdString(),
                           l->contentsMargins().left(), static_cast<int>(l->alignment())});
        }
        std::sort(out.begin(), out.end(), [](const Look& a, const Look& b) { return a.name + a.text < b.name + b.text; });
        return out;
    };
    for (const PriceInfo& info : items) {
        SCOPED_TRACE(info.name);
        show(info);
        PriceTooltip fresh;
        fresh.show_price_info(info, 500, 500);
        drain();
        EXPECT_EQ(rows_of(tip), rows_of(fresh));
        EXPECT_TRUE(look(tip) == look(fresh));
        EXPECT_EQ(tip.tooltip()->size(), fresh.tooltip()->size());
        fresh.destroy();
        drain();
    }
}

TEST_F(TooltipTest, WindowIsFramelessOnTopWithoutFocusAndReused) {
    show({"A", "", 10, 10, {}});
    QWidget* window = tip.tooltip();
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);  // no task-bar entry
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NEAR(window->windowOpacity(), 0.95, 0.01);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(tip.is_visible());
    EXPECT_FALSE(tip.root()->isVisible());  // its own root stays hidden

    show({"B with a much longer name than before", "", 10, 10, {}});
    EXPECT_EQ(tip.tooltip(), window);
    EXPECT_EQ(rows_of(tip).front(), "B with a much longer name than before");
}

TEST_F(TooltipTest, PlacedOnTheRealScreen) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    show({"Item", "", 10, 10, {}}, 100, 50);
    EXPECT_EQ(tip.tooltip()->pos(), QPoint(125, 0));
    const int x = screen.width() - 10;
    show({"Item", "", 10, 10, {}}, x, 500);
    EXPECT_EQ(tip.tooltip()->geometry().right() + 1, x - 10);
    tip.update_position(700, 600);
    drain();
    EXPECT_EQ(tip.tooltip()->pos(), QPoint(725, 475));
}

// Each window is placed by its own size, not by the size of the item shown
// before it (which once put a tall window after a short one past the
// screen's bottom edge).
TEST_F(TooltipTest, PlacedByItsOwnSizeWhateverCameBefore) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const PriceInfo big{"A much longer name than the other", "Big", 100, 200, {{"Prapor", 1}, {"Skier", 2}, {"Ragman", 3}}};
    const PriceInfo small{"Small", "", 0, 0, {}};
    const int x = screen.width() - 10, y = screen.height() - 20;
    for (const auto& [first, second] : {std::pair{big, small}, std::pair{small, big}}) {
        SCOPED_TRACE(first.name + " then " + second.name);
        show(first, x, y);
        show(second, x, y);
        settle(tip.tooltip());
        const QRect placed = tip.tooltip()->geometry();
        EXPECT_EQ(placed.topLeft(),
                  PriceTooltip::place_for(x, y, placed.width(), placed.height(), {0, 0, screen.width(), screen.height()}));
    }
}

TEST_F(TooltipTest, HiddenOrUnmadeWindowIgnoresMovesAndHides) {
    tip.hide();
    tip.update_position(300, 300);
    drain();
    EXPECT_EQ(tip.tooltip(), nullptr);
    EXPECT_FALSE(tip.is_visible());

    show({"Item", "", 10, 10, {}}, 500, 500);
    const QPoint shown_at = tip.tooltip()->pos();
    tip.hide();
    tip.update_position(900, 900);
    drain();
    EXPECT_FALSE(tip.tooltip()->isVisible());
    EXPECT_FALSE(tip.is_visible());
    EXPECT_EQ(tip.tooltip()->pos(), shown_at);
}

TEST_F(TooltipTest, RequestsFromAnotherThreadArriveInOrder) {
    std::thread worker([this] {
        for (int i = 0; i < 100; ++i) {
            tip.show_price_info({"item " + std::to_string(i), "", 10, 10, {}}, 400 + i, 400);
            tip.hide();
        }
        tip.show_price_info({"last", "", 10, 10, {}}, 400, 400);
        tip.update_position(800, 700);
    });
    worker.join();
    drain();
    ASSERT_NE(tip.tooltip(), nullptr);
    EXPECT_TRUE(tip.tooltip()->isVisible());
    EXPECT_EQ(rows_of(tip).front(), "last");
    EXPECT_EQ(tip.tooltip()->pos(), QPoint(825, 575));
}

TEST(TooltipLifetime, DestroyEndsWindowAndOwnRootAndItsEventLoop) {
    PriceTooltip tip;
    tip.show_price_info({"Item", "", 1, 1, {}}, 300, 300);
    drain();
    QPointer<QWidget> window = tip.tooltip();
    QPointer<QWidget> root = tip.root();
    // destroy() from another thread while the root's loop runs ends that loop.
    std::thread worker([&tip] { tip.destroy(); });
    tip.run_event_loop();
    worker.join();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(root.isNull());
    tip.show_price_info({"Item", "", 1, 1, {}}, 300, 300);  // after destroy: nothing
    drain();
    EXPECT_EQ(tip.tooltip(), nullptr);
}

TEST(TooltipLifetime, DestroyLeavesAGivenMaster) {
    QWidget master;
    PriceTooltip tip(&master);
    tip.show_price_info({"Item", "", 1, 1, {}}, 300, 300);
    drain();
    // Not a child of the control window: minimizing that must not take it along.
    EXPECT_EQ(tip.tooltip()->parentWidget(), nullptr);
    EXPECT_TRUE(tip.tooltip()->isWindow());
    tip.destroy();
    drain();
    EXPECT_EQ(tip.tooltip(), nullptr);
    EXPECT_EQ(tip.root(), &master);
}

TEST(TooltipLifetime, ClosingTheMasterEndsTheTooltip) {
    auto* master = new QWidget;
    PriceTooltip tip(master);
    tip.show_price_info({"Item", "", 1, 1, {}}, 300, 300);
    drain();
    QPointer<QWidget> window = tip.tooltip();
    ASSERT_TRUE(window);
    QTimer::singleShot(0, [master] { delete master; });
    tip.run_event_loop();  // ends with the master
    EXPECT_TRUE(window.isNull());
    tip.show_price_info({"Item", "", 1, 1, {}}, 300, 300);
    drain();
    EXPECT_EQ(tip.tooltip(), nullptr);
}

}  // namespace

int main(int argc, char** argv) { return run_qt_tests(argc, argv); }

// Names in the player's language, in Cyrillic and in Chinese or Japanese
// characters, are drawn whole: the window grows to them, and real glyphs
// come (two names of as many characters draw differently, where missing
// glyphs would all be the same box).
TEST_F(TooltipTest, NamesInOtherScriptsAreDrawnWhole) {
    const auto name_image = [this](const char* name) {
        show({name, "", 0, 0, {}});
        auto* label = tip.frame()->findChild<QLabel*>("name");
        EXPECT_EQ(label->text().toStdString(), name);
        EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        return label->grab().toImage();
    };
    const std::pair<const char*, const char*> pairs[] = {
        {"Шприц с морфием", "Бинт стерильный"},
        {"太平洋秋刀鱼罐头", "巴拉克拉瓦头套罐"},
        {"ドル紙幣", "円紙幣札"},
    };
    for (const auto& [a, b] : pairs) {
        const QImage first = name_image(a), second = name_image(b);
        EXPECT_NE(first, second) << a << " / " << b;
    }
}

namespace {

constexpr std::int64_t kWeekEnd = 1786017600000;  // noon (UTC) on 6 August 2026
constexpr std::int64_t kHour = 3600LL * 1000;

// A week of prices rising from 4.0 M to 4.5 M, one point an hour, the
// lowest listing 0.2 M below.
PriceHistory rising_week(const std::string& id, GameMode mode = GameMode::regular) {
    PriceHistory h{id, mode, {}};
    for (int i = 0; i <= 7 * 24; ++i) {
        const double price = 4.0e6 + 0.5e6 * i / (7 * 24);
        h.points.push_back({kWeekEnd - (7 * 24 - i) * kHour, price, price - 0.2e6});
    }
    return h;
}

PriceInfo gamma_with_id() {
    PriceInfo gamma = real_item("5857a8bc2459772bad15db29");
    gamma.item_id = "5857a8bc2459772bad15db29";
    return gamma;
}

// The topmost pixel of the price line (near white) in the window's column x
// between rows top and bottom; -1 when none.
int line_top(const QImage& image, int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200) return y;
    }
    return -1;
}

}  // namespace

// The chart arrives after the window is up: appended below the prices, as
// wide as the rows, the prices' picture unchanged above it, the window
// neither moved nor widened; a rising price rises left to right over the
// shaded lowest listing. Then the pointer's small moves place the window as
// without the chart, also where it was flipped above the pointer.
TEST_F(TooltipTest, ChartArrivesBelowThePricesWithoutMovingOrWideningTheWindow) {
    const PriceInfo gamma = gamma_with_id();
    show(gamma, 600, 400);
    QWidget* window = tip.tooltip();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect before = window->geometry();
    const std::vector<std::string> rows = rows_of(tip);
    const QImage first = window->grab().toImage();
    QDir().mkpath(BRIMLOOK_BUILD_DIR "/screenshots");
    EXPECT_TRUE(first.save(BRIMLOOK_BUILD_DIR "/screenshots/tooltip_chart_before.png"));

    tip.show_price_history(rising_week(gamma.item_id));
    drain();
    settle(window);
    PriceChart* chart = tip.chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(window->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(window->width(), before.width());
    EXPECT_EQ(window->height(), before.height() + chart->height());
    EXPECT_EQ(chart->geometry(), QRect(3, before.height() - 3, before.width() - 6, chart->height()));
    EXPECT_EQ(chart->caption(), "7 days to 6 Aug");  // a week long past
    EXPECT_EQ(rows_of(tip), rows);

    const QImage after = window->grab().toImage();
    EXPECT_TRUE(after.save(BRIMLOOK_BUILD_DIR "/screenshots/tooltip_chart.png"));
    const QRect prices(0, 0, before.width(), before.height() - 3);
    EXPECT_EQ(after.copy(prices), first.copy(prices));
    EXPECT_EQ(after.pixelColor(0, after.height() / 2), rgb(config::HIGHLIGHT_COLOR));  // the ring goes round it
    const QRect plot = chart->geometry().adjusted(PriceChart::kSide, chart->height() - PriceChart::kPlotHeight -
                                                                          PriceChart::kBelow,
                                                  -PriceChart::kSide, -PriceChart::kBelow);
    const int left = line_top(after, plot.left() + 3, plot.top(), plot.bottom());
    const int right = line_top(after, plot.right() - 3, plot.top(), plot.bottom());
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_LT(right, plot.top() + 4);  // the highest price at the top
    EXPECT_GT(left, plot.top() + plot.height() / 3);
    // Below the line the lowest listing is shaded, in the flea's colour on
    // the background; above it the background.
    const QColor shade = after.pixelColor(plot.center().x(), plot.bottom() - 1);
    const QColor bg = rgb(config::BG_COLOR), flea = rgb(config::FLEA_COLOR);
    EXPECT_GT(shade.red(), bg.red() + 30);
    EXPECT_GT(shade.blue(), bg.blue() + 30);
    EXPECT_LT(shade.green(), shade.red());
    (void)flea;
    EXPECT_EQ(after.pixelColor(plot.left() + 3, plot.top() + 1), bg);

    tip.update_position(603, 404);
    drain();
    EXPECT_EQ(window->pos(), before.topLeft() + QPoint(3, 4));

    // At the screen's bottom edge the window is above the pointer; the chart
    // hangs below it and the window stays where it was put.
    const int bottom = QGuiApplication::primaryScreen()->geometry().height() - 20;
    show(gamma, 600, bottom);
    settle(window);
    const QPoint flipped = window->pos();
    EXPECT_EQ(flipped.y() + window->height(), bottom - 10);
    tip.show_price_history(rising_week(gamma.item_id));
    tip.update_position(600, bottom);
    drain();
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(window->pos(), flipped);
}

// A chart is drawn only for the item the window still shows, in its
// economy, with two prices or more, while the player keeps it on; the next
// item's window is as without a chart.
TEST_F(TooltipTest, ChartOnlyForTheItemShownWithTwoPricesWhileSwitchedOn) {
    const PriceInfo gamma = gamma_with_id();
    PriceHistory one_price = rising_week(gamma.item_id);
    one_price.points.resize(3);
    one_price.points[1].price.reset();
    one_price.points[2].price = 0;  // no listings: no price
    ValueRows off;
    off.chart = false;
    const struct {
        const char* what;
        PriceHistory history;
        ValueRows rows;
        bool hidden_first;
    } cases[] = {
        {"another item", rising_week("5c0e874186f7745dc7616606"), {}, false},
        {"the item in another economy", rising_week(gamma.item_id, GameMode::pve), {}, false},
        {"one point with a price above 0", one_price, {}, false},
        {"no points (no file)", PriceHistory{gamma.item_id, GameMode::regular, {}}, {}, false},
        {"switched off", rising_week(gamma.item_id), off, false},
        {"the window hidden before it came", rising_week(gamma.item_id), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tip.set_value_rows(c.rows);
        show(gamma);
        settle(tip.tooltip());
        const QSize size = tip.tooltip()->size();
        if (c.hidden_first) tip.hide();
        tip.show_price_history(c.history);
        drain();
        settle(tip.tooltip());
        EXPECT_TRUE(!tip.chart() || tip.chart()->isHidden());
        EXPECT_EQ(tip.tooltip()->size(), size);
    }

    tip.set_value_rows({});
    show(gamma);
    tip.show_price_history(rising_week(gamma.item_id));
    drain();
    ASSERT_TRUE(tip.chart() && tip.chart()->isVisible());
    PriceInfo bolts{"Bolts", "Bolts", 0, 15000, {{"Mechanic", 9000}}};
    bolts.item_id = "57347c5b245977448d35f6e1";
    show(bolts);
    tip.show_price_history(rising_week(gamma.item_id));  // late, for the item before
    drain();
    EXPECT_TRUE(tip.chart()->isHidden());
    PriceTooltip fresh;
    fresh.show_price_info(bolts, 500, 500);
    drain();
    settle(tip.tooltip());
    settle(fresh.tooltip());
    EXPECT_EQ(tip.tooltip()->size(), fresh.tooltip()->size());
    EXPECT_EQ(rows_of(tip), rows_of(fresh));
    fresh.destroy();
    drain();
}
