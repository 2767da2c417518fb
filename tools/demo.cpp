// brimlook-demo: Brimlook from end to end without the game or a display.
// Starts a virtual X server (when there is no display), the practice stash
// and the real brimlook in a scratch folder with a price list made from the
// bundled item list, rests the pointer on a few items, saves screenshots of
// each price tooltip beside the stash's own tooltip, and ends with F10.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "base/config.h"
#include "loopback_server.h"
#include "process.h"
#include "scene.h"
#include "xdriver.h"
#include "xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "brimlook-demo: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out_dir = "demo-output";
    int count = 5;
    int width = 1920, height = 1080;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out_dir = argv[++i];
        } else if (!std::strcmp(argv[i], "--items") && i + 1 < argc) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1024 || height < 768)
                return fail("--size takes WxH, e.g. 2560x1440");
        } else {
            std::fprintf(stderr,
                         "usage: brimlook-demo [--out DIR] [--items N] [--size WxH]\n"
                         "  --size WxH  size of the virtual X server (default 1920x1080; 2560x1440 and\n"
                         "              3840x2160 show the game's interface scaled); unused with a display\n");
            return 2;
        }
    }
    const fs::path bin = fs::path(BRIMLOOK_BUILD_DIR);
    fs::create_directories(out_dir);
    out_dir = fs::absolute(out_dir);

    std::unique_ptr<XvfbServer> xvfb;
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        xvfb = std::make_unique<XvfbServer>(width, height);
        xvfb->export_display();
        std::printf("demo: virtual X server on %s (%dx%d)\n", xvfb->display().c_str(), width, height);
    }

    char scratch_template[] = "/tmp/brimlook-demo-XXXXXX";
    if (!mkdtemp(scratch_template)) return fail("cannot make a scratch folder");
    const fs::path scratch = scratch_template;

    // The price list: the test price files made from the bundled answer
    // (with what quests and the hideout need), or where the build has not
    // made them the answer itself, served on loopback and fetched by the
    // program's own code into the scratch folder's cache file.
    LoopbackServer api;
    const fs::path price_files = fs::path(BRIMLOOK_BUILD_DIR) / "price-files" / "base";
    const bool with_files = fs::exists(price_files / "regular" / "items");
    if (with_files) api.serve_folder(price_files);
    api.set_answer("/graphql", {.body = e2e::read_text_file(BRIMLOOK_TEST_DATA "/api-answer.json")});
    {
        e2e::Process fetch({(bin / "brimlook-scan").string(), "fetch", with_files ? "--files" : "--api",
                            with_files ? api.base_url() : api.url("/graphql"), "--db",
                            (scratch / std::string(config::PRICE_DATABASE_FILE)).string()});
        fetch.echo("fetch | ");
        const auto st = fetch.wait_exit(120);
        if (st != 0) return fail("could not make the price list");
    }

    // The stash places its name tooltips as the game does: beside the pointer.
    e2e::Process stash({(bin / "brimlook-practice").string(), "--layout", "--first", "200"});
    if (!stash.wait_for_line("layout done", 30)) return fail("the practice window did not come up");
    const auto cells = e2e::parse_layout(stash.out_lines());

    std::printf("demo: starting brimlook in %s\n", scratch.c_str());
    // The demo's program talks to nobody: its requests go to a closed loopback
    // port. Its settings folder is the scratch folder's, so the player's own
    // file (another game mode, say) does not change the demo.
    e2e::Process brimlook({(bin / "brimlook").string()}, scratch,
                          {{"https_proxy", "http://127.0.0.1:9"},
                           {"http_proxy", "http://127.0.0.1:9"},
                           {"HTTPS_PROXY", "http://127.0.0.1:9"},
                           {"no_proxy", ""},
                           {"XDG_CONFIG_HOME", (scratch / "config").string()}});
    brimlook.echo("");
    if (!brimlook.wait_for_line("[INFO] Hotkeys active", 60)) return fail("brimlook did not start");

    e2e::XDriver x;
    std::this_thread::sleep_for(500ms);
    x.tap_key("F9");
    if (!brimlook.wait_for_line("Brimlook started!", 10)) return fail("F9 did not start scanning");

    // Cells clear of the control window (top left) and of the screen edges,
    // spread over the stash, whatever their names.
    std::vector<e2e::Cell> picks;
    const double s = x.screen_height() / 1080.0;  // the stash's interface scale
    for (const auto& c : cells) {
        if (c.x < 560 * s || c.x > x.screen_width() - 700 * s || c.y < 200 * s || c.y > x.screen_height() - 200 * s)
            continue;
        if ((c.col + c.row * 3) % 11 != 0) continue;
        picks.push_back(c);
        if (static_cast<int>(picks.size()) == count) break;
    }

    int shown = 0;
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const auto& c = picks[i];
        const std::size_t from = brimlook.out_lines().size();
        std::printf("demo: resting on '%s' at (%d, %d)\n", c.name.c_str(), c.x, c.y);
        x.glide_pointer(c.x, c.y);
        const bool priced = brimlook.wait_for_line("✓ ", 4, from).has_value();
        std::this_thread::sleep_for(300ms);
        const cv::Mat screen = x.screenshot();
        const cv::Rect area = cv::Rect(c.x - static_cast<int>(200 * s), c.y - static_cast<int>(250 * s),
                                       static_cast<int>(900 * s), static_cast<int>(400 * s)) &
                              cv::Rect(0, 0, screen.cols, screen.rows);
        const fs::path file = out_dir / ("item_" + std::to_string(i + 1) + ".png");
        cv::imwrite(file.string(), screen(area));
        std::printf("demo: %s -> %s\n", priced ? "priced" : "no price", file.c_str());
        shown += priced;
        // Move off so the next rest starts clean.
        x.glide_pointer(c.x + 40, c.y + 200);
        std::this_thread::sleep_for(300ms);
    }

    cv::imwrite((out_dir / "screen.png").string(), x.screenshot());
    x.tap_key("F10");
    const auto status = brimlook.wait_exit(15);
    std::printf("demo: brimlook ended with status %s; %d of %zu items priced; screenshots in %s\n",
                status ? std::to_string(*status).c_str() : "(still running)", shown, picks.size(), out_dir.c_str());
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status == 0 && shown > 0 ? 0 : 1;
}
