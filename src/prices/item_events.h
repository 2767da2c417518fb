#pragma once
// Builds one Item from the parser's events for one JSON object, in either of
// the two forms items come in: the record form of the cache file and the
// GraphQL answer ("sellFor" with vendor names), or an element of the items
// file ("sellToTrader" with trader ids, names as translation keys). The
// items file is checked: the first member of the wrong type is the item's
// fault. Records are taken as they are: a member of the wrong type counts
// as null, as the store always read them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/rapidjson.h>

#include "prices/item.h"

enum class ItemForm { record, items_file };

class ItemBuilder {
public:
    enum class Field : unsigned char;  // an item's member, for the builder alone

    explicit ItemBuilder(ItemForm form) : form_(form) {}

    // Starts on out; the next event must be the item's StartObject. label
    // names the item in a fault ("item \"<label>\": ...").
    void begin(Item* out, std::string_view label = {});
    // The item's EndObject has come.
    bool done() const { return started_ && stack_.empty(); }
    // items_file: why the item fails its checks, or empty.
    const std::string& fault() const { return fault_; }

    bool Null();
    bool Bool(bool);
    bool Int(int v) { return number(v); }
    bool Uint(unsigned v) { return number(v); }
    bool Int64(std::int64_t v) { return number(static_cast<double>(v)); }
    bool Uint64(std::uint64_t v) { return number(static_cast<double>(v)); }
    bool Double(double v) { return number(v); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar(Scalar::other); }
    bool String(const char* s, rapidjson::SizeType n, bool);
    bool Key(const char* s, rapidjson::SizeType n, bool);
    bool StartObject() { return start(true); }
    bool StartArray() { return start(false); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

private:
    enum class At {
        item,
        offers,  // sellFor / buyFor / sellToTrader / buyFromTrader
        offer,
        vendor,
        vendor_trader,  // a record offer's vendor.trader {id}
        types,
        properties,
        base_item,  // {id}
        contains,
        contained,
        contained_item,  // {id}
        offer_traders,  // a record's "offerTraders"
        trader_ids,
    };
    enum class Scalar { null, boolean, number, text, other };

    // What "properties" holds, until the item's end tells what it is.
    struct Properties {
        std::string type;  // propertiesType
        std::optional<double> default_width, default_height;
        std::string caliber, ammo_type, base_item;
    std::string material;  // items file: a key of its armorMaterials, named once the whole file is read
        std::optional<double> damage, projectiles, penetration, armor_damage, fragmentation, speed;
        std::optional<double> armor_class, durability;
    };

    bool start(bool object);
    bool end();
    bool number(double v);
    bool scalar(Scalar kind, double number = 0, std::string_view text = {});
    void item_scalar(Scalar kind, double number, std::string_view text);
    void property(Scalar kind, double number, std::string_view text);
    void fault(const std::string& reason);
    void finish();

    ItemForm form_;
    Item* item_ = nullptr;
    std::string label_;
    bool started_ = false;
    std::vector<At> stack_;
    std::size_t skip_ = 0;  // depth inside a container that is not needed
    // The member's name; it points into the text, which stays put while
    // the item is read.
    std::string_view key_;
    Field field_{};  // of key_, at the item's own level
    std::string fault_;
    Properties props_;
    std::vector<Offer>* offers_ = nullptr;
    // A record's offerTraders: the trader id of each offer, null for the flea.
    bool saw_offer_traders_ = false;
    std::vector<std::optional<std::string>>* trader_ids_ = nullptr;
    std::vector<std::optional<std::string>> sell_ids_, buy_ids_;
};

// The record that starts at record (inside a padded text), read in place
// into item; false when it is damaged.
bool read_record(char* record, Item& item);
