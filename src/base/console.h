#pragma once
// Console output shared by every module: one line per event, flushed at once,
// so logs stay readable when redirected and lines from threads never interleave.

#include <functional>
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

enum class Stream { out, err };
// While set, every line goes to the sink instead of the stream it was meant
// for (the tests read what the program said this way); an empty one restores
// the streams. Called under the console's lock, so lines keep their order.
using Sink = std::function<void(Stream, std::string_view)>;
void set_sink(Sink sink);

}  // namespace console
