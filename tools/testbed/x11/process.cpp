/*
 * Starts a child program with its stdout and stderr on pipes and has two threads cut them into
 * lines for out_ and err_. mutex_ guards the lines and the echo prefix, and changed_ wakes
 * wait_for_line when lines arrive. status_ stays empty until wait_exit reaps the child, and the
 * destructor and send_signal go by it. It is not under mutex_, so the calls that use it belong on
 * one thread.
 */
#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

Process::Process(std::vector<std::string> argv, std::filesystem::path cwd, Env env) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        // stderr is the pipe by now, so the parent finds this among err_lines().
        std::fprintf(stderr, "exec %s failed\n", args[0]);
        // _exit skips the exit handlers and unflushed output copied from the parent by fork.
        _exit(127);
    }
    // The parent must give up its write ends, or the readers would never see end of file.
    close(out[1]);
    close(err[1]);
    out_reader_ = std::thread([this, fd = out[0]] { read_loop(fd, false); });
    err_reader_ = std::thread([this, fd = err[0]] { read_loop(fd, true); });
}

Process::~Process() {
    if (!status_) {
        kill(pid_, SIGKILL);
        wait_exit(10);
    }
    // The readers return at end of file, so the child is ended first.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
}

void Process::echo(std::string prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_prefix_ = std::move(prefix);
}

void Process::read_loop(int fd, bool is_err) {
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        std::size_t pos;
        // A read may stop within a line: "ab\ncd" stores "ab" and keeps "cd" for the next read.
        while ((pos = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, pos);
            pending.erase(0, pos + 1);
            std::lock_guard<std::mutex> lock(mutex_);
            if (echo_prefix_) {
                std::fprintf(is_err ? stderr : stdout, "%s%s\n", echo_prefix_->c_str(), line.c_str());
                std::fflush(is_err ? stderr : stdout);
            }
            (is_err ? err_ : out_).push_back(std::move(line));
            changed_.notify_all();
        }
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending.empty()) (is_err ? err_ : out_).push_back(pending);
    changed_.notify_all();
}

// Passing the returned index plus one as from finds the next match.
std::optional<std::string> Process::wait_for_line(std::string_view needle, double timeout_seconds, std::size_t from,
                                                  std::size_t* index) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
    std::unique_lock<std::mutex> lock(mutex_);
    // Kept across wake-ups, so no line is searched twice.
    std::size_t next = from;
    for (;;) {
        for (; next < out_.size(); ++next) {
            if (out_[next].find(needle) != std::string::npos) {
                if (index) *index = next;
                return out_[next];
            }
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
}

std::vector<std::string> Process::out_lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
}

std::vector<std::string> Process::err_lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_;
}

std::optional<int> Process::wait_exit(double timeout_seconds) {
    if (status_) return status_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
    for (;;) {
        int st = 0;
        // WNOHANG returns at once, so a timeout of 0 still checks once.
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // Death by a signal is reported as in a shell: SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Process::send_signal(int sig) {
    // Once the child is reaped, its pid may belong to another process.
    if (!status_) kill(pid_, sig);
}

}  // namespace e2e
