// The price tooltip's show time (queued, then built and placed on the UI
// thread) with the prices alone and with what the item is worth and needs.
// Runs on the X display given (Xvfb in practice).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "ui/overlay.h"

namespace {

PriceInfo prices_only() {
    PriceInfo info;
    info.name = "Hensoldt FF 4-16x56 34mm riflescope";
    info.short_name = "FF 4-16";
    info.avg_24h = 122101;
    info.flea_price = 116363;
    info.trader_prices = {{"Flea Market", 116363.0}, {"Ref", 29981.0}, {"Peacekeeper", 17950.0}};
    return info;
}

PriceInfo with_value() {
    PriceInfo info = prices_only();
    ItemValue v;
    v.slot_count = 4;
    v.flea_fee = 6304;
    v.flea_net = 110059;
    v.best_sale = Sale{"Flea Market", 110059};
    v.per_slot = 27514;
    v.trend_48h = -8.5;
    info.value = v;
    info.needs = ItemNeeds{5, 5, 5, 3, 1};
    return info;
}

// Two items in turn, as a player moves from one to the next.
void show(benchmark::State& state, PriceInfo info) {
    PriceInfo other = info;
    other.name = "Salewa first aid kit";
    other.short_name = "Salewa";
    other.flea_price = 24523;
    other.avg_24h = 26481;
    other.trader_prices = {{"Therapist", 9703.0}, {"Ref", 9800.0}};
    if (other.value) other.value->per_slot = 11600;
    const PriceInfo* items[2] = {&info, &other};
    int n = 0;
    PriceTooltip tip;
    for (auto _ : state) {
        tip.show_price_info(*items[n % 2], 400 + (n % 2) * 40, 400);
        ++n;
        QApplication::processEvents();
        tip.hide();
        QApplication::processEvents();
    }
}

void BM_ShowPricesOnly(benchmark::State& state) { show(state, prices_only()); }
void BM_ShowWithValueAndNeeds(benchmark::State& state) { show(state, with_value()); }
BENCHMARK(BM_ShowPricesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowWithValueAndNeeds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
