// Whole-program figures for the real brimlook on a private X server with the
// real 4,099-item cache: start-up time, rest-to-tooltip latency, the chart's
// arrival after the tooltip (the items' history files on a loopback server),
// CPU while scanning with the pointer still, and peak resident memory. With
// BRIMLOOK_WINDOWS_BUILD set, the same for the Windows programs under Wine in
// the virtual desktop on $DISPLAY (bench/whole_program_wine.sh); the CPU and
// memory are then the Windows process's, Wine's server not counted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "loopback_server.h"
#include "price_history_files.h"
#include "process.h"
#include "programs.h"
#include "scene.h"
#include "xdriver.h"
#include "xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    const auto close = s.rfind(')');
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A memory line of the process's status in kB: "VmRSS:" now, "VmHWM:" its peak.
long status_kb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The screen once it stands still.
cv::Mat still_screen(e2e::XDriver& x) {
    cv::Mat before = x.screenshot();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(100ms);
        cv::Mat now = x.screenshot();
        const bool still = cv::norm(now, before, cv::NORM_INF) == 0;
        before = now;
        if (still) break;
    }
    return before;
}

// The price tooltip's height for a rest at (px, py), or none while it is not
// shown. Under Wine its windows are no X windows: the price window is looked
// for on the part of the screen it can take beside the pointer, which a look
// costs a millisecond, not the window's time.
std::optional<int> tooltip_height(e2e::XDriver& x, int px, int py) {
    if (e2e::under_wine()) {
        const auto ring = e2e::find_price_tooltip(x.screenshot(px - 450, py - 350, 1000, 700));
        return ring ? std::optional<int>(ring->height) : std::nullopt;
    }
    const auto w = x.find_window([](const e2e::WindowInfo& w) {
        return w.viewable && w.title != "Brimlook v1.0" && w.title != "Brimlook practice stash";
    });
    return w ? std::optional<int>(w->height) : std::nullopt;
}

// The chart's shading of the lowest listing (the flea's purple over the
// background) in the price tooltip's bottom rows (not under Wine, where the
// settings file that names the history's server is not the program's).
bool chart_at_foot(e2e::XDriver& x) {
    if (e2e::under_wine()) return false;
    const auto w = x.find_window([](const e2e::WindowInfo& w) {
        return w.viewable && w.title != "Brimlook v1.0" && w.title != "Brimlook practice stash";
    });
    if (!w || w->width < 2 || w->height < 9) return false;
    const cv::Mat window = x.screenshot(w->x, w->y, w->width, w->height);
    if (window.cols != w->width || window.rows != w->height) return false;
    const cv::Vec3b bgr = window.at<cv::Vec3b>(w->height - 8, w->width / 2);
    return bgr[2] > 70 && bgr[0] > 70 && bgr[1] + 20 < bgr[2];
}

}  // namespace

int main() {
    const fs::path bin = BRIMLOOK_BUILD_DIR;
    std::unique_ptr<XvfbServer> xvfb;
    if (!e2e::under_wine()) {
        xvfb = std::make_unique<XvfbServer>(1920, 1080);
        xvfb->export_display();
    }
    char tmpl[] = "/tmp/brimlook-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);

    LoopbackServer api;
    api.set_answer("/graphql", {.body = e2e::read_text_file(BRIMLOOK_TEST_DATA "/api-answer.json")});
    {
        e2e::Process fetch(e2e::program(
            bin, "brimlook-scan",
            {"fetch", "--api", api.url("/graphql"), "--db", e2e::program_path(dir / "price_database.json")}));
        if (fetch.wait_exit(120) != 0) return 1;
    }
    // Tooltips where the reader looks and names it reads (no slashed zero):
    // these figures time the program; the reader's misses are bench/reader_accuracy's.
    e2e::Process stash(
        e2e::program(bin, "brimlook-practice", {"--layout", "--first", "200", "--placement", "centred"}));
    if (!stash.wait_for_line("layout done", 30)) return 1;
    const auto cells = e2e::parse_layout(stash.out_lines());
    e2e::XDriver x(xvfb ? xvfb->display() : "");

    // No network, and a settings folder of its own: the player's file could
    // name another mode, whose list is not there.
    // The settings name the loopback server's price files, for the items'
    // histories; only the loopback bypasses the closed proxy.
    const e2e::Process::Env no_network = {{"https_proxy", "http://127.0.0.1:9"},
                                          {"http_proxy", "http://127.0.0.1:9"},
                                          {"HTTPS_PROXY", "http://127.0.0.1:9"},
                                          {"no_proxy", "127.0.0.1"},
                                          {"XDG_CONFIG_HOME", (dir / "config").string()}};
    fs::create_directories(dir / "config" / "Brimlook");
    std::ofstream(dir / "config" / "Brimlook" / "brimlook.ini") << "[General]\nfiles_url=" << api.base_url() << "\n";
    std::vector<double> startups;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        e2e::Process b(e2e::program(bin, "brimlook"), dir, no_network);
        if (!b.wait_for_line("[INFO] Hotkeys active", 60)) return 1;
        startups.push_back(ms_since(t0));
        std::this_thread::sleep_for(500ms);
        x.tap_key("F10");
        b.wait_exit(15);
    }
    std::sort(startups.begin(), startups.end());

    const cv::Mat before = still_screen(x);
    e2e::Process b(e2e::program(bin, "brimlook"), dir, no_network);
    if (!b.wait_for_line("[INFO] Hotkeys active", 60)) return 1;
    std::this_thread::sleep_for(500ms);
    // Under Wine the control window sits in the middle of the screen, where
    // the cells are picked: what the start changed on the screen is where.
    // The screen may stand still before the window is drawn: wait for it.
    cv::Rect control;
    for (int i = 0; e2e::under_wine() && control.empty() && i < 50; ++i) {
        cv::Mat diff, grey;
        cv::absdiff(before, still_screen(x), diff);
        cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
        control = cv::boundingRect(grey > 0);
    }
    x.tap_key("F9");
    b.wait_for_line("Brimlook started!", 10);
    // Started and scanning, nothing priced yet: the program at rest.
    std::this_thread::sleep_for(2s);
    const long idle_rss = status_kb(b.pid(), "VmRSS:");
    const long start_peak = status_kb(b.pid(), "VmHWM:");

    std::vector<double> latencies;
    std::vector<double> charts;  // from the tooltip mapped to its chart drawn
    std::size_t charts_at_first_look = 0, charts_missing = 0;
    std::vector<double> seen;  // until the "✓" line
    std::vector<double> boxed;  // until the box was found (capture done, OCR next)
    int missed = 0;
    int picked = 0;
    for (const auto& c : cells) {
        if (c.y < 200 || c.y > 880 || c.name.size() < 20 || c.name.find('0') != std::string::npos) continue;
        if (control.empty()) {
            if (c.x < 560 || c.x > 1220 || (c.col + 3 * c.row) % 5 != 0) continue;
        } else if (!(c.x + 650 < control.x || (c.x - 150 > control.br().x && c.x + 520 < 1920))) {
            continue;  // the capture or the tooltip would meet the control window
        }
        if (++picked > 10) break;
        // A file of the provider's size: 30 days every 10 minutes.
        api.set_file("/regular/prices/" + c.id,
                     history_files::file_text(history_files::history(history_files::now_ms(), 0, 10, 20000, 1)));
        const std::size_t from = b.out_lines().size();
        x.glide_pointer(c.x, c.y);
        const auto moved = Clock::now();
        if (b.wait_for_line("[DEBUG] Black tooltip box found", 5, from)) boxed.push_back(ms_since(moved));
        if (!b.wait_for_line("✓ ", 5, from)) {
            ++missed;
        } else {
            seen.push_back(ms_since(moved));
            // Mapped: the tooltip window is viewable.
            std::optional<int> shown;
            for (int i = 0; i < 1000; ++i) {
                if ((shown = tooltip_height(x, c.x, c.y))) {
                    latencies.push_back(ms_since(moved));
                    break;
                }
                std::this_thread::sleep_for(2ms);
            }
            // Its chart drawn: the window grows by it. Often it is there at
            // the first look already: then its shading is at the window's
            // foot once no growth came.
            const auto mapped = Clock::now();
            bool grew = false;
            for (int i = 0; shown && !grew && i < 400; ++i) {
                const std::optional<int> now = tooltip_height(x, c.x, c.y);
                if ((grew = now && *now > *shown + 30)) charts.push_back(ms_since(mapped));
                else std::this_thread::sleep_for(2ms);
            }
            if (shown && !grew) {
                if (chart_at_foot(x)) {
                    charts.push_back(0);
                    ++charts_at_first_look;
                } else {
                    ++charts_missing;
                }
            }
        }
        x.glide_pointer(c.x + 30, c.y + 150, 4);
        std::this_thread::sleep_for(300ms);
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(seen.begin(), seen.end());
    std::sort(boxed.begin(), boxed.end());

    // Pointer still over an empty spot: only the loop's idle cost remains.
    x.glide_pointer(1700, 1000);
    std::this_thread::sleep_for(2s);
    const double cpu0 = cpu_seconds(b.pid());
    std::this_thread::sleep_for(20s);
    const double idle_cpu = (cpu_seconds(b.pid()) - cpu0) / 20.0 * 100.0;
    const long rss = status_kb(b.pid(), "VmHWM:");
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/" + std::to_string(b.pid()) + "/task"))
        ++threads;
    x.tap_key("F10");
    const auto st = b.wait_exit(15);
    if (const char* log = std::getenv("BRIMLOOK_BENCH_LOG")) {
        std::ofstream out(log);
        for (const auto& line : b.out_lines()) out << line << "\n";
        for (const auto& line : b.err_lines()) out << "ERR " << line << "\n";
    }

    const auto median = [](const std::vector<double>& v) { return v.empty() ? -1.0 : v[v.size() / 2]; };
    std::printf("\n| figure | measured | target |\n|---|---|---|\n");
    std::printf("| start to \"[INFO] Hotkeys active\" (median of 5; %.0f to %.0f) | %.0f ms | <= 1000 ms |\n",
                startups.front(), startups.back(), median(startups));
    std::printf("| end of movement to price tooltip mapped (median of %zu, %d missed) | %.0f ms | <= 850 ms |\n",
                latencies.size(), missed, median(latencies));
    std::printf("| of which until the \"✓ {name}\" line (median) | %.0f ms | |\n", median(seen));
    std::printf("| of which until the box was found, before OCR (median) | %.0f ms | |\n", median(boxed));
    std::sort(charts.begin(), charts.end());
    std::printf(
        "| price tooltip mapped to its chart drawn (median of %zu, %zu drawn by the first look, %zu without; worst "
        "%.0f) | %.0f ms | <= 300 ms |\n",
        charts.size(), charts_at_first_look, charts_missing, charts.empty() ? -1.0 : charts.back(), median(charts));
    std::printf("| CPU while scanning, pointer still, 20 s | %.2f %% of one core | <= 1 %% |\n", idle_cpu);
    std::printf("| resident memory at rest, scanning, nothing priced yet | %.1f MB | <= 120 MB |\n",
                static_cast<double>(idle_rss) / 1024.0);
    std::printf("| peak resident memory until then | %.1f MB | |\n", static_cast<double>(start_peak) / 1024.0);
    std::printf("| peak resident memory, after the prices and their charts | %.1f MB | <= 200 MB |\n",
                static_cast<double>(rss) / 1024.0);
    std::printf("| threads while scanning | %zu | |\n", threads);
    std::printf("| exit status after F10 | %d | 0 |\n", st ? *st : -1);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
