/*
 * Reads and writes whole files byte for byte and makes randomly named scratch folders that are
 * deleted with their object.
 */
#include "files.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << content;
}

ScratchDir::ScratchDir() {
    // One generator per thread, so threads share no state; a name that still clashes is caught
    // when the folder is created.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("brimlook-test-" + std::to_string(random()));
        // create_directory is false when the name is taken: try another.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

ScratchDir::~ScratchDir() {
    // With an error_code a failed removal is ignored instead of thrown, which in a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Counts direct children only, not what subfolders hold.
std::size_t ScratchDir::entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator{}));
}
