#include "prices/item_value.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Money past this is a damaged number, not a price.
constexpr double kMaxRoubles = 9007199254740991.0;

// Null, absent and anything else but a finite number are none.
std::optional<double> as_number(const rapidjson::Value& v) {
    if (!v.IsNumber()) return std::nullopt;
    const double d = v.GetDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<double> number(const rapidjson::Value& object, const char* name) {
    const auto m = object.FindMember(name);
    return m == object.MemberEnd() ? std::nullopt : as_number(m->value);
}

// Zero is no price: the provider's files say 0 where nobody offers.
std::optional<long long> as_price(const std::optional<double>& v) {
    if (!v || !(*v > 0) || *v > kMaxRoubles) return std::nullopt;
    return std::llround(*v);
}

std::optional<int> cells(const std::optional<double>& w, const std::optional<double>& h) {
    // A grid is at most a few dozen cells a side; more is a damaged size.
    const auto side = [](const std::optional<double>& s) { return s && *s >= 1 && *s <= 1000 && *s == std::floor(*s); };
    if (!side(w) || !side(h)) return std::nullopt;
    return static_cast<int>(*w) * static_cast<int>(*h);
}

bool no_flea(const rapidjson::Value& types) {
    if (!types.IsArray()) return false;
    for (const auto& t : types.GetArray()) {
        if (t.IsString() && std::string_view(t.GetString(), t.GetStringLength()) == "noFlea") return true;
    }
    return false;
}

std::optional<Sale> best_trader(const rapidjson::Value& sell) {
    if (!sell.IsArray()) return std::nullopt;
    const rapidjson::Value* best_name = nullptr;
    long long best = 0;
    for (const auto& offer : sell.GetArray()) {
        if (!offer.IsObject()) continue;
        const auto vendor = offer.FindMember("vendor");
        if (vendor == offer.MemberEnd() || !vendor->value.IsObject()) continue;
        const auto name = vendor->value.FindMember("name");
        if (name == vendor->value.MemberEnd() || !name->value.IsString()) continue;
        // The flea's entry is its gross price; the flea is counted by its net.
        if (std::strcmp(name->value.GetString(), kFleaMarketName) == 0) continue;
        // priceRUB, not price: Peacekeeper pays in dollars.
        const auto rub = as_price(number(offer, "priceRUB"));
        if (!rub || (best_name && *rub <= best)) continue;
        best_name = &name->value;
        best = *rub;
    }
    if (!best_name) return std::nullopt;
    return Sale{std::string(best_name->GetString(), best_name->GetStringLength()), best};
}

}  // namespace

ItemValue item_value(const rapidjson::Value& record, const FleaRates& rates, int intel_center_level,
                     int hideout_management_level) {
    ItemValue v;
    if (!record.IsObject()) return v;
    // One walk over the members: a record has about twenty, and finding
    // each by name would walk them again and again.
    const rapidjson::Value *properties = nullptr, *sell = nullptr;
    std::optional<double> base, last, width, height;
    bool flea_allowed = true;
    for (const auto& m : record.GetObject()) {
        const std::string_view name(m.name.GetString(), m.name.GetStringLength());
        if (name == "basePrice") {
            base = as_number(m.value);
        } else if (name == "lastLowPrice") {
            last = as_number(m.value);
        } else if (name == "width") {
            width = as_number(m.value);
        } else if (name == "height") {
            height = as_number(m.value);
        } else if (name == "changeLast48hPercent") {
            v.trend_48h = as_number(m.value);
        } else if (name == "types") {
            flea_allowed = !no_flea(m.value);
        } else if (name == "sellFor") {
            sell = &m.value;
        } else if (name == "properties") {
            properties = &m.value;
        }
    }
    // A gun's own size is its bare receiver's; the name read off the screen
    // is the assembled gun's.
    if (properties && properties->IsObject()) {
        v.slot_count = cells(number(*properties, "defaultWidth"), number(*properties, "defaultHeight"));
    }
    if (!v.slot_count) v.slot_count = cells(width, height);

    const auto last_low = as_price(last);
    if (last_low && base && flea_allowed) {
        v.flea_fee = flea_fee(*base, static_cast<double>(*last_low), 1, rates.offer, rates.requirement,
                              intel_center_level, hideout_management_level);
        if (v.flea_fee) v.flea_net = *last_low - *v.flea_fee;
    }
    if (sell) v.best_sale = best_trader(*sell);
    if (v.flea_net && *v.flea_net > 0 && (!v.best_sale || *v.flea_net > v.best_sale->price))
        v.best_sale = Sale{kFleaMarketName, *v.flea_net};
    if (v.best_sale && v.slot_count) v.per_slot = v.best_sale->price / *v.slot_count;
    return v;
}

ValueIndex value_index(const rapidjson::Value& records, const FleaRates& rates, int intel_center_level,
                       int hideout_management_level) {
    ValueIndex index;
    if (!records.IsArray()) return index;
    index.reserve(records.Size());
    for (const auto& record : records.GetArray()) {
        if (!record.IsObject()) continue;
        const auto id = record.FindMember("id");
        if (id == record.MemberEnd() || !id->value.IsString()) continue;
        index.insert_or_assign(std::string(id->value.GetString(), id->value.GetStringLength()),
                               item_value(record, rates, intel_center_level, hideout_management_level));
    }
    return index;
}
