// The system part of the Windows backend: files, processes, console and clock.
// windows.h first: the other system headers need its types.
#include "platform/win32/os.h"

#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/elevation.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::last_error_text;
using win32::narrow;
using win32::widen;

namespace win32 {

// An empty result means the token could not be opened or queried, as distinct from a definite "not
// elevated".
std::optional<bool> read_token_elevation() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    if (!ok) return std::nullopt;
    return elevation.TokenIsElevated != 0;
}

// Unknown counts as not elevated: an empty result, an exception from the reader and an empty
// function object all give false.
bool is_elevated(const std::function<std::optional<bool>()>& read_elevation) {
    try {
        return read_elevation().value_or(false);
    } catch (...) {
        return false;
    }
}

}  // namespace win32

namespace {

// ---- Console interrupt ------------------------------------------------------

struct InterruptState {
    // Set before the state is published in g_watch and not changed afterwards, so the handler can
    // call it without the lock.
    std::function<void()> on_interrupt;
    // Stays set once the first interrupt has come; a state serves one interrupt only.
    bool fired = false;
    bool running = false;
    // Thread that runs the callback; meaningful only while running is true.
    DWORD runner = 0;
};

// The control handler has no context argument; one watch is current at a time.
std::mutex g_watch_mutex;
// Signalled when a callback has ended; the watch's destructor waits on it.
std::condition_variable g_watch_idle;
// Guarded by g_watch_mutex, as are the flags of the state it points to. Null while nothing is
// being watched.
std::shared_ptr<InterruptState> g_watch;

// The system calls this on a thread of its own. FALSE passes the event to the next handler, so
// everything but Ctrl+C keeps its default effect.
BOOL WINAPI on_console_control(DWORD type) {
    if (type != CTRL_C_EVENT) return FALSE;
    std::shared_ptr<InterruptState> state;
    {
        std::lock_guard<std::mutex> guard(g_watch_mutex);
        // The copied pointer keeps the state alive even if the callback destroys the watch.
        state = g_watch;
        // The second interrupt goes on to the system's handler, which ends
        // the process.
        if (!state || state->fired) return FALSE;
        // Set under the same lock as the test above, so two interrupts arriving together cannot
        // both run the callback.
        state->fired = true;
        state->running = true;
        state->runner = GetCurrentThreadId();
    }
    // Runs without the lock, since the callback may destroy the watch, whose destructor takes that
    // mutex. Exceptions stop here because the caller is the system.
    try {
        state->on_interrupt();
    } catch (...) {
    }
    {
        // Cleared under the lock, so the destructor cannot miss the change between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> guard(g_watch_mutex);
        state->running = false;
    }
    g_watch_idle.notify_all();
    return TRUE;
}

class ConsoleInterruptWatch : public InterruptWatch {
public:
    explicit ConsoleInterruptWatch(std::function<void()> on_interrupt) : state_(std::make_shared<InterruptState>()) {
        state_->on_interrupt = std::move(on_interrupt);
        {
            // Published before the handler is registered: an interrupt right after the
            // registration must find the watch, or it would fall through to the default handler.
            std::lock_guard<std::mutex> guard(g_watch_mutex);
            g_watch = state_;
        }
        if (!SetConsoleCtrlHandler(on_console_control, TRUE)) {
            const std::string why = last_error_text();
            // The destructor does not run for an object whose constructor throws, so the published
            // state is withdrawn here.
            std::lock_guard<std::mutex> guard(g_watch_mutex);
            g_watch.reset();
            throw std::runtime_error("cannot watch the console interrupt: " + why);
        }
    }
    ~ConsoleInterruptWatch() override {
        {
            std::unique_lock<std::mutex> lock(g_watch_mutex);
            // A newer watch may have taken the slot and must keep it. Once the slot is empty,
            // further interrupts get FALSE, and only a callback already running is left to wait
            // for.
            if (g_watch == state_) g_watch.reset();
            // A callback in progress finishes before the watch is gone, unless
            // it is the one destroying it.
            g_watch_idle.wait(lock, [this] { return !state_->running || state_->runner == GetCurrentThreadId(); });
        }
        SetConsoleCtrlHandler(on_console_control, FALSE);
    }

private:
    std::shared_ptr<InterruptState> state_;
};

// ---- Processes --------------------------------------------------------------

// One argument as the Microsoft C runtime's parser reads it back.
std::wstring quote_argument(const std::wstring& arg) {
    // An empty argument must be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    // Length of the current run of backslashes, held back until the next character shows how to
    // write it. For a\"b the run is 1 and a quote follows, so 1 * 2 + 1 = 3 backslashes go out
    // before the quote; for a\b the single one stays as it is.
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// The standard handles as inheritable copies, so the child writes where we do.
class InheritedStdHandles {
public:
    // Indexes 0, 1 and 2 are input, output and error. A stream that is absent or cannot be
    // duplicated stays null, and the child then starts without it.
    InheritedStdHandles() {
        const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            HANDLE h = GetStdHandle(ids[i]);
            if (h == nullptr || h == INVALID_HANDLE_VALUE ||
                !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &handles_[i], 0, TRUE,
                                 DUPLICATE_SAME_ACCESS))
                handles_[i] = nullptr;
        }
    }
    ~InheritedStdHandles() {
        for (HANDLE h : handles_)
            if (h) CloseHandle(h);
    }
    HANDLE operator[](int i) const { return handles_[i]; }

private:
    HANDLE handles_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

bool is_administrator() { return win32::is_elevated(win32::read_token_elevation); }

void prepare_console() {
    SetConsoleOutputCP(CP_UTF8);
    // Binary: the bytes go out as written (UTF-8, "\n" line ends) to a
    // console, a file or a pipe alike.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::unique_ptr<InterruptWatch> watch_console_interrupt(std::function<void()> on_interrupt) {
    return std::make_unique<ConsoleInterruptWatch>(std::move(on_interrupt));
}

// Gives the folder without a trailing separator, except for a drive root, or an empty string on
// failure.
std::string executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A cut-off path reports the full buffer size, so only a smaller count means that it
        // fitted. The buffer doubles from 260 and the search gives up once a buffer of 32768 or
        // more was still too small.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    // For C:\app.exe the separator is at index 2; taking 3 characters gives C:\, where C: alone
    // would mean the drive's current folder.
    if (slash == 2 && path[1] == L':') ++slash;  // keep "C:\" a folder
    return narrow(std::wstring_view(path).substr(0, slash));
}

std::string roaming_app_data_folder() {
    std::wstring value(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        // On success n is the length without the terminator; when the buffer is too small it is
        // the size needed including it. A value of 300 characters first returns 301, and after the
        // resize 300. The loop also covers a value that grows between two calls.
        if (n < value.size()) {
            value.resize(n);
            return narrow(value);
        }
        if (n > 32768) return {};
        value.resize(n);
    }
}

std::tm local_time(std::time_t when) {
    std::tm out{};
    // The Microsoft runtime takes the destination first, the reverse of C11's order.
    localtime_s(&out, &when);
    return out;
}

// Returns the first match among the modules loaded in this process, or null. No module reference
// is taken, so the pointer holds only as long as its module stays loaded.
void* find_loaded_function(const char* name) {
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) {
        // Without a module list only the executable's own exports are searched.
        FARPROC f = GetProcAddress(GetModuleHandleW(nullptr), name);
        return reinterpret_cast<void*>(f);
    }
    // needed is in bytes and covers all modules, even those that did not fit into the array; the
    // cap keeps the loop inside it.
    const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), std::size(modules));
    for (DWORD i = 0; i < count; ++i)
        if (FARPROC f = GetProcAddress(modules[i], name)) return reinterpret_cast<void*>(f);
    return nullptr;
}

// Blocks until the child exits and returns its exit code. Codes above the int range come out
// negative: 0xC0000005 becomes -1073741819.
int run_sibling_program(const std::string& name, const std::vector<std::string>& args) {
    const std::string folder = executable_folder();
    // The extension test below looks only behind the last separator, so a dot in a folder name
    // does not count. With no separator, npos + 1 wraps to 0 and the whole name is searched.
    std::string path = folder.empty() ? name : folder + "\\" + name;
    // CreateProcessW adds no extension when given the program's path.
    if (name.find('.', name.find_last_of("\\/") + 1) == std::string::npos) path += ".exe";
    const std::wstring wide_path = widen(path);
    // The program's path is repeated as the child's first argument. Plain quotes are enough, as a
    // Windows path cannot contain a quote.
    std::wstring command = L"\"" + wide_path + L"\"";
    for (const std::string& a : args) command += L" " + quote_argument(widen(a));

    const InheritedStdHandles std_handles;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = std_handles[0];
    startup.hStdOutput = std_handles[1];
    startup.hStdError = std_handles[2];
    PROCESS_INFORMATION process{};
    // Pushes out our own buffered output first, so that it appears ahead of what the child writes.
    std::fflush(nullptr);
    // CreateProcessW may write into the command line, hence the mutable data(). Inheritance must
    // be TRUE for the standard handles to reach the child.
    if (!CreateProcessW(wide_path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot start " + path + ": " + last_error_text());
    CloseHandle(process.hThread);
    DWORD code = 0;
    // The exit code is asked for only after the wait; a process still running would report a
    // placeholder code.
    const bool waited =
        WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code);
    const std::string why = waited ? std::string() : last_error_text();
    CloseHandle(process.hProcess);
    if (!waited) throw std::runtime_error("waiting for " + path + ": " + why);
    return static_cast<int>(code);
}

// ---- Files ------------------------------------------------------------------

std::FILE* create_new_file(const std::string& path) {
    // CREATE_NEW fails on an existing file, so nothing is ever overwritten. The caller closes the
    // returned stream.
    const std::wstring wide_path = widen(path);
    // Readers and a rename may come while it is still open.
    HANDLE h = CreateFileW(wide_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path + ": " + last_error_text());
    // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor.
    // Each failure path therefore closes only the outermost owner, then deletes the empty file so
    // that it does not block another attempt.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        DeleteFileW(wide_path.c_str());
        throw std::runtime_error("cannot write " + path + ": no file descriptor left");
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) {
        const std::string why = std::strerror(errno);
        _close(fd);
        DeleteFileW(wide_path.c_str());
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
    return f;
}

void flush_to_disk(std::FILE* file) {
    // Cleared so that the message does not quote an older error. ferror also catches a write that
    // failed before this call.
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file))
        throw std::runtime_error("cannot write: " +
                                 (errno ? std::string(std::strerror(errno)) : std::string("stream error")));
    // fflush only hands the data to the system; FlushFileBuffers makes the system write it out, so
    // the order matters. The handle still belongs to the stream and is not closed here.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h))
        throw std::runtime_error("cannot sync: " + last_error_text());
}

void replace_file(const std::string& source, const std::string& target) {
    const std::wstring from = widen(source);
    const std::wstring to = widen(target);
    // A reader that opened the target without FILE_SHARE_DELETE (the C
    // runtime's fopen, so std::ifstream too; under Wine any reader) blocks
    // the replace until it closes; such reads are short, so wait a little.
    constexpr int attempts = 40;
    // Only the three busy errors are retried. 40 attempts have 39 pauses of 50 ms between them, so
    // a blocked replace fails after about two seconds; the source file is then still in place.
    for (int i = 1;; ++i) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
        const DWORD error = GetLastError();
        const bool busy =
            error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!busy || i == attempts) {
            std::string message = "cannot replace " + target + ": " + win32::error_text(error);
            if (busy) message += "; it stayed open in another program or is read-only";
            throw std::runtime_error(message);
        }
        Sleep(50);
    }
}

void remove_file(const std::string& path) noexcept {
    try {
        // A failed delete goes unreported. The try is for widen, whose exception would otherwise
        // end the process in this noexcept function.
        DeleteFileW(widen(path).c_str());
    } catch (...) {
    }
}

unsigned long process_id() { return GetCurrentProcessId(); }

// Joins the ROOT store's certificates into one PEM text. It is empty if the store cannot be
// opened, and a certificate that cannot be converted is left out.
std::string system_root_certificates() {
    std::string pem;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return pem;
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context passed in, so continue leaks nothing. Leaving the loop early
    // would require freeing cert by hand.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        DWORD size = 0;
        if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr, &size))
            continue;
        std::string text(size, '\0');
        if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, text.data(),
                                  &size))
            continue;
        // The first call counts the terminating null, the second does not; the resize drops it so
        // that no null byte lands between two certificates.
        text.resize(size);
        pem += text;
    }
    CertCloseStore(store, 0);
    return pem;
}

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    // Large pages need a privilege players do not have; committed memory is
    // zero-filled and touched page by page as on any system.
    mapped_ = size ? size : 1;
    // VirtualAlloc rejects a size of zero, so an empty buffer still maps one byte and has a valid
    // pointer, while size_ stays 0.
    mapping_ = VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapping_) throw std::bad_alloc();
    data_ = static_cast<char*>(mapping_);
}

// Large pages need a privilege players do not have.
void advise_large_pages(void*, std::size_t) {}

LargeBuffer::~LargeBuffer() {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (mapping_) VirtualFree(mapping_, 0, MEM_RELEASE);
}

}  // namespace platform
