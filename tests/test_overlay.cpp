// The price tooltip on a real X server: rows, placement, window attributes
// and requests queued from other threads.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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

#include "base/config.h"
#include "qt_test_main.h"
#include "ui/overlay.h"

namespace {

void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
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
    rapidjson::Document doc;
    doc.Parse(ss.str());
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
        EXPECT_EQ(PriceTooltip::place_for(c.x, c.y, c.w, c.h, c.sw, c.sh), c.expected) << c.what;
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
    const PriceInfo five{"Five",
                         "5",
                         100,
                         200,
                         {{"Prapor", 5}, {"Therapist", 400}, {"Skier", 3}, {"Peacekeeper", 900}, {"Ragman", 1000}}};
    const struct {
        const char* what;
        PriceInfo info;
        std::vector<std::string> rows;
    } cases[] = {
        {"zeros and no traders: name, short name, one separator",
         {"Salewa first aid kit", "Salewa", 0, 0, {}},
         {"Salewa first aid kit", "(Salewa)", "---"}},
        {"null prices count as 0",
         {"Salewa first aid kit", "Salewa", std::nullopt, std::nullopt, {}},
         {"Salewa first aid kit", "(Salewa)", "---"}},
        {"short name equal to the name is left out", {"Scav Vest", "Scav Vest", 0, 0, {}}, {"Scav Vest", "---"}},
        {"no name at all", {"", "", 0, 0, {}}, {"Unknown Item", "---"}},
        {"five traders: the first three in list order",
         five,
         {"Five", "(5)", "---", "Flea Market:|200 ₽", "24h Ø:|100 ₽", "---", "Trader Verkauf:", "Prapor|5 ₽",
          "Therapist|400 ₽", "Skier|3 ₽"}},
        {"a null trader price shows as 0",
         {"Dollars", "USD", 229, 236, {{"Prapor", std::nullopt}}},
         {"Dollars", "(USD)", "---", "Flea Market:|236 ₽", "24h Ø:|229 ₽", "---",
          "Trader Verkauf:", "Prapor|0 ₽"}},
    };
    for (const auto& c : cases) {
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
        gamma.pve = pve;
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
