// Administrator test, console, clock and loaded functions of the Windows backend.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/win32/elevation.h"
#include "platform/win32/wide.h"
#include "test_support.h"

namespace {

using platform::win32::is_elevated;

TEST(Elevation, ReaderDecidesAndFailuresCountAsNotElevated) {
    struct Case {
        const char* what;
        std::function<std::optional<bool>()> reader;
        bool expected;
    };
    const Case cases[] = {
        {"elevated", [] { return std::optional<bool>(true); }, true},
        {"not elevated", [] { return std::optional<bool>(false); }, false},
        {"token unreadable", [] { return std::optional<bool>(); }, false},
        {"reader throws", []() -> std::optional<bool> { throw std::runtime_error("no token"); }, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_elevated(c.reader), c.expected) << c.what;
}

TEST(Elevation, SystemTokenIsReadable) {
    const std::optional<bool> elevated = platform::win32::read_token_elevation();
    ASSERT_TRUE(elevated.has_value());
    // Wine reads every token as elevated.
    if (test::under_wine()) {
        EXPECT_TRUE(*elevated);
    }
    EXPECT_EQ(platform::is_administrator(), *elevated);
}

std::string child() { return test::own_folder() + "\\platform_child.exe"; }

TEST(Console, PreparedStreamsWriteUtf8LinesAsIs) {
    // A console of its own, so the code page is that console's.
    const test::ChildResult r = test::run_child(child(), "platform_child console", CREATE_NEW_CONSOLE);
    EXPECT_EQ(r.exit_code, 0u);
    // "\n" stays "\n": no "\r\n" from text mode.
    EXPECT_EQ(r.output, "cp=65001\nPr\xc3\xbc" "fung \xe2\x9c\x93 \xe4\xbe\xa1\xe6\xa0\xbc\n");
}

TEST(Console, InterruptCallsTheWatchOnceThenPassesOn) {
    // Each run has a console of its own: a console interrupt reaches every
    // process on the console.
    const test::ChildResult r = test::run_child(child(), "platform_child interrupt", CREATE_NEW_CONSOLE);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(r.output,
              "first: calls=1 outer=0 own-thread=1\n"
              "second: calls=1 outer=1\n"
              "after: calls=1 outer=2\n");
}

TEST(Console, SecondInterruptEndsTheProcess) {
    const test::ChildResult r = test::run_child(child(), "platform_child interrupt-exit", CREATE_NEW_CONSOLE);
    // Ended by the system's handler, before "still running".
    EXPECT_EQ(r.output, "first: calls=1\n");
    // Wine's handler ends the process with status 0.
    EXPECT_EQ(r.exit_code, test::under_wine() ? 0ul : static_cast<unsigned long>(STATUS_CONTROL_C_EXIT));
}

TEST(Clock, LocalTimeFollowsTheTimeZone) {
    const std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    // Three and a half hours east of UTC, no daylight saving time.
    _putenv("TZ=XYZ-03:30");
    _tzset();
    const std::tm t = platform::local_time(0);
    EXPECT_EQ(t.tm_year, 70);
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_hour, 3);
    EXPECT_EQ(t.tm_min, 30);
    EXPECT_EQ(t.tm_isdst, 0);
    const std::tm later = platform::local_time(86400 * 58 + 3600 * 21 + 61);  // 1970-03-01 00:31:01 local
    EXPECT_EQ(later.tm_mon, 2);
    EXPECT_EQ(later.tm_mday, 1);
    EXPECT_EQ(later.tm_hour, 0);
    EXPECT_EQ(later.tm_min, 31);
    EXPECT_EQ(later.tm_sec, 1);
    _putenv(("TZ=" + saved).c_str());
    _tzset();
}

TEST(Manifest, NarrowFileFunctionsTakeUtf8) {
    // The manifest's UTF-8 code page, which Tesseract's fopen relies on.
    EXPECT_EQ(GetACP(), 65001u);
    test::TempFolder folder;
    const std::string path = folder.file("Pr\xc3\xbc" "fung \xe2\x9c\x93.txt");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_NE(GetFileAttributesW((platform::win32::widen(folder.path()) + L"\\Pr\u00fcfung \u2713.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST(LoadedFunctions, FoundInAnyLoadedModuleAndNullOtherwise) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    EXPECT_EQ(platform::find_loaded_function("GetTickCount64"),
              reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTickCount64")));
    EXPECT_EQ(platform::find_loaded_function("brimlook_no_such_function"), nullptr);
    // A library loaded later counts too (AlphaBlend is msimg32's alone).
    const bool loaded_before = GetModuleHandleW(L"msimg32.dll") != nullptr;
    if (!loaded_before) {
        EXPECT_EQ(platform::find_loaded_function("AlphaBlend"), nullptr);
    }
    HMODULE msimg32 = LoadLibraryW(L"msimg32.dll");
    ASSERT_NE(msimg32, nullptr);
    EXPECT_EQ(platform::find_loaded_function("AlphaBlend"),
              reinterpret_cast<void*>(GetProcAddress(msimg32, "AlphaBlend")));
    FreeLibrary(msimg32);
}

}  // namespace
