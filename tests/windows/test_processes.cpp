// Processes of the Windows backend: sibling programs and the executable's folder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "test_support.h"

namespace {

using platform::win32::widen;

// Each piece ends at a NUL, so bytes after the last NUL are dropped and two NULs in a row give an
// empty string. "a\0\0b" gives "a" and "", which lets the test tell an empty argument from a lost
// one.
std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            out.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// The child writes the arguments after the file name to that file, each ended by a NUL, and its
// exit status is their count. Status and contents are compared separately, so a merged, split or
// altered argument shows up in at least one of them.
TEST(RunSibling, ArgumentsArriveExactly) {
    const std::vector<std::string> awkward = {
        "plain",
        "two words",
        "",
        "tab\there",
        "quote\"inside",
        "\"",
        "\"quoted\"",
        "back\\slash",
        "C:\\Program Files\\",
        "ends in two\\\\",
        "back\\\"quote",
        "\\\\\"",
        "\\\\server\\share",
        "trailing space ",
        "Pr\xc3\xbc" "fung \xe2\x9c\x93 \xe4\xbe\xa1\xe6\xa0\xbc",
        "--psm 6",
    };
    test::TempFolder folder;
    const std::string out = folder.file("args.bin");
    for (const std::string& arg : awkward) {
        // Alone between neighbours, so a quoting slip shows as a merge or split.
        const std::vector<std::string> args = {"args", out, "[", arg, "]"};
        // Three is "[", the argument and "]". The brackets matter most for the empty string and
        // for arguments that end in backslashes, where a mistake would swallow the neighbour.
        EXPECT_EQ(platform::run_sibling_program("platform_child", args), 3) << arg;
        EXPECT_EQ(split_nul(test::read_file(out)), (std::vector<std::string>{"[", arg, "]"})) << arg;
    }
    // And all at once.
    std::vector<std::string> args = {"args", out};
    args.insert(args.end(), awkward.begin(), awkward.end());
    // The name carries ".exe" here and none above; both forms have to start the same program.
    EXPECT_EQ(platform::run_sibling_program("platform_child.exe", args), static_cast<int>(awkward.size()));
    EXPECT_EQ(split_nul(test::read_file(out)), awkward);
}

TEST(RunSibling, ReturnsTheExitStatusAndFailsForAMissingProgram) {
    // 258 does not fit in a byte: a status cut to eight bits would come back as 2.
    for (int status : {0, 3, 258})
        EXPECT_EQ(platform::run_sibling_program("platform_child", {"exit", std::to_string(status)}), status);
    try {
        platform::run_sibling_program("brimlook-no-such-program", {});
        ADD_FAILURE() << "started a missing program";
    } catch (const std::runtime_error& e) {
        // The call names the program without an extension, yet the message must hold the file name
        // that was looked for, ".exe" included.
        EXPECT_NE(std::string(e.what()).find("brimlook-no-such-program.exe"), std::string::npos) << e.what();
    }
}

TEST(RunSibling, InheritsTheStandardStreams) {
    test::TempFolder folder;
    const std::string log = folder.file("streams.txt");
    SECURITY_ATTRIBUTES no_inherit{sizeof no_inherit, nullptr, FALSE};
    HANDLE file = CreateFileW(widen(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &no_inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Not inheritable on purpose: the backend must hand its own copies on.
    HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE saved_err = GetStdHandle(STD_ERROR_HANDLE);
    // The standard handles belong to the whole process, so they are swapped just around the call
    // and put back before the file is closed. Otherwise the slots would go on naming a closed
    // handle.
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    SetStdHandle(STD_ERROR_HANDLE, file);
    const int status = platform::run_sibling_program("platform_child", {"print", "to the parent's output"});
    SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
    SetStdHandle(STD_ERROR_HANDLE, saved_err);
    CloseHandle(file);
    EXPECT_EQ(status, 0);
    // The first line is the argument and "err" is the child's line on standard error, so the text
    // shows that both streams reached the file and in which order.
    EXPECT_EQ(test::read_file(log), "to the parent's output\nerr\n");
}

TEST(ExecutableFolder, IsTheProgramsFolderEvenWithANonAsciiName) {
    EXPECT_EQ(platform::executable_folder(), test::own_folder());
    // A copy of the child in a folder whose name is no code page's.
    test::TempFolder base;
    const std::string folder = base.file("Brimlook Pr\xc3\xbc" "fung \xe2\x9c\x93 \xe4\xbe\xa1\xe6\xa0\xbc");
    ASSERT_TRUE(CreateDirectoryW(widen(folder).c_str(), nullptr));
    const std::string copy = folder + "\\platform_child.exe";
    // The copy is the new folder's sole file, so a sibling started from there has to be this same
    // program.
    ASSERT_TRUE(CopyFileW(widen(test::own_folder() + "\\platform_child.exe").c_str(), widen(copy).c_str(), TRUE));
    const std::string out = base.file("folder.txt");
    // The command line is passed on as it stands: its first word is merely the child's argv[0],
    // since the program to start is given separately. The output path is quoted because a
    // temporary path may contain spaces.
    const test::ChildResult r = test::run_child(copy, "platform_child folder \"" + out + "\"");
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    // The folder, then the status of a sibling started from there.
    EXPECT_EQ(test::read_file(out), folder + "\n7\n");
}

}  // namespace
