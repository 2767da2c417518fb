// The practice window on a real X server shows what the stash renderer draws
// (the screen the tests and benchmarks read), at the game's scale for the
// screen it runs on or the size asked for, with the tooltip after a rest.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "game_screens.h"
#include "eventually.h"
#include "process.h"
#include "scene.h"
#include "xdriver.h"
#include "xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Share of pixels differing by more than 2 in any channel.
double differing(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat channels[3];
    cv::split(diff, channels);
    cv::Mat any = (channels[0] > 2) | (channels[1] > 2) | (channels[2] > 2);
    return cv::countNonZero(any) / static_cast<double>(a.total());
}

struct WindowRun {
    QSize server, stash;
    std::vector<std::string> args;  // besides --layout
};

TEST(PracticeWindow, DrawsTheRenderersStashAndTooltipAtTheScreensScale) {
    gamescreen::ensure_gui_app();
    ASSERT_TRUE(gamescreen::game_font_installed());
    // A 1440p screen as the window finds it, and a 1080p stash asked for on a larger screen.
    const WindowRun runs[] = {
        {game_screens::k1440, game_screens::k1440, {"--seed", "4", "--first", "50"}},
        {game_screens::k1440, game_screens::k1080, {"--seed", "4", "--first", "50", "--size", "1920x1080"}}};
    for (const WindowRun& run : runs) {
        SCOPED_TRACE(run.stash.height());
        XvfbServer xvfb(run.server.width(), run.server.height());
        xvfb.export_display();
        e2e::XDriver x(xvfb.display());
        std::vector<std::string> argv = {(fs::path(BRIMLOOK_BUILD_DIR) / "brimlook-practice").string(), "--layout"};
        argv.insert(argv.end(), run.args.begin(), run.args.end());
        e2e::Process stash(argv);
        ASSERT_TRUE(stash.wait_for_line("layout done", 30));
        const auto cells = e2e::parse_layout(stash.out_lines());

        const gamescreen::Stash expected(game_screens::items(), run.stash, 4, 50);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.size(), [&] {
            std::size_t n = 0;
            for (int r = 0; r < expected.rows(); ++r)
                for (int c = 0; c < expected.columns(); ++c) n += expected.piece_of_cell(c, r) != nullptr;
            return n;
        }());
        const auto& cell = cells[cells.size() / 2];
        const auto* piece = expected.piece_of_cell(cell.col, cell.row);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(expected.item(*piece).id.toStdString(), cell.id);
        EXPECT_EQ(QPoint(cell.x, cell.y), expected.cell_rect(cell.col, cell.row).center());

        const QPoint at(cell.x, cell.y);
        const auto tip = expected.tooltip_for(expected.item(*piece), at, gamescreen::Placement::Anchored,
                                              gamescreen::pointer_jitter_seed(at));
        const cv::Rect area(0, 0, run.stash.width(), run.stash.height());
        x.move_pointer(at.x() - 40, at.y());
        x.move_pointer(at.x(), at.y());
        // Hovered at once, the tooltip only after the rest: wait for the frame to appear.
        const cv::Mat hovered = game_screens::to_mat(expected.picture(at, std::nullopt));
        const cv::Mat rested = game_screens::to_mat(expected.picture(at, tip));
        cv::Mat shot;
        eventually([&] {
            shot = x.screenshot()(area).clone();
            return shot.at<cv::Vec3b>(tip.rect.top(), tip.rect.center().x()) == cv::Vec3b(90, 89, 82);
        }, 5.0);
        EXPECT_LT(differing(shot, rested), 0.001);
        EXPECT_GT(differing(hovered, rested), 0.0005) << "the tooltip is a visible part of the screen";
    }
}

}  // namespace
