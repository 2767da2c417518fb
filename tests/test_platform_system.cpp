// The system part of the platform layer: files replaced whole, exclusive
// creation, sibling programs, the console interrupt, the executable's folder.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "eventually.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Tests the platform layer against real files, a real child process and a real signal. The program
// has two parts to play: started normally it runs the tests, and started with this flag first it
// writes down the arguments it was given and leaves. The process test launches this same
// executable by name, so the built file has to stay test_platform_system and lie where sibling
// programs are looked for. The console test changes the process-wide SIGINT handler and sets the
// default again at its end.
const char* const kEchoFlag = "--echo-arguments";

TEST(Files, ReplaceSwapsTheWholeFileUnderAnOpenReader) {
    ScratchDir dir;
    const std::string target = dir.file("price_database.json");
    const std::string temp = dir.file("price_database.json.tmp");
    write_file(target, "old contents");
    std::ifstream reader(target, std::ios::binary);  // a reader in the middle of a load
    ASSERT_TRUE(reader);

    // Flushing and closing come before the replace, so the new text is complete by the time it
    // takes over the target's name.
    std::FILE* f = platform::create_new_file(temp);
    std::fputs("new contents", f);
    platform::flush_to_disk(f);
    std::fclose(f);
    platform::replace_file(temp, target);

    std::string old_text;
    std::getline(reader, old_text);
    EXPECT_EQ(old_text, "old contents") << "the open reader keeps the file it opened";
    EXPECT_EQ(read_file(target), "new contents");
    EXPECT_FALSE(fs::exists(temp));
    // The target alone may be left, so a backup or second temporary file left by the replace would
    // show here.
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(Files, FailuresSayWhy) {
    ScratchDir dir;
    const std::string taken = dir.file("taken");
    write_file(taken, "x");
    const struct {
        const char* label;
        std::function<void()> call;
        const char* says;
    } cases[] = {
        {"creating a file that exists", [&] { platform::create_new_file(taken); }, "cannot create"},
        {"creating in a missing folder", [&] { platform::create_new_file(dir.file("no/such/file")); }, "cannot create"},
        {"replacing from a missing file", [&] { platform::replace_file(dir.file("absent"), taken); }, "cannot replace"},
    };
    // Each call has to throw a std::runtime_error whose text holds the given words. Returning
    // normally is recorded as a failure, and the loop goes on to the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // This file was the target of a refused creation and of a failed replace, so its single letter
    // shows that neither touched it.
    EXPECT_EQ(read_file(taken), "x");
    EXPECT_NO_THROW(platform::remove_file(dir.file("absent")));
}

TEST(Process, SiblingProgramGetsItsArgumentsAndGivesItsStatus) {
    // These are arguments that command-line quoting easily spoils: a space, an empty one, an inner
    // quote, a backslash at the very end and letters outside ASCII.
    const std::vector<std::string> args = {kEchoFlag,       "plain",         "two words", "",
                                           "quote\"inside", "back\\slash\\", "Grüne Tüte"};
    ScratchDir dir;
    const std::string out = dir.file("out.txt");
    std::vector<std::string> with_out = args;
    // The path goes in after the flag, so the child finds the flag in argv[1], the path in argv[2]
    // and the rest from argv[3]. The list without the path stays as the expectation.
    with_out.insert(with_out.begin() + 1, out);
    EXPECT_EQ(platform::run_sibling_program("test_platform_system", with_out), 7);
    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> seen;
    // The empty argument comes back as an empty line, so six entries are expected. An argument
    // holding a newline would be split in two here.
    for (std::string line; std::getline(in, line);) seen.push_back(line);
    EXPECT_EQ(seen, std::vector<std::string>(args.begin() + 1, args.end()));

    // A program that cannot be started is reported as status 127, the shell's number for a command
    // not found, and not as an exception.
    EXPECT_EQ(platform::run_sibling_program("no-such-program-of-brimlook", {}), 127);
}

TEST(Process, ExecutableFolderLocalTimeAndLoadedFunctions) {
    const fs::path folder = platform::executable_folder();
    EXPECT_TRUE(fs::exists(folder / "test_platform_system")) << folder;

    const std::time_t when = 1797000000;
    const std::tm mine = platform::local_time(when);
    // localtime returns a pointer to shared storage, so its result is copied at once.
    const std::tm theirs = *std::localtime(&when);
    EXPECT_EQ(std::mktime(const_cast<std::tm*>(&mine)), std::mktime(const_cast<std::tm*>(&theirs)));
    EXPECT_EQ(mine.tm_hour, theirs.tm_hour);

    EXPECT_NE(platform::find_loaded_function("strlen"), nullptr);
    EXPECT_EQ(platform::find_loaded_function("brimlook_no_such_function"), nullptr);
}

std::atomic<int> plain_handler_calls{0};
extern "C" void plain_handler(int) { ++plain_handler_calls; }

TEST(Console, InterruptReachesTheWatchOnceThenTheOldHandlerIsBack) {
    // Set before the watch begins, so that there is a handler for it to put back.
    std::signal(SIGINT, plain_handler);
    std::atomic<int> calls{0};
    {
        auto watch = platform::watch_console_interrupt([&] { ++calls; });
        std::raise(SIGINT);
        // The callback may run a moment after raise returns, hence the atomic counter and the wait
        // of up to two seconds.
        EXPECT_TRUE(eventually([&] { return calls != 0; }, 2.0));
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(plain_handler_calls, 0);
    std::raise(SIGINT);
    EXPECT_EQ(plain_handler_calls, 1) << "the handler from before the watch is restored";
    EXPECT_EQ(calls, 1);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace

// As a sibling program: writes its arguments after the output file, one a
// line, and ends with status 7.
int main(int argc, char** argv) {
    // Decided before GoogleTest sees the arguments. Three of them guarantee that argv[2], the
    // output path, is there.
    if (argc >= 3 && std::strcmp(argv[1], kEchoFlag) == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
        return 7;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
