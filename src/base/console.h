#pragma once
// Console output shared by every module: one line per event, flushed at once,
// so logs stay readable when redirected and lines from threads never interleave.

#include <string_view>

namespace console {

// Writes text followed by "\n" to standard output and flushes.
void line(std::string_view text);
// The same on standard error (failure traces).
void error(std::string_view text);
// From now on line() writes to standard error too (tools whose standard
// output carries results).
void send_lines_to_stderr();
// Flushes both streams; used before the process ends.
void flush();

}  // namespace console
