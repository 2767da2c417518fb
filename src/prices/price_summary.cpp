// The price summary of one item, as the hover loop carries it to the tooltip.
#include "prices/item_protection.h"
#include "prices/item_uses.h"
#include "prices/item_value.h"
#include "prices/local_price_db.h"

namespace {

// A number as stored: null gives none, absence 0.
std::optional<double> shown(const Number& n) { return n.present ? n.value : std::optional<double>(0.0); }

// A price above 0, or none.
std::optional<double> price_of(const Number& n) {
    // The negated test also turns away a NaN, for which the comparison is false, along with 0 and
    // negative prices.
    if (!n.value || !(*n.value > 0)) return std::nullopt;
    return n.value;
}

}  // namespace

// Fills defaults first and then overwrites them, so a null record still gives a usable result: the
// name "Unknown", zero prices, the mode and the list's time.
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
    // When the needs are known but do not list the item, it gets a default ItemNeeds; when they
    // are not known, info.needs stays as PriceInfo made it.
    if (extras->needs) {
        const auto it = extras->needs->find(item.id);
        info.needs = it == extras->needs->end() ? ItemNeeds{} : it->second;
    }
    // Packs, presets and crafts name other items of the same list.
    const Held held = _held();
    // Refers to held, which must outlive the calls below. An id the list lacks gives null, so
    // callers check before use.
    const FindItem find = [&](const std::string& id) { return held.list->whole(held.list->by_id.find(id)); };
    info.ammo = ammo_info(item, find);
    info.armor = armor_info(item, find);
    if (extras->uses) {
        const FleaRates rates = extras->rates.value_or(FleaRates{});
        const int intel = intel_center_.load(), management = hideout_management_.load();
        CraftPrices prices;
        // Uses the rates and levels read once above, so the products of one summary are valued
        // alike.
        prices.best_sale = [&](const std::string& id) -> std::optional<double> {
            const Item* product = find(id);
            if (!product) return std::nullopt;
            const auto sale = item_value(*product, rates, intel, management).best_sale;
            return sale ? std::optional<double>(static_cast<double>(sale->price)) : std::nullopt;
        };
        // An input costs its 24-hour average, or its last low when that average is none or not
        // above 0: an average of 0 and a low of 12000 give 12000.
        prices.cost = [&](const std::string& id) -> std::optional<double> {
            const Item* input = find(id);
            if (!input) return std::nullopt;
            if (const auto avg = price_of(input->avg_24h)) return avg;
            return price_of(input->last_low);
        };
        info.uses = uses_of(*extras->uses, item.id, prices, [&](const std::string& id) {
            const Item* product = find(id);
            return product ? product->short_name.value_or(product->name.value_or(id)) : id;
        });
    }
    if (item.name) info.name = *item.name;
    info.short_name = item.short_name.value_or("");
    // In the player's language, where the names have the item.
    if (const auto& names = held.names) {
        const auto it = names->by_id.find(item.id);
        if (it != names->by_id.end() && !it->second.name.empty()) {
            info.name = it->second.name;
            // Replaced on its own: a translation without a short name keeps the list's short name
            // beside the translated full one.
            if (!it->second.short_name.empty()) info.short_name = it->second.short_name;
        }
    }
    info.avg_24h = shown(item.avg_24h);
    info.flea_price = shown(item.last_low);
    for (const Offer& offer : item.sell_for) {
        // An offer without a vendor name is dropped, while one with a null price stays, with none
        // as its price.
        if (!offer.vendor || offer.vendor->empty()) continue;
        info.trader_prices.push_back({*offer.vendor, shown(offer.price_rub)});
    }
    return info;
}
