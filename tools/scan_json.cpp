/*
 * Turns records, prices and the other lookup results into compact JSON text that the commands join
 * into their output lines. A public function fills a buffer of its own through a writer and
 * returns a copy of the text, so no state is shared between calls. Strings go through write_text,
 * and numbers that may be missing or fractional go through write_number, which decides between
 * null, integer and fraction. Keys come out in the order of the calls, and a Key must be followed
 * by exactly one value, so a branch for missing data writes null or leaves out the key as well.
 */
#include "scan_json.h"

#include <cmath>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void write_text(JsonWriter& w, std::string_view text) {
    // The length is passed along because a string_view need not end in a zero byte; the writer
    // adds the quotes and escapes.
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Whole numbers as integers, as the API sends them.
void write_number(JsonWriter& w, const std::optional<double>& value) {
    // JSON has no NaN or infinity, so these become null like a missing value.
    if (!value || !std::isfinite(*value)) {
        w.Null();
    } else if (std::trunc(*value) == *value && std::fabs(*value) < 9.0e15) {
        // The bound lies below 2^53, about 9.007e15, so the cast is exact and cannot overflow:
        // 1500.0 gives 1500, 0.5 goes to Double, and so does 1e16 although it is whole.
        w.Int64(static_cast<int64_t>(*value));
    } else {
        w.Double(*value);
    }
}

}  // namespace

std::string json_string(std::string_view text) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    write_text(w, text);
    return {buffer.GetString(), buffer.GetSize()};
}

std::string number_json(double value) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    write_number(w, value);
    return {buffer.GetString(), buffer.GetSize()};
}

std::string item_json(const ItemRecord& item, const PriceInfo* names) {
    if (!item) return "null";
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("id");
    if (item->id.empty()) {
        w.Null();
    } else {
        write_text(w, item->id);
    }
    // A name from names wins over the record's own, even when it is empty; null is left for a
    // record without a name when names is not given.
    const auto name_or_null = [&](const std::optional<std::string>& own, const std::string* local) {
        if (local) {
            write_text(w, *local);
        } else if (own) {
            write_text(w, *own);
        } else {
            w.Null();
        }
    };
    w.Key("name");
    name_or_null(item->name, names ? &names->name : nullptr);
    w.Key("shortName");
    name_or_null(item->short_name, names ? &names->short_name : nullptr);
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string price_json(const PriceInfo& info) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("name");
    write_text(w, info.name);
    w.Key("short_name");
    write_text(w, info.short_name);
    w.Key("avg_24h");
    write_number(w, info.avg_24h);
    w.Key("flea_price");
    write_number(w, info.flea_price);
    w.Key("trader_prices");
    w.StartArray();
    for (const auto& tp : info.trader_prices) {
        w.StartObject();
        w.Key("trader");
        write_text(w, tp.trader);
        w.Key("price");
        write_number(w, tp.price);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

namespace {

// Converts through double to share write_number's rules, so an integer is exact up to 2^53.
template <class T>
void write_optional(JsonWriter& w, const std::optional<T>& value) {
    if (!value) {
        w.Null();
    } else {
        write_number(w, static_cast<double>(*value));
    }
}

}  // namespace

std::string value_json(const ItemValue& value) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("slots");
    write_optional(w, value.slot_count);
    w.Key("flea_fee");
    write_optional(w, value.flea_fee);
    w.Key("flea_net");
    write_optional(w, value.flea_net);
    w.Key("best_sale");
    if (value.best_sale) {
        w.StartObject();
        w.Key("where");
        write_text(w, value.best_sale->where);
        w.Key("price");
        w.Int64(value.best_sale->price);
        w.EndObject();
    } else {
        w.Null();
    }
    w.Key("per_slot");
    write_optional(w, value.per_slot);
    w.Key("trend_48h");
    write_optional(w, value.trend_48h);
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string needs_json(const ItemNeeds& needs) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    // The braced list needs pairs of one type, so a field added here must have the same type as
    // the others; the list's order is the order of the output.
    for (const auto& [key, n] : {std::pair{"quests", needs.quests}, std::pair{"quests_fir", needs.quests_fir},
                                 std::pair{"kappa", needs.kappa}, std::pair{"hideout", needs.hideout},
                                 std::pair{"hideout_fir", needs.hideout_fir},
                                 std::pair{"quests_choice", needs.quests_choice}}) {
        w.Key(key);
        w.Int64(n);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string ammo_json(const AmmoInfo& ammo) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    // projectiles is cast to double so that its pair matches the type of the others; write_number
    // still prints 8.0 as 8.
    for (const auto& [key, v] : {std::pair{"damage", ammo.damage}, std::pair{"projectiles", double(ammo.projectiles)},
                                 std::pair{"penetration", ammo.penetration}, std::pair{"armor_damage", ammo.armor_damage},
                                 std::pair{"fragmentation", ammo.fragmentation}, std::pair{"speed", ammo.speed}}) {
        w.Key(key);
        write_number(w, v);
    }
    w.Key("classes");
    w.StartArray();
    // A verdict that is neither good nor some is written as poor.
    for (const Verdict v : ammo.classes) w.String(v == Verdict::good ? "good" : v == Verdict::some ? "some" : "poor");
    w.EndArray();
    // Without a round count both keys are left out instead of being null, so a reader must test
    // for their presence.
    if (ammo.rounds) {
        w.Key("rounds");
        w.Int(*ammo.rounds);
        w.Key("round");
        write_text(w, ammo.round);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string armor_json(const ArmorInfo& armor) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("class");
    w.Int(armor.armor_class);
    w.Key("durability");
    write_number(w, armor.durability);
    w.Key("material");
    write_text(w, armor.material);
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string uses_json(const ItemUses& uses) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    for (const auto& [key, n] : {std::pair{"barters", uses.barters}, std::pair{"crafts", uses.crafts},
                                 std::pair{"bartered_from", uses.bartered_from},
                                 std::pair{"crafted_from", uses.crafted_from}}) {
        w.Key(key);
        w.Int(n);
    }
    w.Key("best_craft");
    // The reference binds to the optional itself, and the condition tests whether it holds a
    // craft.
    if (const auto& c = uses.best_craft) {
        w.StartObject();
        w.Key("station");
        write_text(w, c->station);
        w.Key("level");
        w.Int(c->level);
        w.Key("product");
        write_text(w, c->product);
        w.Key("product_name");
        write_text(w, c->product_name);
        w.Key("count");
        write_number(w, c->count);
        w.Key("profit_per_hour");
        w.Int64(c->profit_per_hour);
        w.EndObject();
    } else {
        w.Null();
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}
