// The reader on screens drawn as the game draws them, one row per edge case:
// the real recognizer with real Tesseract through the image-file screen, and
// the real price store's name check and search. Each row states what a
// player needs: the item's own price, or no price at all; never another
// item's price.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "console_lines.h"
#include "game_screens.h"
#include "read_steps.h"
#include "screen_reader.h"

namespace {

using game_screens::Case;
using game_screens::k1080;
using game_screens::k1440;
using game_screens::k2160;
using game_screens::Where;
using gamescreen::Placement;

enum class Outcome { Right, WrongItem, Nothing };

const char* to_string(Outcome o) {
    switch (o) {
        case Outcome::Right: return "right";
        case Outcome::WrongItem: return "wrong item";
        case Outcome::Nothing: return "nothing";
    }
    return "?";
}

struct Row {
    Case screen;
    Outcome want;
};

constexpr auto A = Placement::Anchored;
constexpr auto C = Placement::Centred;
constexpr auto Right = Outcome::Right;
constexpr auto Nothing = Outcome::Nothing;
constexpr int kNoWrap = gamescreen::kWrapWidth;
const char* const kLongName = "Leupold Mark 4 HAMR 4x24 DeltaPoint hybrid assault scope";
const char* const kWideName = "Zulu Nylon Gear M4 Reduced Signature Chest Rig (Ranger Green)";
// Wrapped so that its first line is another item's whole name.
const char* const kVariantName = "AR-15 5.56x45 Magpul PMAG 30 GEN M3 STANAG 30-round magazine (FDE)";
int wrap_after(const char* first_line) {
    game_screens::items();  // the toolkit first
    return gamescreen::text_width(gamescreen::game_font(15), QString::fromUtf8(first_line));
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // Each resolution, both placements, a name of common length.
        {{"1080p anchored", k1080, "Salewa first aid kit", A}, Right},
        {{"1080p centred", k1080, "Salewa first aid kit", C}, Right},
        {{"1440p anchored", k1440, "Salewa first aid kit", A}, Right},
        {{"1440p centred", k1440, "Salewa first aid kit", C}, Right},
        {{"2160p anchored", k2160, "Salewa first aid kit", A}, Right},
        {{"2160p centred", k2160, "Salewa first aid kit", C}, Right},
        {{"1080p anchored, long name", k1080, "M700 Magpul Pro 700 chassis", A}, Right},
        // Against each edge of the first capture, wholly inside it.
        {{"capture left edge", k1080, "Salewa first aid kit", C, Where::CaptureLeft}, Right},
        {{"capture right edge", k1080, "Salewa first aid kit", C, Where::CaptureRight}, Right},
        {{"capture top edge", k1080, "Salewa first aid kit", C, Where::CaptureTop}, Right},
        {{"capture bottom edge", k1080, "Salewa first aid kit", C, Where::CaptureBottom}, Right},
        {{"capture left edge 2160p", k2160, "Salewa first aid kit", C, Where::CaptureLeft}, Right},
        // Moved left by the screen's edge, partly out of every capture.
        {{"screen's right edge", k1080, kWideName, A, Where::ScreenRight}, Right},
        {{"screen's right edge 1440p", k1440, kWideName, A, Where::ScreenRight}, Right},
        // A box under 100 px wide (about 1 item in 8 at 1080p).
        {{"narrow box centred", k1080, "Pliers", C}, Right},
        {{"narrow box anchored", k1080, "Toothpaste", A}, Right},
        {{"narrow box 2160p", k2160, "Pliers", A}, Right},
        // Short-name labels of the next row just below the box.
        {{"labels below the box", k1080, "Salewa first aid kit", C, Where::LabelsBelow}, Right},
        // Slashed zeros, read as 9s; "Dorm room 114 key" and "118" are one slip from "119".
        {{"slashed zero", k1080, "GSSh-01 active headset", C}, Right},
        {{"slashed zero, near other names", k1080, "Dorm room 110 key", A}, Right},
        // A long name wrapped onto two lines.
        {{"two-line name 1080p", k1080, kLongName, C, Where::Placed, 200}, Right},
        {{"two-line name 2160p", k2160, kLongName, C, Where::Placed, 200}, Right},
        {{"two-line name, first line a name", k1080, kVariantName, C, Where::Placed,
          wrap_after("AR-15 5.56x45 Magpul PMAG 30 GEN M3 STANAG 30-round magazine")},
         Right},
        // A dark two-cell item in the capture, larger than the box.
        {{"dark item, centred box", k1080, "Salewa first aid kit", C, Where::Placed, kNoWrap, true}, Right},
        {{"dark item, anchored box", k1080, "Salewa first aid kit", A, Where::Placed, kNoWrap, true}, Right},
        // A rest where the game shows no tooltip.
        {{"no tooltip 1080p", k1080, "", A, Where::Nowhere}, Nothing},
        {{"no tooltip 1440p", k1440, "", A, Where::Nowhere}, Nothing},
        {{"no tooltip 2160p", k2160, "", A, Where::Nowhere}, Nothing},
        {{"no tooltip, dark item", k1080, "", A, Where::Nowhere, kNoWrap, true}, Nothing},
    };
    return table;
}

// BRIMLOOK_SAVE_SCREENS=DIR keeps each case's first capture as a PNG file, to look at.
void save(const std::string& dir, const Case& c, const game_screens::Screen& shown) {
    const QRect r = game_screens::first_capture(shown.pointer, c.screen) & QRect(QPoint(0, 0), c.screen);
    std::string file = c.label;
    for (char& ch : file)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    cv::imwrite(dir + "/" + file + ".png", shown.image(cv::Rect(r.x(), r.y(), r.width(), r.height())));
}

class ReaderOnGameScreens : public ReaderOnScreens {};

TEST_F(ReaderOnGameScreens, EveryEdgeCaseGivesTheItemsPriceOrNone) {
    ASSERT_TRUE(gamescreen::game_font_installed()) << "font package missing: scripts/setup installs it";
    std::string table = "case                            want        got         step                 reading\n";
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.screen.label);
        const auto shown = game_screens::make(row.screen);
        if (shown.tooltip) {
            ASSERT_EQ(shown.tooltip->lines.size(), row.screen.wrap_width < gamescreen::kWrapWidth ? 2u : 1u);
        }
        if (const char* dir = std::getenv("BRIMLOOK_SAVE_SCREENS")) save(dir, row.screen, shown);
        const Read r = read(shown);
        const std::optional<std::string>& read = r.text;
        const std::string& log = r.log;
        Outcome got = Outcome::Nothing;
        if (r.name) got = row.screen.name == *r.name ? Outcome::Right : Outcome::WrongItem;
        char line[320];
        std::snprintf(line, sizeof line, "%-31s %-11s %-11s %-20s %s\n", row.screen.label.c_str(), to_string(row.want),
                      to_string(got), step_text(recognizer_->last_step()).c_str(),
                      read ? ("'" + *read + "'").c_str() : "-");
        table += line;
        EXPECT_EQ(to_string(got), std::string(to_string(row.want))) << log;
    }
    std::printf("%s", table.c_str());
}

}  // namespace

namespace {

// The framed box's line gives the inside of the frame the game drew, on the
// screen; the closing line the step. At 1080p a box beside the pointer is
// too far from the capture's middle for the dark-box finder.
TEST_F(ReaderOnGameScreens, TheFramedBoxIsWhereTheGameDrewIt) {
    const struct {
        Case screen;
        FoundBy step;
    } cases[] = {
        {{"common name", k1080, "Salewa first aid kit", A}, {.step = ReadStep::FramedBox}},
        {{"narrow box", k1080, "Toothpaste", A}, {.step = ReadStep::ShortName}},
        {{"2 px frame", k2160, "Salewa first aid kit", C, Where::CaptureLeft}, {.step = ReadStep::FramedBox}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.label);
        const auto shown = game_screens::make(c.screen);
        ASSERT_TRUE(shown.tooltip);
        screen_->set_image(shown.image);
        capture_console();
        recognizer_->detect_screen_resolution();
        const auto read = recognizer_->recognize_item_at_position(shown.pointer.x(), shown.pointer.y());
        const auto lines = lines_of(captured_console());
        ASSERT_TRUE(read) << testing::PrintToString(lines);
        const int line = c.screen.screen == k2160 ? 2 : 1;
        const QRect inside = shown.tooltip->rect.adjusted(line, line, -line, -line);
        const std::string found = "[DEBUG] Framed tooltip box found: " + std::to_string(inside.width()) + "x" +
                                  std::to_string(inside.height()) + "px at (" + std::to_string(inside.x()) + "," +
                                  std::to_string(inside.y()) + ")";
        EXPECT_NE(std::find(lines.begin(), lines.end(), found), lines.end()) << testing::PrintToString(lines);
        EXPECT_EQ(lines.back(), "[DEBUG] Valid item recognized: '" + *read + "' (" + step_in_lines(c.step) + ")");
        EXPECT_EQ(recognizer_->last_step(), c.step);
    }
}

}  // namespace

namespace {

gamescreen::Look gamma(double g) { return {g, 0}; }
gamescreen::Look shift(int b) { return {1.0, b}; }

Case looked(const char* label, const char* name, gamescreen::Look look, const char* language = "",
            QSize screen = k1080) {
    Case c{label, screen, name, A};
    c.look = look;
    c.language = language;
    return c;
}

// Under the player's brightness settings and in the game's other languages,
// with the English price list of today: the item's own price or none, never
// another item's. Mild settings already read right.
TEST_F(ReaderOnGameScreens, UnderEveryLookAndLanguageNeverAnotherItemsPrice) {
    const struct {
        Case screen;
        bool must_read;  // else nothing will do too
    } rows[] = {
        {looked("brightness -12", "Salewa first aid kit", shift(-12)), true},
        {looked("brightness +12", "Salewa first aid kit", shift(12)), true},
        {looked("brightness +12 1440p", "Salewa first aid kit", shift(12), "", k1440), true},
        {looked("gamma 0.6", "Salewa first aid kit", gamma(0.6)), false},
        {looked("gamma 1.6", "Salewa first aid kit", gamma(1.6)), false},
        {looked("brightness -25", "Salewa first aid kit", shift(-25)), false},
        {looked("brightness +25", "Dorm room 110 key", shift(25)), false},
        // Latin pieces of a name in another script: a round is not its pack.
        {looked("ru round", "5.56x45mm M855", {}, "ru"), false},
        {looked("ru round 1440p", "7.62x25mm TT LRN", {}, "ru", k1440), false},
        {looked("ru Latin inside", "M700 Magpul Pro 700 chassis", {}, "ru"), false},
        {looked("ru gamma 1.6", "Salewa first aid kit", gamma(1.6), "ru"), false},
        {looked("ch", "Salewa first aid kit", {}, "ch"), false},
        {looked("ch Latin first", "MP-133 12ga 6-shell magazine", {}, "ch"), false},
        {looked("ch Latin first, long", "M700 Magpul Pro 700 chassis", {}, "ch", k1440), false},
        {looked("ch brightness -25", "Salewa first aid kit", shift(-25), "ch"), false},
        {looked("jp", "Salewa first aid kit", {}, "jp"), false},
        {looked("kr", "Portable defibrillator", {}, "kr"), false},
    };
    std::string table = "case                            got         step                 reading\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen.label);
        const auto shown = game_screens::make(row.screen);
        ASSERT_TRUE(shown.tooltip);
        screen_->set_image(shown.image);
        capture_console();
        recognizer_->detect_screen_resolution();
        const auto read = recognizer_->recognize_item_at_position(shown.pointer.x(), shown.pointer.y());
        const std::string log = captured_console();
        Outcome got = Outcome::Nothing;
        if (read) {
            const ItemRecord found = store_->search_item(*read);
            if (found && !found->id.empty() && found->name)
                got = shown.tooltip->item_id.toStdString() == found->id || row.screen.name == *found->name
                          ? Outcome::Right
                          : Outcome::WrongItem;
        }
        char line[320];
        std::snprintf(line, sizeof line, "%-31s %-11s %-20s %s\n", row.screen.label.c_str(), to_string(got),
                      step_text(recognizer_->last_step()).c_str(), read ? ("'" + *read + "'").c_str() : "-");
        table += line;
        EXPECT_NE(got, Outcome::WrongItem) << log;
        if (row.must_read) {
            EXPECT_EQ(got, Outcome::Right) << log;
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace

namespace {

// Two monitors, the game on either, read as on one: the item's price, found
// on the pointer's monitor alone, whatever the other one shows (here the
// stash without a tooltip, dark up to the shared edge).
TEST_F(ReaderOnGameScreens, TwoMonitorDesktopsReadLikeOne) {
    const DesktopRect primary{0, 0, 1920, 1080};
    const struct {
        const char* label;
        DesktopRect second;
        std::size_t game_on;  // 0: the primary
        Case screen;
    } rows[] = {
        {"right, larger, game there", {1920, 0, 2560, 1440}, 1, {"", {}, "Salewa first aid kit", A}},
        {"right, larger, game on the primary by the edge",
         {1920, 0, 2560, 1440},
         0,
         {"", {}, kWideName, A, Where::ScreenRight}},
        {"left at negative x, game there", {-2560, 0, 2560, 1440}, 1, {"", {}, "Salewa first aid kit", A}},
        {"left at negative x, game there by the primary",
         {-2560, 0, 2560, 1440},
         1,
         {"", {}, kWideName, A, Where::ScreenRight}},
        {"left at negative x, game on the primary", {-2560, 0, 2560, 1440}, 0, {"", {}, "Toothpaste", A}},
        {"below, smaller, game there", {0, 1080, 1280, 1024}, 1, {"", {}, "Salewa first aid kit", C}},
        {"right, 21:9, game there", {1920, -180, 3440, 1440}, 1, {"", {}, "Dorm room 110 key", A}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto shown = game_screens::on_desktop(row.screen, {primary, row.second}, row.game_on);
        const Read r = read(shown);
        EXPECT_EQ(r.name.value_or("-"), row.screen.name) << r.log;
        EXPECT_EQ(recognizer_->monitor_in_use().index, row.game_on);
    }
}

}  // namespace
