#pragma once
// The store's files on disk: read whole for a parse, and written beside the
// old file and moved over it only when complete and flushed, so a crash
// leaves the old or the new file, never half.

#include <cstdio>
#include <functional>
#include <string>

#include "base/json_text.h"

// Throws std::runtime_error with the system's reason.
json::Text read_file_text(const std::string& path);

// write(f) fills the new file; false from it is a failure to encode. Throws
// std::runtime_error naming the file on any failure, leaving the old file.
void write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write);
