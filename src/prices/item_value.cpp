#include "prices/item_value.h"

#include <cmath>

#include "prices/item_record.h"

namespace {

// Money past this is a damaged number, not a price.
constexpr double kMaxRoubles = 9007199254740991.0;

std::optional<double> finite(const Number& n) {
    if (!n.value || !std::isfinite(*n.value)) return std::nullopt;
    return n.value;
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

std::optional<Sale> best_trader(const std::vector<Offer>& sell) {
    const Offer* best = nullptr;
    long long best_price = 0;
    for (const Offer& offer : sell) {
        // The flea's entry is its gross price; the flea is counted by its net.
        if (offer.flea || !offer.vendor) continue;
        // priceRUB, not price: Peacekeeper pays in dollars.
        const auto rub = as_price(finite(offer.price_rub));
        if (!rub || (best && *rub <= best_price)) continue;
        best = &offer;
        best_price = *rub;
    }
    if (!best) return std::nullopt;
    return Sale{*best->vendor, best_price};
}

}  // namespace

ItemValue item_value(const Item& item, const FleaRates& rates, int intel_center_level, int hideout_management_level) {
    ItemValue v;
    // A gun's own size is its bare receiver's; the name read off the screen
    // is the assembled gun's.
    if (item.default_width && item.default_height) v.slot_count = *item.default_width * *item.default_height;
    if (!v.slot_count) v.slot_count = cells(finite(item.width), finite(item.height));
    v.trend_48h = finite(item.change_48h_percent);

    const auto last_low = as_price(finite(item.last_low));
    const auto base = finite(item.base_price);
    if (last_low && base && !item.has_type("noFlea")) {
        v.flea_fee = flea_fee(*base, static_cast<double>(*last_low), 1, rates.offer, rates.requirement,
                              intel_center_level, hideout_management_level);
        if (v.flea_fee) v.flea_net = *last_low - *v.flea_fee;
    }
    v.best_sale = best_trader(item.sell_for);
    if (v.flea_net && *v.flea_net > 0 && (!v.best_sale || *v.flea_net > v.best_sale->price))
        v.best_sale = Sale{kFleaMarketName, *v.flea_net};
    if (v.best_sale && v.slot_count) v.per_slot = v.best_sale->price / *v.slot_count;
    return v;
}
