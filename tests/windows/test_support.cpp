/*
 * Gives the tests temporary folders, file access, child processes and a polling wait, built on
 * Win32 calls and the standard library. Paths are UTF-8 strings outside and are widened just
 * before each system call. A failed step that a test depends on throws std::runtime_error, while
 * cleaning up ignores errors. run_child ties the parts together: it logs the child's output in a
 * TempFolder, waits for the exit, reads the log back and lets the folder vanish on return.
 */
#include "test_support.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/win32/wide.h"

using platform::win32::narrow;
using platform::win32::widen;

namespace test {

// Wine's ntdll exports this function and that of Windows does not, so looking it up is enough; it
// is not called.
bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

// Empties the folder depth first, since RemoveDirectoryW takes only an empty one. Results are
// ignored: a file still in use stays behind, together with the folders above it.
void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse without end. The continue still runs
            // FindNextFileW in the loop's condition.
            if (name == L"." || name == L"..") continue;
            const std::wstring full = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(full);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempFolder::TempFolder(const std::string& name_part) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0) throw std::runtime_error("GetTempPathW failed");
    static int counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // GetTempPathW's result already ends in a backslash. Process id and counter keep names
        // apart between and within runs; a name that is taken makes CreateDirectoryW fail, and the
        // next number is tried.
        const std::wstring candidate = std::wstring(base, n) + widen(name_part) + L"-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(++counter);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = narrow(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() { remove_tree(widen(path_)); }

std::string read_file(const std::string& path) {
    std::ifstream in(widen(path).c_str(), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // For an empty file this sets the fail bit of `bytes`, which does no harm: str() still returns
    // "".
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(widen(path).c_str(), std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    // True for folders as well as files.
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string own_folder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path, n);
    // Cuts before the last backslash, so callers add their own separator.
    return narrow(p.substr(0, p.find_last_of(L'\\')));
}

ChildResult run_child(const std::string& program, const std::string& command_line, unsigned long flags) {
    TempFolder folder("brimlook-child");
    const std::wstring log = widen(folder.file("output.txt"));
    // The child can use the log only if its handle is inheritable; the TRUE passed to
    // CreateProcessW is needed as well.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the child's log");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence a string that is not const.
    std::wstring command = widen(command_line);
    const std::wstring app = widen(program);
    if (!CreateProcessW(app.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &process)) {
        CloseHandle(out);
        throw std::runtime_error("cannot start " + program + ": " + platform::win32::last_error_text());
    }
    // The child has its own inherited handle by now, so this one is no longer needed.
    CloseHandle(out);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    ChildResult result;
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    result.output = read_file(folder.file("output.txt"));
    return result;
}

// The condition is tested before the clock, so it is tried at least once, even with a deadline of
// zero.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace test
