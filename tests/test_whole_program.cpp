// The real brimlook on a private X server, driven through XTest over the
// practice stash as a player would drive it over the game. The server is
// 1920x1080; BRIMLOOK_SCREEN=2560x1440 (or 3840x2160) runs it at that size.
// With BRIMLOOK_WINDOWS_BUILD set, the Windows programs run under Wine in the
// virtual desktop on $DISPLAY instead (scripts/windows/test).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <tesseract/baseapi.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/text_normalize.h"
#include "eventually.h"
#include "files.h"
#include "game_screens.h"
#include "loopback_server.h"
#include "price_history_files.h"
#include "prices/history_file.h"
#include "process.h"
#include "programs.h"
#include "scene.h"
#include <QWidget>  // before the tooltip's header, which holds pointers to widgets

#include "ui/overlay.h"
#include "xdriver.h"
#include "xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kBin = BRIMLOOK_BUILD_DIR;

// Every HTTP request of the program goes to a closed loopback port: the
// tests never reach beyond this machine.
const e2e::Process::Env kNoNetwork = {{"https_proxy", "http://127.0.0.1:9"},
                                      {"http_proxy", "http://127.0.0.1:9"},
                                      {"HTTPS_PROXY", "http://127.0.0.1:9"},
                                      {"no_proxy", ""}};

// Reads a window's text as a person would see it.
std::string read_window_text(e2e::XDriver& x, const e2e::WindowInfo& w) {
    const cv::Mat screen = x.screenshot();
    cv::Mat grey, big;
    cv::cvtColor(screen(cv::Rect(w.x, w.y, w.width, w.height)), grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, big, {}, 2.0, 2.0, cv::INTER_CUBIC);
    tesseract::TessBaseAPI ocr;
    if (ocr.Init(nullptr, "eng") != 0) return {};
    ocr.SetPageSegMode(tesseract::PSM_AUTO);
    ocr.SetImage(big.data, big.cols, big.rows, 1, static_cast<int>(big.step));
    ocr.SetSourceResolution(192);
    std::unique_ptr<char[]> text(ocr.GetUTF8Text());
    return text ? std::string(text.get()) : std::string();
}

QSize screen_size() {
    int w = 1920, h = 1080;
    const char* env = std::getenv(e2e::under_wine() ? "BRIMLOOK_TEST_DESKTOP" : "BRIMLOOK_SCREEN");
    if (env) {
        if (std::sscanf(env, "%dx%d", &w, &h) != 2 || w < 1024 || h < 768) {
            ADD_FAILURE() << "BRIMLOOK_SCREEN=" << env << " is not WxH";
            w = 1920, h = 1080;
        }
    }
    return {w, h};
}

bool is_tooltip(const e2e::WindowInfo& w) {
    return w.title != "Brimlook v1.0" && w.title != "Brimlook practice stash" && w.width > 50 && w.width < 700;
}

class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        gamescreen::ensure_gui_app();
        screen_ = screen_size();
        if (!e2e::under_wine()) {
            xvfb_ = std::make_unique<XvfbServer>(screen_.width(), screen_.height());
            xvfb_->export_display();
        }
        x_ = std::make_unique<e2e::XDriver>(xvfb_ ? xvfb_->display() : "");
        // The stash places its tooltips as the game does: beside the pointer.
        stash_ =
            std::make_unique<e2e::Process>(e2e::program(kBin, "brimlook-practice", {"--layout", "--first", "200"}));
        ASSERT_TRUE(stash_->wait_for_line("layout done", 30));
        cells_ = e2e::parse_layout(stash_->out_lines());
    }

    // The screen once two screenshots 100 ms apart agree (or after 5 s).
    cv::Mat still_screen() {
        cv::Mat shot = x_->screenshot();
        eventually([&] {
            std::this_thread::sleep_for(100ms);
            cv::Mat now = x_->screenshot();
            const bool still = cv::norm(now, shot, cv::NORM_INF) == 0;
            shot = now;
            return still;
        }, 5.0);
        return shot;
    }

    // extra: more environment, over the test's own.
    void start_brimlook(const e2e::Process::Env& extra = {}) {
        cv::Mat before;
        // The stash is drawn a little after its layout is told: wait till it stands still.
        if (e2e::under_wine()) before = still_screen();
        // The player's own settings file stays out of the test's way.
        e2e::Process::Env env = kNoNetwork;
        env.emplace_back("XDG_CONFIG_HOME", config_home().string());
        env.insert(env.end(), extra.begin(), extra.end());
        brimlook_ = std::make_unique<e2e::Process>(e2e::program(kBin, "brimlook"), dir_.path(), env);
        ASSERT_TRUE(brimlook_->wait_for_line("[INFO] Hotkeys active", 90)) << dump();
        if (!e2e::under_wine()) {
            // Mapped a moment after the start's lines; the tests keep clear of it.
            ASSERT_TRUE(eventually([&] { return control_window().has_value(); }, 10.0)) << dump();
        } else {
            // Wine puts the control window in the middle of the screen; what the
            // start changed on the screen is where it is.
            cv::Mat after;
            ASSERT_TRUE(eventually([&] { return cv::norm(after = still_screen(), before, cv::NORM_INF) != 0; }, 10.0));
            cv::Mat diff, changed;
            cv::absdiff(before, after, diff);
            cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
            control_area_ = cv::boundingRect(changed > 0);
        }
    }

    // Wine's windows are not X windows: there the tooltip is found on a
    // screenshot, and has no title.
    std::optional<e2e::WindowInfo> price_tooltip() {
        if (!e2e::under_wine())
            return x_->find_window([](const e2e::WindowInfo& w) { return w.viewable && is_tooltip(w); });
        const auto ring = e2e::find_price_tooltip(x_->screenshot());
        if (!ring) return std::nullopt;
        e2e::WindowInfo w;
        w.x = ring->x, w.y = ring->y, w.width = ring->width, w.height = ring->height, w.viewable = true;
        return w;
    }

    // The control window's text, read off the screen (not under Wine, where
    // it is no X window to find).
    std::optional<std::string> control_text() {
        if (e2e::under_wine()) return std::nullopt;
        const auto window = control_window();
        if (!window) return std::string("(control window not mapped)");
        return read_window_text(*x_, *window);
    }

    // The control window comes to show the text (none to read under Wine).
    void expect_control_shows(const std::string& needle) {
        std::optional<std::string> text;
        const bool shown = eventually([&] {
            text = control_text();
            return !text || text->find(needle) != std::string::npos;
        }, 5.0);
        if (text) {
            EXPECT_TRUE(shown) << needle << " not in: " << *text;
        }
    }

    std::optional<e2e::WindowInfo> control_window() {
        return x_->find_window([](const e2e::WindowInfo& w) { return w.title == "Brimlook v1.0" && w.viewable; });
    }

    // Cells clear of the control window and of the screen edges, each on
    // another row, whatever their names.
    std::vector<e2e::Cell> picks(std::size_t n) {
        std::vector<e2e::Cell> out;
        const int w = screen_.width(), h = screen_.height();
        for (const auto& c : cells_) {
            if (c.y < h * 19 / 100 || c.y > h * 81 / 100) continue;
            if (control_area_.empty()) {
                if (c.x < w * 29 / 100 || c.x > w * 64 / 100) continue;
            } else {
                // The capture reaches 100 px left of the pointer, the game's
                // tooltip some 600 px right of it: neither may meet the window.
                const bool left_of = c.x + 650 < control_area_.x;
                const bool right_of = c.x - 150 > control_area_.br().x && c.x + 450 < w;
                if (!left_of && !right_of) continue;
            }
            if (!out.empty() && (out.back().id == c.id || c.row == out.back().row)) continue;
            out.push_back(c);
            if (out.size() == n) break;
        }
        return out;
    }

    // The cache file brimlook starts with, fetched from the recorded answer.
    void fetch_prices() {
        LoopbackServer api;
        api.set_answer("/graphql", {.body = read_file(fs::path(BRIMLOOK_TEST_DATA) / "api-answer.json")});
        e2e::Process fetch(e2e::program(
            kBin, "brimlook-scan",
            {"fetch", "--api", api.url("/graphql"), "--db", e2e::program_path(dir_ / "price_database.json")}));
        ASSERT_EQ(fetch.wait_exit(120), 0);
    }

    fs::path config_home() const { return dir_ / "config"; }

    std::string dump() const {
        std::string s = "--- brimlook stdout:\n";
        if (brimlook_)
            for (const auto& l : brimlook_->out_lines()) s += l + "\n";
        return s;
    }

    void end_with_f10() {
        x_->tap_key("F10");
        const auto status = brimlook_->wait_exit(15);
        ASSERT_TRUE(status.has_value()) << "F10 did not end brimlook\n" << dump();
        EXPECT_EQ(*status, 0) << dump();
        EXPECT_TRUE(brimlook_->wait_for_line("Exiting Brimlook...", 1)) << dump();
    }

    ScratchDir dir_;
    QSize screen_;
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<e2e::XDriver> x_;
    std::unique_ptr<e2e::Process> stash_;
    std::unique_ptr<e2e::Process> brimlook_;
    std::vector<e2e::Cell> cells_;
    cv::Rect control_area_;  // the control window under Wine
};

TEST_F(WholeProgram, PricesFiveItemsThenStopsAndExits) {
    ASSERT_NO_FATAL_FAILURE(fetch_prices());
    start_brimlook();
    ASSERT_TRUE(brimlook_->wait_for_line("items loaded (age: 0 minutes)", 1)) << dump();

    expect_control_shows("Idle");

    x_->tap_key("F9");
    ASSERT_TRUE(brimlook_->wait_for_line("Brimlook started!", 10)) << dump();
    expect_control_shows("Running");

    // A rest the reader misses is passed over, one at most.
    const auto items = picks(6);
    ASSERT_EQ(items.size(), 6u);
    int priced = 0;
    std::string priced_names;
    std::vector<std::string> missed;
    for (const auto& c : items) {
        if (priced == 5) break;
        SCOPED_TRACE(c.name);
        const std::size_t from = brimlook_->out_lines().size();
        x_->glide_pointer(c.x, c.y);
        std::size_t at = from;
        std::optional<std::string> ending;
        while ((ending = brimlook_->wait_for_line("[DEBUG] ", 6, at, &at))) {
            if (ending->find("Valid item recognized") != std::string::npos ||
                ending->find("Could not recognize") != std::string::npos)
                break;
            ++at;
        }
        ASSERT_TRUE(ending) << "the rest ended without a reading\n" << dump();
        const auto line = ending->find("Valid item recognized") != std::string::npos
                              ? brimlook_->wait_for_line("✓ ", 2, at, &at)
                              : std::nullopt;
        if (!line) {
            missed.push_back(c.name + " (" + *ending + ")");
            if (const char* shots = std::getenv("BRIMLOOK_E2E_SHOTS")) {  // a folder for what the miss looked like
                cv::imwrite(std::string(shots) + "/miss" + std::to_string(missed.size()) + ".png", x_->screenshot());
                std::printf("%s\n", dump().c_str());
            }
            x_->glide_pointer(c.x + 30, c.y + 150, 4);
            EXPECT_TRUE(eventually([&] { return !price_tooltip(); }, 2.0));
            continue;
        }
        ++priced;
        priced_names += "\n  " + c.name;
        // The console names the reading (the game's font is read with small slips, which the
        // store's near match forgives), the tooltip the store's item.
        const std::string accepted = "[DEBUG] Valid item recognized: '";
        std::string reading;
        const auto lines = brimlook_->out_lines();
        for (std::size_t i = from; i < at && i < lines.size(); ++i)
            if (lines[i].rfind(accepted, 0) == 0)
                reading = lines[i].substr(accepted.size(), lines[i].rfind("' (") - accepted.size());
        EXPECT_EQ(*line, "✓ " + reading);

        // The price tooltip is mapped beside the pointer and shows the item.
        std::optional<e2e::WindowInfo> tip;
        eventually([&] { return (tip = price_tooltip()).has_value(); }, 2.0);
        ASSERT_TRUE(tip) << "no price tooltip mapped";
        if (!e2e::under_wine()) {
            EXPECT_EQ(tip->title, c.name);
            // The screenshot finder, which the Wine run relies on, agrees with X.
            // A shown tooltip is resized to its new text a moment after it is mapped.
            cv::Rect mapped(tip->x, tip->y, tip->width, tip->height);
            std::optional<cv::Rect> ring;
            eventually([&] {
                if (const auto now = price_tooltip()) mapped = cv::Rect(now->x, now->y, now->width, now->height);
                ring = e2e::find_price_tooltip(x_->screenshot());
                return ring == mapped;
            }, 2.0);
            ASSERT_TRUE(ring) << "the price tooltip not found on a screenshot";
            EXPECT_EQ(mapped, *ring);
        }
        EXPECT_EQ(tip->x, c.x + 25);
        EXPECT_EQ(tip->y, std::max(0, c.y - 125));

        // A move hides it.
        x_->glide_pointer(c.x + 30, c.y + 150, 4);
        EXPECT_TRUE(eventually([&] { return !price_tooltip(); }, 2.0)) << "price tooltip still shown after a move";
    }

    std::string misses;
    for (const auto& m : missed) misses += "\n  missed: " + m;
    std::printf("priced:%s\n", priced_names.c_str());
    ASSERT_EQ(priced, 5) << misses;
    if (!missed.empty()) std::printf("rests passed over:%s\n", misses.c_str());
    expect_control_shows("Items Scanned: 5");

    const std::size_t from = brimlook_->out_lines().size();
    x_->tap_key("F9");
    ASSERT_TRUE(brimlook_->wait_for_line("[HOTKEY] F9 pressed - Toggle Scanner", 5, from)) << dump();
    expect_control_shows("Idle");

    end_with_f10();
}

TEST_F(WholeProgram, NoCacheAndNoNetworkStillScansAndExits) {
    start_brimlook();
    EXPECT_TRUE(brimlook_->wait_for_line("[INFO] No local database found - loading all items...", 1)) << dump();
    EXPECT_TRUE(brimlook_->wait_for_line("[INFO] Loading items from Tarkov API...", 1)) << dump();
    EXPECT_TRUE(brimlook_->wait_for_line("[ERROR] Error during API update: ", 1)) << dump();
    EXPECT_FALSE(fs::exists(dir_ / "price_database.json"));

    x_->tap_key("F9");
    ASSERT_TRUE(brimlook_->wait_for_line("Brimlook started!", 10)) << dump();
    const auto items = picks(1);
    ASSERT_EQ(items.size(), 1u) << control_area_;
    const std::size_t from = brimlook_->out_lines().size();
    x_->glide_pointer(items[0].x, items[0].y);
    // The name is read off the screen, but an empty store prices nothing.
    EXPECT_TRUE(brimlook_->wait_for_line("[DEBUG] ", 6, from)) << dump();
    EXPECT_FALSE(brimlook_->wait_for_line("✓ ", 1.5, from)) << dump();
    EXPECT_FALSE(price_tooltip());

    end_with_f10();
}

// The player's settings file steers the real program: the mode it names is
// told at start, and with no cache the prices come from the price files at
// the address it names, while the GraphQL API answers as it has since July
// 2026. A rest on an item then shows its price, and a moment later (its
// history file is slow here) the chart of its last week below the prices:
// the window grows downwards, neither moved nor widened.
TEST_F(WholeProgram, SettingsFileChoosesTheModeAndThePriceServers) {
    if (e2e::under_wine()) GTEST_SKIP() << "Wine keeps the settings file in its own profile";
    LoopbackServer server;
    server.serve_folder(fs::path(BRIMLOOK_PRICE_FILES) / "base");
    server.set_answer("/graphql", {.status = 503, .body = R"({"errors":["GraphQL server unavailable. Try again later."]})"});
    fs::create_directories(config_home() / "Brimlook");
    write_file(config_home() / "Brimlook" / "brimlook.ini", "[General]\ngame_mode=pve\nfiles_url=" + server.base_url() +
                                                              "\napi_url=" + server.url("/graphql") + "\n");
    start_brimlook({{"no_proxy", "127.0.0.1"}});  // loopback only, not past the closed proxy
    EXPECT_TRUE(brimlook_->wait_for_line("[INFO] Game mode: PvE", 1)) << dump();
    ASSERT_TRUE(brimlook_->wait_for_line("[SUCCESS] 4099 items loaded and saved!", 30)) << dump();
    EXPECT_FALSE(brimlook_->wait_for_line("[WARNING] Settings file", 0)) << dump();
    EXPECT_EQ(server.requests("/pve/items"), 1);
    EXPECT_EQ(server.requests("/graphql"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "price_database_pve.json"));
    EXPECT_FALSE(fs::exists(dir_ / "price_database.json"));

    x_->tap_key("F9");
    ASSERT_TRUE(brimlook_->wait_for_line("Brimlook started!", 10)) << dump();
    std::string history;
    for (const auto& c : picks(4)) {
        const std::string path = "/pve/prices/" + c.id;
        server.set_file(path, history_files::file_text(history_files::history(wall_clock_ms(), 5, 30)));
        server.set_fault(path, {.delay_seconds = 1.0});
        const std::size_t from = brimlook_->out_lines().size();
        x_->glide_pointer(c.x, c.y);
        if (brimlook_->wait_for_line("✓ ", 6, from)) {
            history = path;
            break;
        }
        x_->glide_pointer(c.x + 30, c.y + 150, 4);
    }
    ASSERT_FALSE(history.empty()) << "no rest was priced\n" << dump();

    std::optional<e2e::WindowInfo> shown;
    ASSERT_TRUE(eventually([&] { return (shown = price_tooltip()).has_value(); }, 2.0)) << "no price tooltip mapped";
    // Resized to its text a moment after it is mapped: drawn where it stands.
    cv::Mat before;
    ASSERT_TRUE(eventually([&] {
        before = x_->screenshot();
        shown = price_tooltip();
        return shown && e2e::find_price_tooltip(before) == cv::Rect(shown->x, shown->y, shown->width, shown->height);
    }, 2.0));
    std::optional<e2e::WindowInfo> grown;
    eventually([&] {
        const auto now = price_tooltip();
        if (now && now->height != shown->height) grown = now;
        return grown.has_value();
    }, 5.0);
    ASSERT_TRUE(grown) << "no chart came; " << history << " asked " << server.requests(history) << " times\n" << dump();
    EXPECT_EQ(server.requests(history), 1);
    EXPECT_EQ(cv::Point(grown->x, grown->y), cv::Point(shown->x, shown->y));
    EXPECT_EQ(grown->width, shown->width);
    EXPECT_GT(grown->height, shown->height);
    cv::Mat chart;
    EXPECT_TRUE(eventually([&] {
        chart = x_->screenshot();
        return e2e::find_price_tooltip(chart) == cv::Rect(grown->x, grown->y, grown->width, grown->height);
    }, 2.0));
    const fs::path shots = fs::path(BRIMLOOK_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    cv::imwrite((shots / "whole_program_window.png").string(),
                before(cv::Rect(shown->x, shown->y, shown->width, shown->height)));
    cv::imwrite((shots / "whole_program_chart.png").string(),
                chart(cv::Rect(grown->x, grown->y, grown->width, grown->height)));
    end_with_f10();
}

// At 150 % display scaling the pointer, the captures and the price window
// stay in physical pixels: the window lands beside the pointer as at 100 %.
// Under Wine the scaling is its LogPixels setting, read as a program starts;
// on X11 Qt's own scale factor.
TEST_F(WholeProgram, PricedBesideThePointerAt150PercentScaling) {
    struct Scaling {  // the prefix goes back to 100 % whatever the test's end
        Scaling() { set(144); }
        ~Scaling() { set(96); }
        static void set(int dpi) {
            if (!e2e::under_wine()) return;
            e2e::Process reg({"/usr/bin/wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                              "REG_DWORD", "/d", std::to_string(dpi), "/f"});
            EXPECT_EQ(reg.wait_exit(60), 0) << "could not set LogPixels";
        }
    } scaling;
    ASSERT_NO_FATAL_FAILURE(fetch_prices());
    start_brimlook(e2e::under_wine() ? e2e::Process::Env{} : e2e::Process::Env{{"QT_SCALE_FACTOR", "1.5"}});
    if (const auto w = e2e::under_wine() ? std::nullopt : control_window())
        control_area_ = cv::Rect(w->x, w->y, w->width, w->height);
    x_->tap_key("F9");
    ASSERT_TRUE(brimlook_->wait_for_line("Brimlook started!", 10)) << dump();
    // Half as large again, the control window leaves few cells beside it:
    // any whose first capture (the game's tooltip inside it) keeps clear of it.
    std::vector<e2e::Cell> clear;
    for (const auto& c : cells_) {
        const cv::Rect reach(c.x - 100, c.y - 60, 600, 80);
        if (reach.x >= 0 && reach.br().x <= screen_.width() && reach.y >= 0 && reach.br().y <= screen_.height() &&
            (reach & control_area_).empty() && (clear.empty() || clear.back().row != c.row))
            clear.push_back(c);
    }
    int priced = 0;
    for (const auto& c : clear) {
        if (priced == 2) break;
        SCOPED_TRACE(c.name);
        const std::size_t from = brimlook_->out_lines().size();
        x_->glide_pointer(c.x, c.y);
        if (!brimlook_->wait_for_line("✓ ", 6, from)) {
            x_->glide_pointer(c.x + 30, c.y + 150, 4);
            continue;
        }
        std::optional<e2e::WindowInfo> tip;
        eventually([&] { return (tip = price_tooltip()).has_value(); }, 2.0);
        ASSERT_TRUE(tip) << "no price tooltip mapped";
        // Beside the pointer, or flipped above it near the bottom edge; in
        // whole units of 1.5 pixels, so within a pixel of the spot.
        const QPoint at =
            PriceTooltip::place_for(c.x, c.y, tip->width, tip->height, {0, 0, screen_.width(), screen_.height()});
        EXPECT_NEAR(tip->x, at.x(), 1);
        EXPECT_NEAR(tip->y, at.y(), 1);
        ++priced;
        x_->glide_pointer(c.x + 30, c.y + 150, 4);
        EXPECT_TRUE(eventually([&] { return !price_tooltip(); }, 2.0));
    }
    EXPECT_EQ(priced, 2) << dump();
    end_with_f10();
}

}  // namespace
