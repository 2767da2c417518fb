// Writes the cache file the store itself writes after downloading a price-API
// answer: make_cache ANSWER.json OUT.json
#include <cstdio>
#include <fstream>
#include <sstream>

#include "prices/local_price_db.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_cache ANSWER.json OUT.json\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream answer;
    answer << in.rdbuf();
    auto db = LocalPriceDB::unloaded("http://127.0.0.1:9/", argv[2]);
    const auto items = db->apply_api_answer(answer.str());
    if (!items) return 1;
    db->save_database();
    std::printf("%zu items written to %s\n", *items, argv[2]);
    return 0;
}
