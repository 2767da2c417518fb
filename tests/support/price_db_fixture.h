#pragma once
// Shared set-up of the price store tests: a private temporary folder, the
// small answer used by most cases, and a store filled through a real download
// from a loopback server's POST /graphql.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_lines.h"
#include "files.h"
#include "loopback_server.h"
#include "prices/local_price_db.h"

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Items in answer order. Two share a name, one has a short name that equals
// its name but for case, one has a non-ASCII name, one has no name at all.
inline const char* const kSmallAnswer = R"({"data":{"items":[
{"id":"fmk","name":"Field med kit","shortName":"FMK","avg24hPrice":1200,"lastLowPrice":1100,
 "sellFor":[{"vendor":{"name":"Therapist"},"price":500,"currency":"RUB","priceRUB":500},
            {"vendor":{"name":""},"price":1,"currency":"RUB","priceRUB":1},
            {"vendor":{"name":"Jaeger"},"price":null,"currency":"RUB","priceRUB":null},
            {"price":7,"currency":"RUB","priceRUB":7}]},
{"id":"bp","name":"Backpack","shortName":"BP","avg24hPrice":900,"lastLowPrice":null},
{"id":"sug","name":"Pack of sugar","shortName":"Sugar","avg24hPrice":null,"lastLowPrice":80,"sellFor":[]},
{"id":"vest","name":"Scav Vest","shortName":"scav vest","lastLowPrice":5990},
{"id":"dup1","name":"Twin item","shortName":"T1","avg24hPrice":1},
{"id":"gru","name":"Grüne Tüte","shortName":"Tüte","avg24hPrice":3},
{"id":"dup2","name":"twin ITEM","shortName":"T2","avg24hPrice":2},
{"id":"anon","shortName":"Nameless"}
]}})";

inline const char* const kEmptyAnswer = R"({"data":{"items":[]}})";

// A store filled by one real download of answer; prints its lines to stdout.
inline std::unique_ptr<LocalPriceDB> downloaded_store(LoopbackServer& server, const std::string& db_file,
                                                      const std::string& answer = kSmallAnswer) {
    server.set_answer("/graphql", {.body = answer});
    auto db = LocalPriceDB::unloaded(server.url("/graphql"), db_file, 5.0);
    if (!db->update_database()) throw std::runtime_error("set-up download failed");
    return db;
}

// A cache file of one item, saved at last_update.
inline std::string tiny_cache(double last_update) {
    char number[64];
    std::snprintf(number, sizeof number, "%.6f", last_update);
    return std::string(R"({"items_by_name":{"salt":{"id":"s1","name":"Salt","shortName":"Salt"}},)") +
           R"("items_by_id":{"s1":{"id":"s1","name":"Salt","shortName":"Salt"}},"last_update":)" + number + "}";
}

// One refresh of the store and what it printed.
struct Refresh {
    bool ok;
    std::vector<std::string> lines;
};

inline Refresh update(LocalPriceDB& db) {
    capture_console();
    const bool ok = db.update_database();
    return {ok, lines_of(captured_console())};
}
