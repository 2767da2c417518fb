// The price tooltip's show time (queued, then built and placed on the UI
// thread) with the prices alone, with what the item is worth and needs, with
// every row (a round's, an armour's, the barters and crafts too), and with
// every row and the chart of its last week coming after it. Runs on the X
// display given (Xvfb in practice).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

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

// No item has all of them; the window's most.
PriceInfo every_row() {
    PriceInfo info = with_value();
    AmmoInfo ammo;
    ammo.damage = 54;
    ammo.penetration = 31;
    ammo.armor_damage = 37;
    ammo.fragmentation = 0.5;
    ammo.speed = 922;
    ammo.classes = {Verdict::good, Verdict::good, Verdict::good, Verdict::some, Verdict::poor, Verdict::poor};
    ammo.rounds = 50;
    ammo.round_name = "M855";
    info.ammo = ammo;
    info.armor = ArmorInfo{4, 50, "Aramid"};
    info.uses = ItemUses{3, 2, 1, 1, BestCraft{"Workbench", 2, "bolts", "Bolts", 2, 4500}};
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

// A week every 10 minutes, as the provider's file has it.
PriceHistory week_of(const std::string& id) {
    PriceHistory h{id, GameMode::regular, {}};
    const std::int64_t newest = 1786000000000, step = 600000;
    for (int i = 0; i <= 7 * 24 * 6; ++i) {
        const double price = 116000 + 3000 * std::sin(i / 40.0);
        h.points.push_back({newest - (7 * 24 * 6 - i) * step, price, price - 2500});
    }
    return h;
}

// The show, then the chart drawn below it, item after item.
void BM_ShowWithEveryRowAndChart(benchmark::State& state) {
    PriceInfo items[2] = {every_row(), every_row()};
    items[0].item_id = "5c0558060db834001b735271";
    items[1].name = "Salewa first aid kit";
    items[1].short_name = "Salewa";
    items[1].item_id = "544fb45d4bdc2dee738b4568";
    const PriceHistory weeks[2] = {week_of(items[0].item_id), week_of(items[1].item_id)};
    int n = 0;
    PriceTooltip tip;
    for (auto _ : state) {
        tip.show_price_info(items[n % 2], 400 + (n % 2) * 40, 400);
        QApplication::processEvents();
        tip.show_price_history(weeks[n % 2]);
        QApplication::processEvents();
        ++n;
        tip.hide();
        QApplication::processEvents();
    }
}

void BM_ShowPricesOnly(benchmark::State& state) { show(state, prices_only()); }
void BM_ShowWithValueAndNeeds(benchmark::State& state) { show(state, with_value()); }
void BM_ShowWithEveryRow(benchmark::State& state) { show(state, every_row()); }
BENCHMARK(BM_ShowPricesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowWithValueAndNeeds)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowWithEveryRow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowWithEveryRowAndChart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
