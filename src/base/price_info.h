#pragma once
// The price summary of one item: built by the price store, carried by the
// hover loop, shown by the price tooltip.

#include <array>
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

// How a round fares against armour of one class: it goes through (its
// penetration at least the class's resistance, 10 per class), it may, or
// it seldom does.
enum class Verdict { good, some, poor };

// What a round does; for an ammo pack, the round it holds.
struct AmmoInfo {
    double damage = 0;  // per projectile
    int projectiles = 1;  // 8 for most buckshot
    double penetration = 0;
    double armor_damage = 0;  // percent
    double fragmentation = 0;  // 0-1
    double speed = 0;  // m/s
    std::array<Verdict, 6> classes{};  // armour classes 1 to 6
    // A pack: how many rounds, and which (its id and short name, "M855").
    std::optional<int> rounds{};
    std::string round{};
    std::string round_name{};
    bool operator==(const AmmoInfo&) const = default;
};

// An armoured item's protection; a preset's is its base item's.
struct ArmorInfo {
    int armor_class = 0;
    double durability = 0;
    std::string material{};  // "Aramid"
    bool operator==(const ArmorInfo&) const = default;
};

// The craft that earns most among those that use or make an item.
struct BestCraft {
    std::string station{};  // the hideout station's name, "Workbench"
    int level = 0;
    std::string product{};  // the product's id
    std::string product_name{};  // its short name, "Bolts"
    double count = 1;  // of the product
    long long profit_per_hour = 0;  // roubles
    bool operator==(const BestCraft&) const = default;
};

// How many barter offers and crafts need an item, how many give it, and the
// best craft that uses or makes it.
struct ItemUses {
    int barters = 0;
    int crafts = 0;
    int bartered_from = 0;
    int crafted_from = 0;
    std::optional<BestCraft> best_craft{};
    bool operator==(const ItemUses&) const = default;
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
    std::string item_id{};  // for what is fetched of the item later (its price history)
    std::optional<AmmoInfo> ammo{};  // rounds and ammo packs
    std::optional<ArmorInfo> armor{};  // armoured items
    std::optional<ItemUses> uses{};  // none when the barters and crafts are not known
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
