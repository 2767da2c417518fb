#pragma once
// A child process with its standard output and error read line by line, for
// driving the real programs in whole-program tests and the demo.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace e2e {

class Process {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;
    // Starts argv[0] (a path) with argv, in cwd when given, with env added to
    // this process's environment. Standard input is /dev/null.
    Process(std::vector<std::string> argv, std::filesystem::path cwd = {}, Env env = {});
    ~Process();  // kills the child when it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Copies every line to this process's standard output as it arrives,
    // prefixed ("" for none).
    void echo(std::string prefix);

    // The first standard output line, from line `from` on, that contains
    // needle, waiting up to timeout seconds; its index is stored in *index.
    std::optional<std::string> wait_for_line(std::string_view needle, double timeout_seconds, std::size_t from = 0,
                                             std::size_t* index = nullptr);
    std::vector<std::string> out_lines() const;
    std::vector<std::string> err_lines() const;

    // Exit status (or 128 + signal) once the child ends within timeout.
    std::optional<int> wait_exit(double timeout_seconds);
    void send_signal(int sig);
    pid_t pid() const { return pid_; }

private:
    void read_loop(int fd, bool is_err);

    pid_t pid_ = -1;
    std::optional<int> status_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> out_, err_;
    std::optional<std::string> echo_prefix_;
    std::thread out_reader_, err_reader_;
};

}  // namespace e2e
