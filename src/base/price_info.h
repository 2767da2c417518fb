#pragma once
// The price summary of one item: built by the price store, carried by the
// hover loop, shown by the price tooltip.

#include <optional>
#include <string>
#include <vector>

struct TraderPrice {
    std::string trader;
    std::optional<double> price;  // nullopt: null in the record
    bool operator==(const TraderPrice&) const = default;
};

struct PriceInfo {
    std::string name;
    std::string short_name;
    std::optional<double> avg_24h;  // nullopt: null in the record
    std::optional<double> flea_price;  // nullopt: null in the record
    std::vector<TraderPrice> trader_prices;
    bool pve = false;  // from the PvE list: the tooltip marks it
    bool operator==(const PriceInfo&) const = default;
};
