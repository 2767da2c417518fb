#pragma once
// What the program said on its console, for tests that check it: the lines
// reach a sink here instead of the terminal, from every thread, in order.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/console.h"

namespace console_capture_detail {
struct Said {
    std::mutex mutex;
    std::string out, err;
};
inline Said& said() {
    static Said s;
    return s;
}
}  // namespace console_capture_detail

// From now on the console's lines are kept (and not printed) until taken;
// what was kept before is dropped.
inline void capture_console() {
    auto& s = console_capture_detail::said();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.out.clear();
        s.err.clear();
    }
    console::set_sink([](console::Stream stream, std::string_view text) {
        auto& s = console_capture_detail::said();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::string& to = stream == console::Stream::err ? s.err : s.out;
        to.append(text);
        to.push_back('\n');
    });
}

// Back to the terminal.
inline void release_console() { console::set_sink({}); }

// The standard-output lines kept since capture_console(), each ending in
// "\n"; the console goes back to the terminal.
inline std::string captured_console() {
    release_console();
    auto& s = console_capture_detail::said();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.out, {});
}

// The same for the error lines (failure traces).
inline std::string captured_errors() {
    release_console();
    auto& s = console_capture_detail::said();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.err, {});
}

// What has been kept so far, left in place (for lines a background thread
// is still printing).
inline std::string console_so_far() {
    auto& s = console_capture_detail::said();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Waits, up to a limit, until a kept line starts with prefix.
inline bool wait_for_console_line(const std::string& prefix, double seconds = 30.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!has_line_starting(lines_of(console_so_far()), prefix)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
