// The reader on game screens the player made lighter or darker (gamma 0.6 to
// 1.6, brightness -25 to +25 on the whole screen): the real recognizer with
// real Tesseract and the real store's check. Each row gives the item's own
// price or none; never another item's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "game_screens.h"
#include "platform/image/image_screen.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"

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

class ReaderOnBrightScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game_screens::items();
        store_ = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "/nonexistent/brimlook-price.json").release();
        store_->apply_api_answer(read_file(std::string(BRIMLOOK_TEST_DATA) + "/api-answer.json"));
        screen_ = new platform::ImageScreen(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(20, 20, 20)));
        testing::internal::CaptureStdout();
        recognizer_ = new ItemRecognizerV5(*screen_, [](const std::string& t) { return store_->names_item(t); });
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite() {
        delete recognizer_;
        delete screen_;
        delete store_;
    }

    struct Read {
        std::optional<std::string> name;  // the store's item for the reading
        std::string step, log;
        double ms = 0;
    };
    static Read read(const Case& c) {
        const auto shown = game_screens::make(c);
        screen_->set_image(shown.image);
        testing::internal::CaptureStdout();
        recognizer_->detect_screen_resolution();
        const auto start = std::chrono::steady_clock::now();
        const auto text = recognizer_->recognize_item_at_position(shown.pointer.x(), shown.pointer.y());
        Read r;
        r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.log = testing::internal::GetCapturedStdout();
        r.step = recognizer_->last_step();
        if (text) {
            const ItemRecord found = store_->search_item(*text);
            if (found && found->IsObject() && found->HasMember("name") && (*found)["name"].IsString())
                r.name = (*found)["name"].GetString();
        }
        return r;
    }

    static LocalPriceDB* store_;
    static platform::ImageScreen* screen_;
    static ItemRecognizerV5* recognizer_;
};
LocalPriceDB* ReaderOnBrightScreens::store_ = nullptr;
platform::ImageScreen* ReaderOnBrightScreens::screen_ = nullptr;
ItemRecognizerV5* ReaderOnBrightScreens::recognizer_ = nullptr;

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
            const Read r = read(c);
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
                          r.name == c.name || (!shown && !r.name) ? "right" : "WRONG", r.ms, r.step.c_str());
            table += line;
        }
    }
    std::printf("%s%d of %d names read\n", table.c_str(), right, wanted);
}

}  // namespace
