// Files of the Windows backend: exclusive creation, write-through, replace.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "test_support.h"

namespace {

using platform::win32::widen;

// A name that needs UTF-8 all the way to the W functions.
const std::string awkward_name = "Pr\xc3\xbc" "fung \xe2\x9c\x93 \xe4\xbe\xa1\xe6\xa0\xbc.json";

// Writes through the returned stream, then checks the result twice: the bytes by reading the file
// back, the name by asking the file system for it.
TEST(CreateNewFile, WritesANewFileUnderItsUtf8Name) {
    test::TempFolder folder;
    const std::string path = folder.file(awkward_name);
    std::FILE* f = platform::create_new_file(path);
    ASSERT_NE(f, nullptr);
    std::fputs("{\"a\": 1}\n", f);
    // Runs while the stream is still open; closing it stays with the caller.
    platform::flush_to_disk(f);
    std::fclose(f);
    EXPECT_EQ(test::read_file(path), "{\"a\": 1}\n");  // binary: no "\r\n"
    // The name on disk is the intended one, not its bytes read as a code page.
    WIN32_FIND_DATAW found;
    // The wildcard keeps the awkward name out of the lookup, so a wrongly converted name would
    // still be found and then fail the comparison. The test puts one file in the folder, so the
    // first match is the one meant.
    HANDLE h = FindFirstFileW(widen(folder.file("*.json")).c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    EXPECT_EQ(std::wstring(found.cFileName), widen(awkward_name));
}

// Both refusals must come as a std::runtime_error whose text holds the path as it was passed in,
// in UTF-8.
TEST(CreateNewFile, RefusesAnExistingFileAndAMissingFolder) {
    test::TempFolder folder;
    const std::string existing = folder.file("cache.json");
    test::write_file(existing, "old");
    const std::string missing = folder.file("no such folder\\cache.json");
    for (const std::string& path : {existing, missing}) {
        try {
            std::FILE* f = platform::create_new_file(path);
            std::fclose(f);
            ADD_FAILURE() << "created " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    // Still "old": the refused call did not truncate the file either.
    EXPECT_EQ(test::read_file(existing), "old");
}

// The failed fputs only sets the stream's error state and its result is ignored here, so
// flush_to_disk is the one that has to report the lost text. The stream stays open after the throw
// and is closed by the test.
TEST(FlushToDisk, ReportsAFailedWrite) {
    test::TempFolder folder;
    const std::string path = folder.file("read-only-stream.txt");
    test::write_file(path, "x");
    std::FILE* f = _wfopen(widen(path).c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    std::fputs("cannot go into a read stream", f);
    EXPECT_THROW(platform::flush_to_disk(f), std::runtime_error);
    std::fclose(f);
}

// The first replace finds no target and creates it; the second finds "first" there and overwrites
// it. Each time the source name must be gone, as after a move.
TEST(Replace, MovesOverTheTargetOrCreatesIt) {
    test::TempFolder folder;
    const std::string source = folder.file("new.tmp");
    const std::string target = folder.file(awkward_name);
    test::write_file(source, "first");
    platform::replace_file(source, target);
    EXPECT_EQ(test::read_file(target), "first");
    EXPECT_FALSE(test::file_exists(source));
    test::write_file(source, "second");
    platform::replace_file(source, target);
    EXPECT_EQ(test::read_file(target), "second");
    EXPECT_FALSE(test::file_exists(source));
}

TEST(Replace, MissingSourceFailsAndLeavesTheTarget) {
    test::TempFolder folder;
    const std::string target = folder.file("cache.json");
    test::write_file(target, "old");
    EXPECT_THROW(platform::replace_file(folder.file("missing.tmp"), target), std::runtime_error);
    EXPECT_EQ(test::read_file(target), "old");
}

// The ways the program and others read the target while it is replaced.
struct Reader {
    const char* name;
    // Opens the path at once and keeps it open until the returned function is called, which each
    // test must do once.
    std::function<std::function<void()>(const std::string&)> open;  // returns "close"
};

const Reader readers[] = {
    {"std::ifstream",
     [](const std::string& path) -> std::function<void()> {
         // Shared because std::function needs a copyable callable and a stream cannot be copied.
         auto in = std::make_shared<std::ifstream>(widen(path).c_str(), std::ios::binary);
         EXPECT_TRUE(in->is_open());
         return [in] { in->close(); };
     }},
    {"fopen",
     [](const std::string& path) -> std::function<void()> {
         std::FILE* f = _wfopen(widen(path).c_str(), L"rb");
         // EXPECT, not ASSERT: a fatal assertion returns without a value, which this lambda cannot
         // do.
         EXPECT_NE(f, nullptr);
         return [f] { std::fclose(f); };
     }},
    {"CreateFileW sharing delete",
     [](const std::string& path) -> std::function<void()> {
         HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(h, INVALID_HANDLE_VALUE);
         return [h] { CloseHandle(h); };
     }},
};

TEST(Replace, WaitsForAReaderThatCloses) {
    for (const Reader& reader : readers) {
        test::TempFolder folder;
        const std::string source = folder.file("new.tmp");
        const std::string target = folder.file("cache.json");
        test::write_file(target, "old");
        test::write_file(source, "new");
        std::function<void()> close = reader.open(target);
        // launch::async forces a thread of its own. A deferred call would first run inside get(),
        // after close(), and never meet the open reader.
        auto replaced = std::async(std::launch::async, [&] { platform::replace_file(source, target); });
        // Closed while the replace is waiting (or after it went through,
        // where the reader does not block it).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close();
        // get() rethrows whatever replace_file threw on the other thread, so a replace that gave
        // up too early shows here.
        EXPECT_NO_THROW(replaced.get()) << reader.name;
        EXPECT_EQ(test::read_file(target), "new") << reader.name;
        EXPECT_FALSE(test::file_exists(source)) << reader.name;
    }
}

TEST(Replace, AReaderThatStaysFailsItClearly) {
    // The C runtime's readers do not share deletion, so they block the
    // replace; under Wine every reader does. (What Windows does with a reader
    // that shares deletion depends on its version and file system.)
    for (const Reader& reader : readers) {
        // Taken from the label in the table: "CreateFileW sharing delete" matches, "fopen" does
        // not. Rewording a label changes which readers are skipped.
        const bool shares_delete = std::string(reader.name).find("sharing delete") != std::string::npos;
        if (shares_delete && !test::under_wine()) continue;
        test::TempFolder folder;
        const std::string source = folder.file("new.tmp");
        const std::string target = folder.file("cache.json");
        test::write_file(target, "old");
        test::write_file(source, "new");
        std::function<void()> close = reader.open(target);
        try {
            // Called on this thread while the reader is open, and close() comes only afterwards,
            // so replace_file has to give up by itself for the test to go on.
            platform::replace_file(source, target);
            ADD_FAILURE() << reader.name << ": replaced an open file";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("cannot replace " + target), std::string::npos) << message;
            EXPECT_NE(message.find("another program"), std::string::npos) << message;
        }
        close();
        EXPECT_EQ(test::read_file(target), "old") << reader.name;
        // The new content survives under the source name, so a failed replace loses neither
        // version.
        EXPECT_EQ(test::read_file(source), "new") << reader.name;
    }
}

TEST(RemoveFile, RemovesAndNeverThrows) {
    test::TempFolder folder;
    const std::string path = folder.file(awkward_name);
    test::write_file(path, "x");
    platform::remove_file(path);
    EXPECT_FALSE(test::file_exists(path));
    EXPECT_NO_THROW(platform::remove_file(path));                 // already gone
    // The bytes FF and FE never occur in valid UTF-8, so this covers a path that has no proper
    // wide form, and that must not throw either.
    EXPECT_NO_THROW(platform::remove_file("not UTF-8 \xff\xfe"));  // not even a name
}

}  // namespace
