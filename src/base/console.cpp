#include "base/console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace console {
namespace {
std::mutex& out_mutex() {
    static std::mutex m;
    return m;
}
void write(std::FILE* f, std::string_view text) {
    std::lock_guard<std::mutex> lock(out_mutex());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}
std::atomic<bool> lines_to_stderr{false};
}  // namespace

void line(std::string_view text) { write(lines_to_stderr ? stderr : stdout, text); }
void send_lines_to_stderr() { lines_to_stderr = true; }
void error(std::string_view text) { write(stderr, text); }
void flush() {
    std::lock_guard<std::mutex> lock(out_mutex());
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace console
