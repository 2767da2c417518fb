#include "scan_json.h"

#include <cmath>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void write_text(JsonWriter& w, std::string_view text) {
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Whole numbers as integers, as the API sends them.
void write_number(JsonWriter& w, const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        w.Null();
    } else if (std::trunc(*value) == *value && std::fabs(*value) < 9.0e15) {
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

std::string item_json(const ItemRecord& item, const PriceInfo* names) {
    if (!item || !item->IsObject()) return "null";
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    for (const char* member : {"id", "name", "shortName"}) {
        w.Key(member);
        if (names && member != std::string_view("id")) {
            write_text(w, member == std::string_view("name") ? names->name : names->short_name);
            continue;
        }
        const auto it = item->FindMember(member);
        if (it != item->MemberEnd() && it->value.IsString()) {
            write_text(w, {it->value.GetString(), it->value.GetStringLength()});
        } else {
            w.Null();
        }
    }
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
    for (const auto& [key, n] : {std::pair{"quests", needs.quests}, std::pair{"quests_fir", needs.quests_fir},
                                 std::pair{"kappa", needs.kappa}, std::pair{"hideout", needs.hideout},
                                 std::pair{"hideout_fir", needs.hideout_fir}}) {
        w.Key(key);
        w.Int64(n);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}
