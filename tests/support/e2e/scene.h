#pragma once
// Pieces of a whole-program scene: a loopback price API serving a fixed
// answer, and the practice stash's cell layout.

#include <memory>
#include <string>
#include <vector>

namespace e2e {

// Serves `answer` to every POST /graphql on 127.0.0.1 (a free port).
class PriceApi {
public:
    explicit PriceApi(std::string answer);
    ~PriceApi();
    PriceApi(const PriceApi&) = delete;
    PriceApi& operator=(const PriceApi&) = delete;
    std::string url() const;  // http://127.0.0.1:PORT/graphql
    int requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct Cell {
    int col = 0, row = 0, x = 0, y = 0;  // x, y: the cell's centre on screen
    std::string id, name;
};

// Parses the practice window's "cell COL ROW X Y ID<TAB>NAME" lines.
std::vector<Cell> parse_layout(const std::vector<std::string>& lines);

std::string read_text_file(const std::string& path);

}  // namespace e2e
