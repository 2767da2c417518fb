#include "programs.h"

#include <cstdlib>

namespace e2e {

namespace {

const char* windows_build() {
    const char* dir = std::getenv("BRIMLOOK_WINDOWS_BUILD");
    return dir && *dir ? dir : nullptr;
}

// The ring's colour, blended a little with what is behind it by the
// window's opacity.
bool gold(const cv::Vec3b& bgr) { return bgr[2] >= 215 && bgr[1] >= 175 && bgr[1] <= 230 && bgr[0] <= 60; }

}  // namespace

bool under_wine() { return windows_build() != nullptr; }

std::vector<std::string> program(const std::filesystem::path& linux_build, const std::string& name,
                                 std::vector<std::string> args) {
    std::vector<std::string> argv;
    if (const char* win = windows_build()) {
        argv = {"/usr/bin/wine", (std::filesystem::path(win) / (name + ".exe")).string()};
    } else {
        argv = {(linux_build / name).string()};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string program_path(const std::filesystem::path& path) {
    return under_wine() ? "Z:" + path.string() : path.string();
}

std::optional<cv::Rect> find_price_tooltip(const cv::Mat& screen) {
    constexpr int kMinRun = 60;  // the narrowest tooltip is wider; icons' gold is shorter
    for (int y = 0; y < screen.rows; ++y) {
        const auto* row = screen.ptr<cv::Vec3b>(y);
        for (int x = 0; x < screen.cols; ++x) {
            if (!gold(row[x])) continue;
            int end = x;
            while (end < screen.cols && gold(row[end])) ++end;
            if (end - x >= kMinRun) {
                // Down the left edge to the bottom of the ring.
                int bottom = y;
                while (bottom + 1 < screen.rows && gold(screen.at<cv::Vec3b>(bottom + 1, x))) ++bottom;
                return cv::Rect(x, y, end - x, bottom - y + 1);
            }
            x = end;
        }
    }
    return std::nullopt;
}

}  // namespace e2e
