#pragma once
// What the traders' barters and the hideout's crafts want of an item and
// give of it, from the provider's barters, crafts and hideout files of a
// mode; and the craft that earns most among those an item is part of.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/game_mode.h"
#include "base/price_info.h"

// The files as downloaded; they are copied, not changed.
struct UsesFiles {
    std::string_view barters{};  // {mode}/barters
    std::string_view crafts{};  // {mode}/crafts
    std::string_view hideout{};  // {mode}/hideout: the stations' names
    // {mode}/hideout_en; without it a station goes by its short name.
    std::optional<std::string_view> hideout_names{};
};

struct CraftInput {
    std::string item{};
    double count = 0;  // fuel and other resources come in fractions
    bool tool = false;  // given back after the craft, not used up
    bool operator==(const CraftInput&) const = default;
};

struct Craft {
    std::string station{};  // its name, "Workbench"
    int level = 0;
    double duration = 0;  // seconds
    std::vector<CraftInput> inputs{};
    std::string product{};
    double product_count = 1;
    bool operator==(const Craft&) const = default;
};

// How many of the barter offers and crafts need an item and give it.
struct UseCounts {
    int barters = 0;
    int crafts = 0;
    int bartered_from = 0;
    int crafted_from = 0;
    bool operator==(const UseCounts&) const = default;
};

struct UsesIndex {
    std::vector<Craft> crafts{};
    std::unordered_map<std::string, UseCounts> counts{};  // items nothing wants or gives are left out
    // Item id -> the crafts (positions in crafts) that use or make it; made
    // from crafts (index_crafts).
    std::unordered_map<std::string, std::vector<std::size_t>> crafts_of{};

    void index_crafts();
    bool operator==(const UsesIndex& other) const { return crafts == other.crafts && counts == other.counts; }
};

// Each offer counts once for an item, however many times it lists it; the
// copies of ammo-box barters with the rounds unpacked are not counted again.
// Throws std::runtime_error naming the file ("pve/crafts: ...") when one is
// damaged.
UsesIndex item_uses(const UsesFiles& files, GameMode mode);

// What a craft earns an hour: the product's count times its best sale, less
// the inputs it uses up at their price, per hour of its duration. None when
// a price it needs is not known.
struct CraftPrices {
    // The best sale of an item (as its value row has it), and its buying
    // price (the day's average, else the lowest listing); none: not known.
    std::function<std::optional<double>(const std::string& item)> best_sale;
    std::function<std::optional<double>(const std::string& item)> cost;
};
std::optional<double> craft_profit_per_hour(const Craft& craft, const CraftPrices& prices);

// The counts of an item (all 0 when nothing wants or gives it), and its most
// profitable craft among those that use or make it. product_name gives a
// product's short name.
ItemUses uses_of(const UsesIndex& index, const std::string& item, const CraftPrices& prices,
                                const std::function<std::string(const std::string& item)>& product_name);
