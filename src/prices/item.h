#pragma once
// One item of a price list as the store keeps it, whichever source it came
// from: the provider's price files, the GraphQL answer or the cache file.
// Everything past the sources reads these fields, never JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A number as its source wrote it: a value, null, or no member at all. The
// cache writes back what it was given, and the summary shows an absent price
// as 0 but a null one as none.
struct Number {
    bool present = false;
    std::optional<double> value{};

    static Number null() { return {true, std::nullopt}; }
    static Number of(double v) { return {true, v}; }
    bool operator==(const Number&) const = default;
};

// One way to sell or buy the item: a trader's cash offer, or the flea market.
struct Offer {
    // The flea market's entry, told by this flag and not by its name, which
    // the files translate.
    bool flea = false;
    std::string trader_id{};  // the traders file's id; empty for the flea and where a source gives none
    std::optional<std::string> vendor{};  // the name shown; none where the source gave none
    Number price{};  // in currency
    std::optional<std::string> currency{};  // "RUB", "USD", "EUR"
    Number price_rub{};  // always roubles: the one to compare by
    bool operator==(const Offer&) const = default;
};

// What a round does (the items file's ItemPropertiesAmmo).
struct AmmoProperties {
    std::string caliber{};
    std::string ammo_type{};  // "bullet", "buckshot", ...
    double damage = 0;  // per projectile
    int projectiles = 1;
    double penetration = 0;
    double armor_damage = 0;  // percent
    double fragmentation = 0;  // 0-1
    double speed = 0;  // m/s
    bool operator==(const AmmoProperties&) const = default;
};

// An armoured item's protection. material is the name shown ("Aramid").
struct ArmorProperties {
    int armor_class = 0;  // 1-6; 0 where it protects nothing (glasses)
    double durability = 0;
    std::string material{};
    bool operator==(const ArmorProperties&) const = default;
};

// An item packed inside another: the rounds of an ammo pack.
struct ContainedItem {
    std::string item_id{};
    double count = 0;
    bool operator==(const ContainedItem&) const = default;
};

struct Item {
    std::string id{};  // empty where the source gave none
    std::optional<std::string> name{};  // English; none where the source gave none
    std::optional<std::string> short_name{};
    std::optional<std::string> updated{};  // ISO 8601, when the provider last saw a price
    Number base_price{};  // the handbook's value in roubles
    Number avg_24h{};
    Number last_low{};  // the lowest flea listing
    Number low_24h{};
    Number high_24h{};
    Number change_48h_percent{};
    Number offer_count{};
    Number width{};  // grid cells; a gun's bare receiver
    Number height{};
    std::vector<std::string> types{};  // "noFlea", "preset", "gun", "ammo", "ammoBox", ...
    std::vector<Offer> sell_for{};  // the flea first when it buys
    std::vector<Offer> buy_for{};

    // A gun's size as the game shows it assembled; none for other items.
    std::optional<int> default_width{};
    std::optional<int> default_height{};
    std::optional<AmmoProperties> ammo{};
    std::optional<ArmorProperties> armor{};
    // A preset's own item (armour presets take its protection).
    std::string base_item{};
    std::vector<ContainedItem> contains{};

    bool has_type(std::string_view type) const {
        for (const auto& t : types)
            if (t == type) return true;
        return false;
    }
    bool operator==(const Item&) const = default;
};
