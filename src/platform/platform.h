#pragma once
// What the program needs from the operating system, behind small interfaces.
// Backends: x11/ (Linux with X11), win32/ (Windows), image/ (a screen read
// from an image file). Nothing outside src/platform/ includes an OS header.
//
// Two libraries share this header: the system part (files, process, console,
// clock) needs nothing but the C++ library; the device part (screen, input,
// system OCR) brings OpenCV and the window system.

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/desktop.h"

namespace cv {
class Mat;
}

namespace platform {

// ---- Screen -----------------------------------------------------------------

class Screen {
public:
    virtual ~Screen() = default;
    // The monitors as virtual-desktop rectangles, the primary first; empty
    // when the system cannot say.
    virtual std::vector<DesktopRect> monitors() = 0;
    // The rectangle of the virtual desktop as shown, 8-bit blue-green-red.
    // Throws std::runtime_error on failure. The rectangle is already clamped
    // by the caller; a backend may still refuse one that leaves the desktop.
    virtual cv::Mat capture(int left, int top, int width, int height) = 0;
};

std::unique_ptr<Screen> make_system_screen();

// ---- Global input -----------------------------------------------------------

// A key press as the listener saw it.
struct KeyEvent {
    std::optional<std::string> name;  // symbolic name, lower case ("f8", "enter")
    std::string text;  // text form when the key has one ("a")
};

// A global listener: observes system-wide, never grabs; callbacks run on the
// listener's own thread.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void start() = 0;
    virtual void stop() = 0;  // returns promptly; no callback runs afterwards
};

using PointerCallback = std::function<void(int x, int y)>;
using KeyCallback = std::function<void(const KeyEvent& key)>;

std::unique_ptr<Listener> make_pointer_listener(PointerCallback on_move);
std::unique_ptr<Listener> make_key_listener(KeyCallback on_press);

// ---- The system's own OCR ---------------------------------------------------

// Windows.Media.Ocr for one language (a BCP-47 tag, "en-US" unless told).
// Where the system has no such runtime, make_system_ocr throws
// std::runtime_error naming what is missing; where the runtime is there but
// has no engine for the language, it returns null.
class SystemOcr {
public:
    virtual ~SystemOcr() = default;
    // Reads a PNG file's bytes; the text of each line in the engine's order.
    // Throws std::runtime_error on failure.
    virtual std::vector<std::string> read_lines(const std::vector<unsigned char>& png) = 0;
};

std::unique_ptr<SystemOcr> make_system_ocr(const std::string& language_tag);
inline std::unique_ptr<SystemOcr> make_system_ocr() { return make_system_ocr("en-US"); }

// ---- Process and system -----------------------------------------------------

// True when the process runs with administrator rights; a failing test
// counts as false.
bool is_administrator();

// Prepares standard output and error for UTF-8 lines (the Windows console
// otherwise shows them in its own code page). Idempotent.
void prepare_console();

// While the returned object lives, a console interrupt (Ctrl+C) calls
// on_interrupt once, on a thread of the backend's (never in a signal
// handler); a second interrupt ends the process as the system would.
class InterruptWatch {
public:
    virtual ~InterruptWatch() = default;
};
std::unique_ptr<InterruptWatch> watch_console_interrupt(std::function<void()> on_interrupt);

// The folder of the running executable (UTF-8); empty when unknown.
std::string executable_folder();

// The user's roaming application-data folder (%APPDATA% on Windows, UTF-8),
// where the game keeps its settings; empty where there is none (Linux).
std::string roaming_app_data_folder();

// Broken-down local time of a system-clock instant.
std::tm local_time(std::time_t when);

// The address of a function exported by a library already loaded into the
// process, or null. Lets optional runtime tuning work without linking to it.
void* find_loaded_function(const char* name);

// Runs a program from the executable's folder with the arguments, standard
// streams inherited, and waits for it. The name has no extension; the
// backend adds the system's own (".exe"). Returns its exit status; throws
// std::runtime_error when it cannot be started.
int run_sibling_program(const std::string& name, const std::vector<std::string>& args);

// ---- Files ------------------------------------------------------------------
// Paths are UTF-8 on every system.

// Creates a file that must not exist yet, for writing. Throws
// std::runtime_error with the reason.
std::FILE* create_new_file(const std::string& path);

// Flushes the stream and has the system write its data through to the disk.
// Throws std::runtime_error with the reason.
void flush_to_disk(std::FILE* file);

// Moves `source` over `target` in one step, replacing an existing target: a
// reader sees the old file or the new one, never a mix, and a crash leaves
// one of the two. Throws std::runtime_error with the reason.
void replace_file(const std::string& source, const std::string& target);

// Removes a file; a missing file is no failure. Never throws.
void remove_file(const std::string& path) noexcept;

// A number that differs between processes running at the same time (temp
// file names).
unsigned long process_id();

// ---- Network ----------------------------------------------------------------

// The system store's trusted root certificates as PEM text, for the HTTP
// client to check a server's chain against itself: Windows' TLS layer checks
// it on its own only on Windows itself (Wine lets every certificate pass).
// Empty where the TLS library reads the system's roots itself (Linux).
std::string system_root_certificates();

// ---- Memory -----------------------------------------------------------------

// One zero-filled block for a large buffer (the price list and its parse), in
// the system's large pages where it offers them: the 10 MB list then costs a
// few page faults instead of thousands. Throws std::bad_alloc.
class LargeBuffer {
public:
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Asks the system to back [data, data + size) with its large pages where it
// can (a hint; nothing where it cannot), for heap memory filled at once.
void advise_large_pages(void* data, std::size_t size);
inline constexpr std::size_t kLargePage = 2u << 20;

}  // namespace platform
