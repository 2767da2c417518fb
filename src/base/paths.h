#pragma once
// Paths from and to UTF-8 text. A plain std::string path means the system's
// narrow code page on Windows; these keep every path UTF-8 on every system.

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
