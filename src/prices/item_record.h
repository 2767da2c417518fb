#pragma once
// An item in the record form the cache file keeps it in (the GraphQL
// answer's: "sellFor" and "buyFor" offers with vendor names), written from
// the model. Read back by ItemBuilder (item_events.h).

#include <cmath>
#include <cstdint>
#include <string>

#include <rapidjson/rapidjson.h>

#include "prices/item.h"

// The flea market's name in the English records, and in best_sale.
inline constexpr const char* kFleaMarketName = "Flea Market";
inline constexpr const char* kFleaNormalizedName = "flea-market";
inline constexpr const char* kAmmoPropertiesType = "ItemPropertiesAmmo";

namespace item_record {

template <class Writer>
bool number(Writer& w, const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return w.Null();
    // Whole numbers as integers, as the files write them.
    if (*v == std::floor(*v) && std::fabs(*v) < 9.0e15) return w.Int64(static_cast<std::int64_t>(*v));
    return w.Double(*v);
}

template <class Writer>
bool text(Writer& w, const std::string& s) {
    return w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

template <class Writer>
bool optional_text(Writer& w, const std::optional<std::string>& s) {
    return s ? text(w, *s) : w.Null();
}

template <class Writer>
bool offers(Writer& w, const std::vector<Offer>& list) {
    bool ok = w.StartArray();
    for (const Offer& o : list) {
        ok = ok && w.StartObject() && w.Key("vendor") && w.StartObject();
        if (o.vendor) ok = ok && w.Key("name") && text(w, *o.vendor);
        ok = ok && w.EndObject();
        if (o.price.present) ok = ok && w.Key("price") && number(w, o.price.value);
        ok = ok && w.Key("currency") && optional_text(w, o.currency);
        if (o.price_rub.present) ok = ok && w.Key("priceRUB") && number(w, o.price_rub.value);
        ok = ok && w.EndObject();
    }
    return ok && w.EndArray();
}

// The members, in the order the store has always written them; numbers
// only where the source had them. What the records did not carry before
// (ammunition, armour, contents, and with_traders the offers' trader ids)
// comes after.
template <class Writer>
bool write(Writer& w, const Item& item, bool with_traders = true) {
    bool ok = w.StartObject();
    auto num = [&](const char* key, const Number& n) {
        if (n.present) ok = ok && w.Key(key) && number(w, n.value);
    };
    if (!item.id.empty()) ok = ok && w.Key("id") && text(w, item.id);
    ok = ok && w.Key("name") && optional_text(w, item.name);
    ok = ok && w.Key("shortName") && optional_text(w, item.short_name);
    num("basePrice", item.base_price);
    num("avg24hPrice", item.avg_24h);
    num("lastLowPrice", item.last_low);
    ok = ok && w.Key("updated") && optional_text(w, item.updated);
    num("width", item.width);
    num("height", item.height);
    ok = ok && w.Key("sellFor") && offers(w, item.sell_for);
    ok = ok && w.Key("buyFor") && offers(w, item.buy_for);
    ok = ok && w.Key("types") && w.StartArray();
    for (const auto& t : item.types) ok = ok && text(w, t);
    ok = ok && w.EndArray();
    num("low24hPrice", item.low_24h);
    num("high24hPrice", item.high_24h);
    num("changeLast48hPercent", item.change_48h_percent);
    num("lastOfferCount", item.offer_count);

    const bool gun = item.default_width && item.default_height;
    if (gun || item.ammo || item.armor || !item.base_item.empty()) {
        ok = ok && w.Key("properties") && w.StartObject();
        if (gun) {
            ok = ok && w.Key("defaultWidth") && w.Int(*item.default_width);
            ok = ok && w.Key("defaultHeight") && w.Int(*item.default_height);
        }
        if (const auto& a = item.ammo) {
            ok = ok && w.Key("propertiesType") && w.String(kAmmoPropertiesType);
            ok = ok && w.Key("caliber") && text(w, a->caliber) && w.Key("ammoType") && text(w, a->ammo_type);
            ok = ok && w.Key("damage") && number(w, a->damage) && w.Key("projectileCount") && w.Int(a->projectiles);
            ok = ok && w.Key("penetrationPower") && number(w, a->penetration);
            ok = ok && w.Key("armorDamage") && number(w, a->armor_damage);
            ok = ok && w.Key("fragmentationChance") && number(w, a->fragmentation);
            ok = ok && w.Key("initialSpeed") && number(w, a->speed);
        }
        if (const auto& a = item.armor) {
            ok = ok && w.Key("class") && w.Int(a->armor_class) && w.Key("durability") && number(w, a->durability);
            ok = ok && w.Key("material") && text(w, a->material);
        }
        if (!item.base_item.empty()) ok = ok && w.Key("baseItem") && text(w, item.base_item);
        ok = ok && w.EndObject();
    }
    if (!item.contains.empty()) {
        ok = ok && w.Key("containsItems") && w.StartArray();
        for (const auto& c : item.contains) {
            ok = ok && w.StartObject() && w.Key("item") && w.StartObject() && w.Key("id") && text(w, c.item_id) &&
                 w.EndObject() && w.Key("count") && number(w, c.count) && w.EndObject();
        }
        ok = ok && w.EndArray();
    }
    // Which trader made each offer (null: the flea market), beside the
    // offers, whose members stay as they always were.
    // Where no offer names its trader's id, the English vendor names tell
    // the flea market's entry as well.
    bool traders = false;
    for (const auto* list : {&item.sell_for, &item.buy_for})
        for (const Offer& o : *list) traders = traders || !o.trader_id.empty();
    if (traders && with_traders) {
        ok = ok && w.Key("offerTraders") && w.StartObject();
        for (const auto& [key, list] : {std::pair{"sellFor", &item.sell_for}, std::pair{"buyFor", &item.buy_for}}) {
            ok = ok && w.Key(key) && w.StartArray();
            for (const Offer& o : *list) ok = ok && (o.flea ? w.Null() : text(w, o.trader_id));
            ok = ok && w.EndArray();
        }
        ok = ok && w.EndObject();
    }
    return ok && w.EndObject();
}

}  // namespace item_record

// The record as one line of JSON.
std::string record_json(const Item& item);
