#pragma once
// Helpers shared by the Windows backend's tests.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace test {

// True when the tests run under Wine rather than on Windows.
bool under_wine();

// A new empty folder (UTF-8 path) removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& name_part = "brimlook-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Folder of the running test program (found without the code under test).
std::string own_folder();

struct ChildResult {
    unsigned long exit_code = 0;
    std::string output;  // standard output and error together
};

// Runs a program with the command line as given, standard output and error
// into a file, and waits. `flags` go to CreateProcessW (CREATE_NEW_CONSOLE...).
ChildResult run_child(const std::string& program, const std::string& command_line, unsigned long flags = 0);

// Waits until `done` holds, polling; false when the deadline passed first.
// The deadline only keeps a broken test from hanging.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(15));

}  // namespace test
