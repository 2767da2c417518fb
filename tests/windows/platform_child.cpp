// The other end of the process tests: a program the tests start, run beside
// them from the same folder (or a copy elsewhere), that reports what it got.
//   args FILE ARG...   writes each argument, NUL-terminated, to FILE; exits with their count
//   exit N             exits with N
//   print TEXT         TEXT on standard output, "err" on standard error
//   folder FILE        executable_folder() to FILE, then the status of a sibling run
//   console            the console code page and a UTF-8 line
//   interrupt          console interrupts against a watch and a handler of its own
//   interrupt-exit     two console interrupts with only the watch installed
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"

using platform::win32::narrow;
using platform::win32::widen;

namespace {

bool wait_for(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::atomic<int> outer_calls{0};

BOOL WINAPI outer_handler(DWORD type) {
    if (type != CTRL_C_EVENT) return FALSE;
    ++outer_calls;
    return TRUE;
}

void ctrl_c() {
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        std::printf("GenerateConsoleCtrlEvent failed: %s\n", platform::win32::last_error_text().c_str());
}

int interrupt() {
    const DWORD main_thread = GetCurrentThreadId();
    SetConsoleCtrlHandler(outer_handler, TRUE);
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};
    {
        auto watch = platform::watch_console_interrupt([&] {
            thread = GetCurrentThreadId();
            ++calls;
        });
        ctrl_c();
        wait_for([&] { return calls >= 1; });
        std::printf("first: calls=%d outer=%d own-thread=%d\n", calls.load(), outer_calls.load(),
                    thread.load() != 0 && thread.load() != main_thread);
        ctrl_c();
        wait_for([&] { return outer_calls >= 1; });
        std::printf("second: calls=%d outer=%d\n", calls.load(), outer_calls.load());
    }
    ctrl_c();
    wait_for([&] { return outer_calls >= 2; });
    std::printf("after: calls=%d outer=%d\n", calls.load(), outer_calls.load());
    return 0;
}

int interrupt_exit() {
    std::atomic<int> calls{0};
    auto watch = platform::watch_console_interrupt([&] { ++calls; });
    ctrl_c();
    wait_for([&] { return calls >= 1; });
    std::printf("first: calls=%d\n", calls.load());
    std::fflush(stdout);
    ctrl_c();
    // The system ends the process from here; staying alive is the failure.
    std::this_thread::sleep_for(std::chrono::seconds(15));
    std::printf("still running\n");
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // As the program starts: UTF-8 lines, "\n" line ends.
    platform::prepare_console();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
    if (args.empty()) return 100;
    const std::string& mode = args[0];
    if (mode == "args" && args.size() >= 2) {
        std::ofstream out(widen(args[1]).c_str(), std::ios::binary);
        for (size_t i = 2; i < args.size(); ++i) out << args[i] << '\0';
        return static_cast<int>(args.size() - 2);
    }
    if (mode == "exit" && args.size() == 2) return std::stoi(args[1]);
    if (mode == "print" && args.size() == 2) {
        std::fputs((args[1] + "\n").c_str(), stdout);
        std::fputs("err\n", stderr);
        return 0;
    }
    if (mode == "folder" && args.size() == 2) {
        std::ofstream out(widen(args[1]).c_str(), std::ios::binary);
        out << platform::executable_folder() << '\n';
        out << platform::run_sibling_program("platform_child", {"exit", "7"}) << '\n';
        return 0;
    }
    if (mode == "console") {
        platform::prepare_console();  // again: it is idempotent
        std::printf("cp=%u\n", GetConsoleOutputCP());
        std::fputs("Pr\xc3\xbc" "fung \xe2\x9c\x93 \xe4\xbe\xa1\xe6\xa0\xbc\n", stdout);
        return 0;
    }
    if (mode == "interrupt") return interrupt();
    if (mode == "interrupt-exit") return interrupt_exit();
    return 101;
}
