/*
 * Picks the cell records out of mixed output lines, skipping any that do not fit the format, and
 * loads whole files as raw bytes.
 */
#include "scene.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::vector<Cell> parse_layout(const std::vector<std::string>& lines) {
    std::vector<Cell> cells;
    for (const auto& line : lines) {
        if (line.rfind("cell ", 0) != 0) continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // The prefix holds no tab, so tab is at least 5 and the length cannot wrap. "cell 2 3 410
        // 250 r7" gives col 2, row 3, centre (410, 250).
        std::istringstream in(line.substr(5, tab - 5));
        Cell c;
        if (!(in >> c.col >> c.row >> c.x >> c.y >> c.id)) continue;
        c.name = line.substr(tab + 1);
        cells.push_back(std::move(c));
    }
    return cells;
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace e2e
