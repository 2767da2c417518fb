// The reader on game screens the player made lighter or darker (gamma 0.6 to
// 1.6, brightness -25 to +25 on the whole screen): the real recognizer with
// real Tesseract and the real store's check. Each row gives the item's own
// price or none; never another item's.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_screens.h"
#include "screen_reader.h"

namespace {

using game_screens::Case;
using game_screens::k1080;
using game_screens::k1440;
using game_screens::k2160;
using game_screens::Where;
using gamescreen::Look;
using gamescreen::Placement;

constexpr auto A = Placement::Anchored;
constexpr auto C = Placement::Centred;

class ReaderOnBrightScreens : public ReaderOnScreens {};

std::string look_name(const Look& look) {
    char text[48];
    std::snprintf(text, sizeof text, "gamma %.1f, brightness %+d", look.gamma, look.brightness);
    return text;
}

// Every far end of the players' settings, on the screens where each step of
// the reader finds the name on a screen as the game draws it.
TEST_F(ReaderOnBrightScreens, EachLookGivesTheItemsPriceOrNone) {
    ASSERT_TRUE(gamescreen::game_font_installed()) << "font package missing: scripts/setup installs it";
    const Look looks[] = {{0.6, 0}, {1.6, 0}, {1.0, -25}, {1.0, 25}, {0.6, -25}, {1.6, 25}};
    const Case screens[] = {
        {"1080p anchored", k1080, "Salewa first aid kit", A},
        {"1080p centred", k1080, "M700 Magpul Pro 700 chassis", C},
        {"1440p anchored", k1440, "Salewa first aid kit", A},
        {"2160p centred", k2160, "GSSh-01 active headset", C},
        {"narrow box", k1080, "Pliers", C},
        {"labels below the box", k1080, "Salewa first aid kit", C, Where::LabelsBelow},
        {"two-line name", k1080, "Leupold Mark 4 HAMR 4x24 DeltaPoint hybrid assault scope", C, Where::Placed, 200},
        {"dark item beside", k1080, "Salewa first aid kit", A, Where::Placed, gamescreen::kWrapWidth, true},
        {"no tooltip", k1080, "", A, Where::Nowhere},
        {"no tooltip, dark item", k1080, "", A, Where::Nowhere, gamescreen::kWrapWidth, true},
    };
    std::string table;
    int right = 0, wanted = 0;
    for (const Look& look : looks) {
        for (Case c : screens) {
            c.look = look;
            const std::string label = look_name(look) + ", " + c.label;
            SCOPED_TRACE(label);
            const Read r = read(game_screens::make(c));
            const bool shown = c.where != Where::Nowhere;
            if (shown) {
                ++wanted;
                right += r.name == c.name;
                EXPECT_EQ(r.name.value_or("-"), c.name) << r.log;
            }
            // Never another item's price, shown or not.
            EXPECT_TRUE(!r.name || r.name == c.name) << "wrong item '" << *r.name << "'\n" << r.log;
            char line[200];
            std::snprintf(line, sizeof line, "%-52s %-6s %6.1f ms  %s\n", label.c_str(),
                          r.name == c.name || (!shown && !r.name) ? "right" : "WRONG", r.ms, step_text(r.step).c_str());
            table += line;
        }
    }
    std::printf("%s%d of %d names read\n", table.c_str(), right, wanted);
}

}  // namespace
