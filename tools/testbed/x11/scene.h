#pragma once
// Pieces of a whole-program scene: the practice stash's cell layout. (The
// price API is a LoopbackServer, loopback_server.h.)

#include <string>
#include <vector>

namespace e2e {

struct Cell {
    int col = 0, row = 0, x = 0, y = 0;  // x, y: the cell's centre on screen
    std::string id, name;
};

// Parses the practice window's "cell COL ROW X Y ID<TAB>NAME" lines.
std::vector<Cell> parse_layout(const std::vector<std::string>& lines);

std::string read_text_file(const std::string& path);

}  // namespace e2e
