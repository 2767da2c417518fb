// Price store on the real 4,099-item list: loading the ~10 MB cache file with
// its indexes, an exact lookup, and a lookup that misses every step.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "base/json_text.h"
#include "base/text_normalize.h"
#include "prices/cache_file.h"
#include "prices/local_price_db.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The cache file the store writes after downloading tests/data/api-answer.json.
const std::string& cache_path() {
    static const std::string path = [] {
        rapidjson::Document answer = json::document(read_file(BRIMLOOK_TEST_DATA "/api-answer.json"));
        const auto& items = answer["data"]["items"];
        rapidjson::Document cache(rapidjson::kObjectType);
        auto& a = cache.GetAllocator();
        rapidjson::Value by_name(rapidjson::kObjectType), by_id(rapidjson::kObjectType);
        for (const auto& item : items.GetArray()) {
            const std::string name = unicode_lower(item["name"].GetString());
            const std::string short_name = unicode_lower(item["shortName"].GetString());
            auto put = [&](rapidjson::Value& map, const std::string& key) {
                auto it = map.FindMember(key);
                if (it != map.MemberEnd()) {
                    it->value.CopyFrom(item, a);
                } else {
                    map.AddMember(rapidjson::Value(key, a), rapidjson::Value(item, a), a);
                }
            };
            put(by_id, item["id"].GetString());
            put(by_name, name);
            if (!short_name.empty() && short_name != name) put(by_name, short_name);
        }
        cache.AddMember("items_by_name", by_name, a);
        cache.AddMember("items_by_id", by_id, a);
        cache.AddMember("last_update", 1.7e9, a);
        rapidjson::StringBuffer out;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
        writer.SetIndent(' ', 2);
        cache.Accept(writer);
        const std::string file = BRIMLOOK_BUILD_DIR "/bench_price_database.json";
        std::ofstream(file, std::ios::binary) << out.GetString();
        return file;
    }();
    return path;
}

const LocalPriceDB& store() {
    static const auto db = LocalPriceDB::load_read_only(cache_path());
    return *db;
}

void BM_LoadCache(benchmark::State& state) {
    const std::string& path = cache_path();
    std::size_t bytes = read_file(path).size();
    for (auto _ : state) {
        auto db = LocalPriceDB::load_read_only(path);
        benchmark::DoNotOptimize(db->item_count());
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every real name in turn, as the game writes it.
void BM_ExactLookup(benchmark::State& state) {
    const LocalPriceDB& db = store();
    rapidjson::Document items = json::document(read_file(BRIMLOOK_TEST_DATA "/items.json"));
    std::vector<std::string> names;
    for (const auto& item : items.GetArray()) names.emplace_back(item["name"].GetString());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.search_item(names[i]));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_ExactLookup)->Unit(benchmark::kMicrosecond);

// Texts that are no key, clean to no key, are near no name and share no word
// with any key containing them: every step runs in full. The longer one
// allows more edits, so more names pass the length filter.
void BM_MissEveryStep(benchmark::State& state) {
    const LocalPriceDB& db = store();
    const std::string text =
        state.range(0) == 0 ? "Qwxz vbnmlk jhgf" : "Zqxj wvkp yyrr ffgh qqtt zzkk vvbb jjxx mmww ppqq llzz kkjj";
    if (db.search_item(text)) throw std::runtime_error("the miss text found an item");
    for (auto _ : state) benchmark::DoNotOptimize(db.search_item(text));
    state.SetLabel(std::to_string(text.size()) + " characters");
}
BENCHMARK(BM_MissEveryStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same with the Russian names beside the list (the game's own, from
// tests/data/locales): every step runs in English and in Russian.
const LocalPriceDB& russian_store() {
    static const auto db = [] {
        rapidjson::Document locale = json::document(read_file(BRIMLOOK_TEST_DATA "/locales/ru.json"));
        LocalNames names;
        names.language = "ru";
        for (const auto& m : locale.GetObject())
            names.by_id[m.name.GetString()] = {m.value["name"].GetString(), m.value["shortName"].GetString()};
        write_names_file(names_file(cache_path(), "ru"), names);
        return LocalPriceDB::load_read_only(cache_path(), *find_game_language("ru"));
    }();
    return *db;
}

void BM_MissEveryStepRussian(benchmark::State& state) {
    const LocalPriceDB& db = russian_store();
    const std::string text =
        state.range(0) == 0 ? "Щжэю фывапр олдж" : "Щжэю фывапр олджэ йцук енгш щзхъ ячсм итьб южэд лорп";
    if (db.search_item(text)) throw std::runtime_error("the miss text found an item");
    for (auto _ : state) benchmark::DoNotOptimize(db.search_item(text));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_MissEveryStepRussian)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
