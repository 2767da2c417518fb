#pragma once
// The programs under test: the Linux build's, or, with BRIMLOOK_WINDOWS_BUILD
// naming a Windows build folder, its .exe files run under Wine. In that case
// DISPLAY is Wine's virtual desktop (scripts/windows/wine-session), whose
// windows are pictures inside one X window: they are found on screenshots.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace e2e {

bool under_wine();

// The command line of one of our programs, from `linux_build` or the
// Windows build: {"/usr/bin/wine", "BUILD/name.exe", args...}.
std::vector<std::string> program(const std::filesystem::path& linux_build, const std::string& name,
                                 std::vector<std::string> args = {});

// A path as the program sees it (Wine maps drive Z: to /).
std::string program_path(const std::filesystem::path& path);

// The price tooltip on a screenshot: the outer rectangle of its gold ring,
// found by the ring's top edge (the topmost long gold run).
std::optional<cv::Rect> find_price_tooltip(const cv::Mat& screen);

}  // namespace e2e
