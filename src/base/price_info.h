#pragma once
// The price summary of one item: built by the price store, carried by the
// hover loop, shown by the price tooltip.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/game_mode.h"

struct TraderPrice {
    std::string trader;
    std::optional<double> price;  // nullopt: null in the record
    bool operator==(const TraderPrice&) const = default;
};

// Where an item sells best and for how much.
struct Sale {
    std::string where;  // a trader's name, or "Flea Market"
    long long price = 0;  // roubles

    bool operator==(const Sale&) const = default;
};

// What an item is worth to the player. Each field is none where the record
// holds nothing to compute it from.
struct ItemValue {
    std::optional<int> slot_count;  // grid cells; a gun's assembled size (not "slots": a Qt keyword)
    std::optional<long long> flea_fee;  // listing one at lastLowPrice
    std::optional<long long> flea_net;  // lastLowPrice less the fee; may be below 0
    // The higher of a flea net above 0 and the best trader's priceRUB; a
    // trader wins a tie, being paid at once.
    std::optional<Sale> best_sale;
    std::optional<long long> per_slot;  // best_sale / slots, rounded down
    std::optional<double> trend_48h;  // changeLast48hPercent

    bool operator==(const ItemValue&) const = default;
};

// How many of an item the tasks and the hideout's stations ask for.
struct ItemNeeds {
    long long quests = 0;  // hand-overs the tasks require
    long long quests_fir = 0;  // of quests, those that must be found in raid
    long long kappa = 0;  // of quests, those in tasks the Kappa container needs
    long long hideout = 0;  // every station level's requirements together
    long long hideout_fir = 0;  // of hideout, those that must be found in raid
    // Hand-overs that take any of several items, this one among them; apart
    // from quests, since none of them is needed of this item.
    long long quests_choice = 0;

    bool operator==(const ItemNeeds&) const = default;
};

struct PriceInfo {
    std::string name;
    std::string short_name;
    std::optional<double> avg_24h;  // nullopt: null in the record
    std::optional<double> flea_price;  // nullopt: null in the record
    std::vector<TraderPrice> trader_prices;
    // The economy of the list: the tooltip marks prices other than PvP's.
    GameMode mode = GameMode::regular;
    // The list's own time (seconds since the epoch; 0: not known): the
    // tooltip says how old the prices are when they are old.
    double list_updated = 0;
    std::optional<ItemValue> value{};  // none without a record to value
    // None when the tasks and hideout files are not at hand; all zero when
    // nothing needs the item.
    std::optional<ItemNeeds> needs{};
    bool operator==(const PriceInfo&) const = default;
};

// The price list in use, as the control window shows it.
struct PriceListStatus {
    double last_update = 0;  // seconds since the epoch; 0: no list yet
    // The first list of a mode is on its way: the bytes of its items file so
    // far, and in all (0 while not known).
    bool downloading = false;
    std::size_t received = 0;
    std::size_t total = 0;
    bool operator==(const PriceListStatus&) const = default;
};
