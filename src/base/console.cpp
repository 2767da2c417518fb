/*
 * Serialises console output under one mutex: line() and error() go through write(), which hands
 * the text to the installed sink or else writes it to the stream with a newline and a flush.
 */
#include "base/console.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace console {
namespace {
std::mutex& out_mutex() {
    static std::mutex m;
    return m;
}
Sink& sink() {
    static Sink s;
    return s;
}
void write(std::FILE* f, std::string_view text) {
    std::lock_guard<std::mutex> lock(out_mutex());
    if (sink()) {
        // Runs with the mutex held, and that mutex is not recursive, so a sink must not call back
        // into this namespace's output functions.
        sink()(f == stderr ? Stream::err : Stream::out, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}
std::atomic<bool> lines_to_stderr{false};
}  // namespace

void line(std::string_view text) { write(lines_to_stderr ? stderr : stdout, text); }
void send_lines_to_stderr() { lines_to_stderr = true; }
void error(std::string_view text) { write(stderr, text); }
void set_sink(Sink s) {
    std::lock_guard<std::mutex> lock(out_mutex());
    sink() = std::move(s);
}
void flush() {
    std::lock_guard<std::mutex> lock(out_mutex());
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace console
