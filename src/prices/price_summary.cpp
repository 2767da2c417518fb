// The price summary of one item, as the hover loop carries it to the tooltip.
#include "prices/item_value.h"
#include "prices/local_price_db.h"

namespace {

// A number as stored: null gives none, absence 0.
std::optional<double> shown(const Number& n) { return n.present ? n.value : std::optional<double>(0.0); }

}  // namespace

PriceInfo LocalPriceDB::get_price_info(const ItemRecord& item_data) const {
    PriceInfo info;
    info.name = "Unknown";
    info.avg_24h = 0.0;
    info.flea_price = 0.0;
    info.mode = mode_.load();
    info.list_updated = last_update();
    if (!item_data) return info;
    const Item& item = *item_data;
    info.item_id = item.id;
    const auto extras = _extras();
    info.value = item_value(item, extras->rates.value_or(FleaRates{}), intel_center_.load(), hideout_management_.load());
    if (extras->needs) {
        const auto it = extras->needs->find(item.id);
        info.needs = it == extras->needs->end() ? ItemNeeds{} : it->second;
    }
    if (item.name) info.name = *item.name;
    info.short_name = item.short_name.value_or("");
    // In the player's language, where the names have the item.
    if (const auto names = _held().names) {
        const auto it = names->by_id.find(item.id);
        if (it != names->by_id.end() && !it->second.name.empty()) {
            info.name = it->second.name;
            if (!it->second.short_name.empty()) info.short_name = it->second.short_name;
        }
    }
    info.avg_24h = shown(item.avg_24h);
    info.flea_price = shown(item.last_low);
    for (const Offer& offer : item.sell_for) {
        if (!offer.vendor || offer.vendor->empty()) continue;
        info.trader_prices.push_back({*offer.vendor, shown(offer.price_rub)});
    }
    return info;
}
