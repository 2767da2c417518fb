// The value and needs indexes over the generator's whole regular set: the
// 4,099 records the store's merge builds, and the tasks (with their names
// file) and hideout files parsed and counted.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "prices/item_needs.h"
#include "prices/item_uses.h"
#include "prices/item_value.h"
#include "prices/price_sources.h"

namespace {

const std::string kDir = std::string(BRIMLOOK_PRICE_FILES) + "/base/regular/";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const PriceSnapshot& records() {
    static const std::shared_ptr<PriceSnapshot> snap = [] {
        PriceFileBodies bodies{json::Text(read_file(kDir + "items")), json::Text(read_file(kDir + "items_en")),
                               json::Text(read_file(kDir + "traders")), json::Text(read_file(kDir + "traders_en"))};
        return list_from_price_files(bodies).snapshot;
    }();
    return *snap;
}

struct Texts {
    std::string tasks = read_file(kDir + "tasks");
    std::string tasks_names = read_file(kDir + "tasks_en");
    std::string hideout = read_file(kDir + "hideout");
    NeedsFiles files() const { return {tasks, tasks_names, hideout}; }
};
const Texts& texts() {
    static const Texts t;
    return t;
}

// Every item's value, as the tooltips of a whole list would need them.
std::vector<ItemValue> all_values(const PriceSnapshot& snap) {
    std::vector<ItemValue> values;
    values.reserve(snap.items.size());
    for (const Item& item : snap.items) values.push_back(item_value(item, FleaRates{}, 3, 51));
    return values;
}

void BM_ValueIndex(benchmark::State& state) {
    const PriceSnapshot& snap = records();
    for (auto _ : state) {
        std::vector<ItemValue> values = all_values(snap);
        benchmark::DoNotOptimize(values);
    }
    state.counters["items"] = static_cast<double>(snap.items.size());
}
BENCHMARK(BM_ValueIndex)->Unit(benchmark::kMillisecond);

void BM_NeedsIndex(benchmark::State& state) {
    const NeedsFiles files = texts().files();
    for (auto _ : state) {
        NeedsIndex needs = item_needs(files, GameMode::regular);
        benchmark::DoNotOptimize(needs);
    }
}
BENCHMARK(BM_NeedsIndex)->Unit(benchmark::kMillisecond);

// The provider's own pve barters (809) and crafts (211), read and counted
// as a refresh does.
void BM_UsesIndex(benchmark::State& state) {
    const std::string real = std::string(BRIMLOOK_TEST_DATA) + "/real/pve/";
    const std::string barters = read_file(real + "barters"), crafts = read_file(real + "crafts"),
                      hideout = read_file(real + "hideout");
    for (auto _ : state) {
        UsesIndex uses = item_uses({barters, crafts, hideout, std::nullopt}, GameMode::pve);
        benchmark::DoNotOptimize(uses);
    }
}
BENCHMARK(BM_UsesIndex)->Unit(benchmark::kMillisecond);

// What a refresh adds to the store's work: both, one after the other.
void BM_BothIndexes(benchmark::State& state) {
    const PriceSnapshot& snap = records();
    const NeedsFiles files = texts().files();
    for (auto _ : state) {
        std::vector<ItemValue> index = all_values(snap);
        NeedsIndex needs = item_needs(files, GameMode::regular);
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(needs);
    }
}
BENCHMARK(BM_BothIndexes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
