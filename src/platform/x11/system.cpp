// The system part of the POSIX backend: files, process, console and clock.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"

namespace platform {

namespace {

// Reads errno, so it has to run before any other call that may change it.
std::string reason() { return std::strerror(errno); }

// The handler only writes to a pipe; the watcher thread does the rest.
std::atomic<int> interrupt_write_fd{-1};

// Runs in signal context, so it keeps to an atomic load and write(). With no watch alive the
// descriptor is -1 and the signal is dropped.
extern "C" void on_interrupt_signal(int) {
    const int fd = interrupt_write_fd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
}

class PosixInterruptWatch : public InterruptWatch {
public:
    explicit PosixInterruptWatch(std::function<void()> on_interrupt) {
        // Non-blocking serves both ends: the watcher's read loop stops once the pipe is empty, and
        // the handler never hangs on a full one. O_CLOEXEC keeps the pipe out of programs started
        // by run_sibling_program.
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe: " + reason());
        // Published before the handler is installed, so that the first signal already finds the
        // pipe.
        interrupt_write_fd = fds_[1];
        struct sigaction action {};
        action.sa_handler = on_interrupt_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
        // The same pipe carries the watch's own end: a byte of value 0.
        watcher_ = std::thread([this, on_interrupt = std::move(on_interrupt)] {
            pollfd p{fds_[0], POLLIN, 0};
            while (true) {
                if (poll(&p, 1, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                char byte = 0;
                // All waiting bytes are drained before deciding: if an interrupt and the end byte
                // arrive together, both flags are set and on_interrupt still runs.
                bool interrupted = false;
                bool done = false;
                while (read(fds_[0], &byte, 1) > 0) (byte ? interrupted : done) = true;
                if (interrupted) {
                    // A second interrupt ends the program the usual way.
                    sigaction(SIGINT, &previous_, nullptr);
                    // Called on the watcher thread, at most once per watch. It must not destroy
                    // the watch, whose destructor joins this very thread.
                    on_interrupt();
                }
                if (done || interrupted) return;
            }
        });
    }
    // The order matters: detach the handler, wake the watcher with the 0 byte, join it, and only
    // then close the descriptors it polls. After an interrupt the watcher has already returned or
    // is finishing on_interrupt, which join waits for.
    ~PosixInterruptWatch() override {
        interrupt_write_fd = -1;
        sigaction(SIGINT, &previous_, nullptr);
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(fds_[1], &byte, 1);
        watcher_.join();
        close(fds_[0]);
        close(fds_[1]);
    }

private:
    int fds_[2] = {-1, -1};
    struct sigaction previous_ {};
    std::thread watcher_;
};

}  // namespace

// Administrator on POSIX: running as the superuser. geteuid cannot fail.
bool is_administrator() { return geteuid() == 0; }

void prepare_console() {}

std::unique_ptr<InterruptWatch> watch_console_interrupt(std::function<void()> on_interrupt) {
    return std::make_unique<PosixInterruptWatch>(std::move(on_interrupt));
}

// Empty when the link cannot be read; /opt/app/bin/tool gives /opt/app/bin.
std::string executable_folder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

std::string roaming_app_data_folder() { return {}; }

std::tm local_time(std::time_t when) {
    std::tm out{};
    localtime_r(&when, &out);
    return out;
}

void* find_loaded_function(const char* name) { return dlsym(RTLD_DEFAULT, name); }

// Returns the child's exit code, 127 if it could not be executed, or 128 plus the signal that
// killed it: SIGKILL (9) gives 137. Throws only for failures on the parent's side.
int run_sibling_program(const std::string& name, const std::vector<std::string>& args) {
    const std::string folder = executable_folder();
    const std::string path = folder.empty() ? name : folder + "/" + name;
    std::vector<char*> argv;
    // argv borrows the characters of path and args, so neither may change before execv.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Output still buffered here would otherwise appear after the child's.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + path + ": " + reason());
    if (pid == 0) {
        execv(path.c_str(), argv.data());
        const std::string message = "cannot start " + path + ": " + reason() + "\n";
        [[maybe_unused]] ssize_t n = write(2, message.data(), message.size());
        // _exit, not exit: the parent's atexit handlers must not run in the forked copy.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waiting for " + path + ": " + reason());
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::FILE* create_new_file(const std::string& path) {
    // O_EXCL makes an existing path an error instead of truncating it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + reason());
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        // Saved first, since close and unlink may overwrite errno.
        const std::string why = reason();
        ::close(fd);
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
    return f;
}

void flush_to_disk(std::FILE* file) {
    // ferror can report an older failure that sets no errno now; clearing it keeps a stale,
    // unrelated reason out of the message.
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file))
        throw std::runtime_error("cannot write: " + (errno ? reason() : std::string("stream error")));
    // fflush only hands the data to the kernel; fsync waits for the device.
    if (fsync(fileno(file)) != 0) throw std::runtime_error("cannot sync: " + reason());
}

// rename swaps the target in one step, but only within one file system. Flush the source with
// flush_to_disk first, or a crash may leave the new name on incomplete data.
void replace_file(const std::string& source, const std::string& target) {
    if (std::rename(source.c_str(), target.c_str()) != 0)
        throw std::runtime_error("cannot replace " + target + ": " + reason());
    // Make the rename itself durable; a failure here loses nothing.
    const std::string parent = std::filesystem::path(target).parent_path().string();
    const std::string dir = parent.empty() ? std::string(".") : parent;
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
}

void remove_file(const std::string& path) noexcept { ::unlink(path.c_str()); }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

std::string system_root_certificates() { return {}; }

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    // Transparent huge pages come only in aligned 2 MiB pieces: map a little
    // more and start at the first boundary.
    constexpr std::size_t huge = 2u << 20;
    mapped_ = size + huge;
    mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    // Rounds up to a 2 MiB boundary: a mapping at 0x101000 gives 0x200000.
    const auto start = (reinterpret_cast<std::uintptr_t>(mapping_) + huge - 1) & ~(huge - 1);
    data_ = reinterpret_cast<char*>(start);
    // A hint (without it, ordinary pages), to the end of the last large
    // page: the slack mapped above makes room for it.
    if (size_ >= huge) madvise(data_, (size_ + huge - 1) & ~(huge - 1), MADV_HUGEPAGE);
}

void advise_large_pages(void* data, std::size_t size) {
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

LargeBuffer::~LargeBuffer() {
    // Unmaps from mapping_, not data_, which may lie further in.
    if (mapping_) munmap(mapping_, mapped_);
}

}  // namespace platform
