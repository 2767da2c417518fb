#pragma once
// Small file helpers for tests: scratch folders that clean up after themselves.

#include <filesystem>
#include <string>

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// A fresh folder under the system's temporary folder, removed at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // A path inside, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // How many files and folders it holds.
    std::size_t entries() const;

private:
    std::filesystem::path path_;
};
