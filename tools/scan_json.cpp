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

std::string item_json(const ItemRecord& item) {
    if (!item || !item->IsObject()) return "null";
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    for (const char* member : {"id", "name", "shortName"}) {
        w.Key(member);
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
