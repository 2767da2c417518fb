/*
 * Reads whole files into memory and writes files by way of a temporary one. The reader waits out a
 * short denial of access, then measures and reads through the same open stream. The writer hands
 * an open file to its callback, then flushes, closes and moves it in that order, so the final path
 * is untouched until the content is complete.
 */
#include "prices/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/paths.h"
#include "platform/platform.h"

json::Text read_file_text(const std::string& path) {
    const std::filesystem::path file = utf8_path(path);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) throw std::runtime_error(error.message());
    if (!std::filesystem::is_regular_file(status)) throw std::runtime_error("not a regular file");
    // On Windows a file being replaced cannot be opened for a moment.
    std::ifstream in(file, std::ios::binary);
    // Up to 50 waits of 10 ms, about half a second; an error other than EACCES ends the loop at
    // once.
    for (int attempt = 0; !in && errno == EACCES && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        in.clear();
        in.open(file, std::ios::binary);
    }
    if (!in) throw std::runtime_error(std::strerror(errno));
    // The size of the file opened, not of the path: the store may replace
    // the file between the two.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) throw std::runtime_error("read error");
    const auto size = static_cast<std::size_t>(end);
    json::Text text = json::Text::of_size(size);
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file cut short after it was measured yields fewer bytes and is refused rather than parsed
    // in part.
    if (static_cast<std::size_t>(in.gcount()) != size || in.bad()) throw std::runtime_error("read error");
    return text;
}

void write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep parallel writers, in this process or another, from
    // sharing a temporary file.
    const std::string temp = path + ".tmp-" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++);
    std::FILE* f = platform::create_new_file(temp);
    auto fail = [&](const std::string& what) {
        std::fclose(f);
        platform::remove_file(temp);
        throw std::runtime_error(what);
    };
    if (!write(f)) fail("cannot encode " + temp);
    try {
        platform::flush_to_disk(f);
    } catch (const std::exception& e) {
        fail(std::string(e.what()) + " (" + temp + ")");
    }
    if (std::fclose(f) != 0) {
        // Saved first, as removing the file may overwrite errno. fail() cannot serve here: it
        // would close f a second time.
        const int err = errno;
        platform::remove_file(temp);
        throw std::runtime_error("cannot write " + temp + ": " + std::strerror(err));
    }
    try {
        platform::replace_file(temp, path);
    } catch (...) {
        platform::remove_file(temp);
        throw;
    }
}
