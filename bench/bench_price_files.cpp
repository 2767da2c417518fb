// The price files as the store takes them: the merge of the generator's set
// (7 MB items) and of a 17 MB items file (the same items, each padded with
// members the store skips, as the live file's are), a whole refresh from a
// file server on loopback, and a refresh where every file answers 304.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>

#include "files.h"
#include "prices/item_uses.h"
#include "prices/local_price_db.h"
#include "prices/price_sources.h"

namespace {

const std::string kBase = std::string(BRIMLOOK_PRICE_FILES) + "/base";

// Members the store never reads, about 2.5 kB an item, as the live file's
// properties, slots and image links are.
std::string padded_items(const std::string& items) {
    std::string filler = R"("filler":{"slots":[)";
    for (int i = 0; i < 14; ++i) {
        if (i) filler += ",";
        filler += R"({"id":"5a7c74b3e899ef0014332c29","name":"mod_mount_00)" + std::to_string(i) +
                  R"(","required":false,"filters":{"allowedItems":["57486e672459770abd687134","5c0a2cec0db834001b7ce47d"]},"ergonomics":-1.5})";
    }
    filler += "]},";
    std::string out;
    out.reserve(items.size() * 5 / 2);
    const std::string start = R"({"id":")";
    std::size_t pos = 0;
    for (std::size_t at; (at = items.find(start, pos)) != std::string::npos; pos = at + 1) {
        out.append(items, pos, at + 1 - pos);
        out += filler;
    }
    out.append(items, pos, std::string::npos);
    return out;
}

// The four files as downloaded, kept whole: each parse spends its own copy.
struct Downloaded {
    std::string items, items_names, traders, traders_names;
    PriceFileBodies copy() const {
        return {json::Text(items), json::Text(items_names), json::Text(traders), json::Text(traders_names)};
    }
};

Downloaded base_bodies() {
    const std::string dir = kBase + "/regular/";
    return {read_file(dir + "items"), read_file(dir + "items_en"), read_file(dir + "traders"),
            read_file(dir + "traders_en")};
}

const Downloaded& bodies(bool large) {
    static const Downloaded base = base_bodies();
    static const Downloaded padded = [] {
        Downloaded b = base_bodies();
        b.items = padded_items(b.items);
        return b;
    }();
    return large ? padded : base;
}

// Resident memory in kB: now, and the peak since the last reset (Linux).
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What the merge adds to the downloaded bodies, measured once in this
// process before anything has been freed for reuse.
double merge_peak_mb(bool large) {
    PriceFileBodies copy = bodies(large).copy();
    const long before = status_kb("VmRSS:");
    reset_peak();
    FetchResult r = list_from_price_files(copy);
    benchmark::DoNotOptimize(r.count);
    return static_cast<double>(status_kb("VmHWM:") - before) / 1024.0;
}

void BM_MergePriceFiles(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    static const double peaks[2] = {merge_peak_mb(false), merge_peak_mb(true)};
    const Downloaded& source = bodies(large);
    state.counters["items_MB"] = static_cast<double>(source.items.size()) / 1e6;
    state.counters["peak_above_bodies_MB"] = peaks[large ? 1 : 0];
    for (auto _ : state) {
        state.PauseTiming();
        PriceFileBodies copy = source.copy();
        state.ResumeTiming();
        FetchResult r = list_from_price_files(copy);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(BM_MergePriceFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A file server in a process of its own (Python's, which answers
// If-Modified-Since), so what is measured is the store's alone.
class FileServer {
public:
    explicit FileServer(const std::filesystem::path& dir) {
        port_ = 20000 + static_cast<int>(std::time(nullptr) % 20000);
        const std::string start = "python3 -m http.server --bind 127.0.0.1 --directory '" + dir.string() + "' " +
                                  std::to_string(port_) + " >/dev/null 2>&1 & echo $! > '" + pid_.file("pid") + "'";
        if (std::system(start.c_str()) != 0) throw std::runtime_error("no Python server");
    }
    ~FileServer() { std::system(("kill $(cat '" + pid_.file("pid") + "')").c_str()); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    ScratchDir pid_;
    int port_ = 0;
};

// A store with its first list from the server (retried while it starts).
std::unique_ptr<LocalPriceDB> first_list(const FileServer& server, const ScratchDir& dir) {
    auto db = LocalPriceDB::unloaded(PriceSources{server.url(), "", GameMode::regular}, dir.file("c.json"));
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (db->update_database()) return db;
        std::system("sleep 0.1");
    }
    throw std::runtime_error("first download failed");
}

// The barters and crafts part of a refresh, on the provider's own pve files:
// the counts per item and the crafts indexed (target <= 30 ms of CPU).
void BM_BartersAndCrafts(benchmark::State& state) {
    const std::string dir = std::string(BRIMLOOK_TEST_DATA) + "/real/pve/";
    const std::string barters = read_file(dir + "barters"), crafts = read_file(dir + "crafts"),
                      hideout = read_file(dir + "hideout");
    for (auto _ : state) {
        UsesIndex index = item_uses(UsesFiles{barters, crafts, hideout, std::nullopt}, GameMode::pve);
        benchmark::DoNotOptimize(index.counts.size());
    }
}
BENCHMARK(BM_BartersAndCrafts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Download to swap: the requests, the merge, the indexes, the cache write.
// The peak is that of one refresh of a store that already holds a list, as
// the running program's does.
void BM_RefreshFromServer(benchmark::State& state) {
    ScratchDir files;
    std::filesystem::copy(kBase, files.path(), std::filesystem::copy_options::recursive);
    if (state.range(0) != 0) write_file(files / "regular/items", bodies(true).items);
    // Without its validators every refresh downloads whole.
    FileServer server(files.path());
    ScratchDir dir;
    auto db = first_list(server, dir);
    const long idle = status_kb("VmRSS:");
    reset_peak();
    std::filesystem::remove(dir / "c.validators.json");
    if (!db->update_database()) state.SkipWithError("refresh failed");
    state.counters["peak_above_idle_MB"] = static_cast<double>(status_kb("VmHWM:") - idle) / 1024.0;
    for (auto _ : state) {
        std::filesystem::remove(dir / "c.validators.json");
        if (!db->update_database()) state.SkipWithError("refresh failed");
    }
}
BENCHMARK(BM_RefreshFromServer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

// Every file unchanged: a few "not modified" answers and last_update moved.
void BM_UnchangedRefresh(benchmark::State& state) {
    FileServer server(kBase);
    ScratchDir dir;
    auto db = first_list(server, dir);
    for (auto _ : state) {
        if (!db->update_database()) state.SkipWithError("refresh failed");
    }
}
BENCHMARK(BM_UnchangedRefresh)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
