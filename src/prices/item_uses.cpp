/*
 * Turns a mode's barter, craft and hideout files into a UsesIndex, then answers from it what one
 * item is used for. item_uses parses the files, resolves the station names before it reads the
 * crafts, since each craft stores its station's name, and ends by indexing the crafts by item.
 * uses_of looks an item up in that index and picks its most profitable craft per hour. Prices come
 * from the caller at that point and are not kept in the index, so one index can serve changing
 * prices.
 */
#include "prices/item_uses.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "base/json_text.h"
#include "prices/translations.h"

using rapidjson::Value;

namespace {

// One file's parse, which names the file in its faults.
struct Parsed {
    std::string file;
    std::unique_ptr<json::Parsed> json;

    // A body that does not parse throws from here, so a Parsed that was built holds a complete
    // document. The fault carries the file's name, as in "pve/barters: ...".
    Parsed(std::string name, std::string_view body) : file(std::move(name)) {
        try {
            json = json::parse(body);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        if (!json->ok()) fail(json::describe_error(json->result));
    }
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(file + ": " + what); }

    // The document's "data", which must be of the kind asked.
    const Value& data(bool list) const {
        const auto& doc = json->doc;
        if (doc.IsObject()) {
            const auto d = doc.FindMember("data");
            if (d != doc.MemberEnd() && (list ? d->value.IsArray() : d->value.IsObject())) return d->value;
        }
        fail(list ? "no \"data\" list" : "no \"data\" object");
    }
};

const Value* member(const Value& object, const char* name) {
    const auto m = object.FindMember(name);
    return m == object.MemberEnd() ? nullptr : &m->value;
}

// Null or a value of another type gives an empty string, so the result of member can be passed in
// unchecked.
std::string text_of(const Value* v) { return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : ""; }

// A missing, non-numeric or non-finite value counts as 0, which keeps infinities out of the profit
// sums.
double number_of(const Value* v) {
    if (!v || !v->IsNumber()) return 0;
    const double d = v->GetDouble();
    return std::isfinite(d) ? d : 0;
}

// The item of {"item": id, "count": n, "attributes": {...}}; empty when it names none.
std::string item_of(const Value& entry) { return entry.IsObject() ? text_of(member(entry, "item")) : ""; }

// The entry must be an object, since member looks inside it unchecked. The caller makes sure by
// calling item_of first, which gives nothing for any other kind.
bool is_tool(const Value& entry) {
    const Value* attributes = member(entry, "attributes");
    const Value* tool = attributes && attributes->IsObject() ? member(*attributes, "tool") : nullptr;
    return tool && tool->IsTrue();
}

// Station id -> its name: the translation of its name key, else its short
// name with a capital ("nutrition-unit" -> "Nutrition unit").
std::unordered_map<std::string, std::string> station_names(const Parsed& hideout, const Translations& names) {
    std::unordered_map<std::string, std::string> out;
    for (const auto& s : hideout.data(false).GetObject()) {
        if (!s.value.IsObject()) continue;
        const std::string id(s.name.GetString(), s.name.GetStringLength());
        const std::string key = text_of(member(s.value, "name"));
        std::string name(translated(names, key));
        // A name equal to its key counts as untranslated. Without a normalizedName to fall back
        // on, the key itself stays as the name.
        if ((name.empty() || name == key) && !text_of(member(s.value, "normalizedName")).empty()) {
            name = text_of(member(s.value, "normalizedName"));
            for (char& c : name)
                if (c == '-') c = ' ';
            // name[0] exists because the branch requires a normalizedName that is not empty. Only
            // a to z are raised; any other first character stays.
            if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        }
        out.emplace(id, name.empty() ? id : name);
    }
    return out;
}

}  // namespace

void UsesIndex::index_crafts() {
    // Rebuilt from nothing, because the entries are positions in crafts: after crafts is changed
    // or reordered this has to run again before uses_of.
    crafts_of.clear();
    for (std::size_t i = 0; i < crafts.size(); ++i) {
        // One set for a craft's inputs and its product, so a craft that lists an item twice, or
        // takes some of what it makes, appears once under that item. The views point into the
        // craft's own strings, which stay put during the loop.
        std::unordered_set<std::string_view> seen;
        for (const CraftInput& input : crafts[i].inputs)
            if (seen.insert(input.item).second) crafts_of[input.item].push_back(i);
        if (seen.insert(crafts[i].product).second) crafts_of[crafts[i].product].push_back(i);
    }
}

UsesIndex item_uses(const UsesFiles& files, GameMode mode) {
    const std::string prefix = std::string(game_mode_name(mode)) + "/";
    const Parsed barters(prefix + "barters", files.barters);
    const Parsed crafts(prefix + "crafts", files.crafts);
    const Parsed hideout(prefix + "hideout", files.hideout);
    Translations names;
    // Declared beside names rather than inside the branch, so the text lives as long as the
    // translations read from it.
    json::Text names_text;
    if (files.hideout_names) {
        names_text = json::Text::copy_of(*files.hideout_names);
        names = read_translations(names_text, (prefix + "hideout_en").c_str());
    }
    const auto stations = station_names(hideout, names);

    UsesIndex index;
    std::unordered_set<std::string> seen;
    for (const auto& offer : barters.data(true).GetArray()) {
        if (!offer.IsObject()) continue;
        const Value* offered = member(offer, "offeredItem");
        // An ammo box's offer again, with its rounds unpacked.
        if (offered && offered->IsObject() && member(*offered, "baseId")) continue;
        // Cleared for each offer: an item listed twice in one barter counts as one barter, while a
        // second barter that takes it counts again.
        seen.clear();
        if (const Value* required = member(offer, "requiredItems"); required && required->IsArray()) {
            for (const auto& r : required->GetArray()) {
                const std::string item = item_of(r);
                if (!item.empty() && seen.insert(item).second) ++index.counts[item].barters;
            }
        }
        if (offered) {
            const std::string item = item_of(*offered);
            if (!item.empty()) ++index.counts[item].bartered_from;
        }
    }
    for (const auto& c : crafts.data(true).GetArray()) {
        if (!c.IsObject()) continue;
        Craft craft;
        const std::string station = text_of(member(c, "station"));
        const auto name = stations.find(station);
        // A station the hideout file does not have is shown by its id.
        craft.station = name != stations.end() ? name->second : station;
        craft.level = static_cast<int>(number_of(member(c, "level")));
        craft.duration = number_of(member(c, "duration"));
        seen.clear();
        if (const Value* required = member(c, "requiredItems"); required && required->IsArray()) {
            for (const auto& r : required->GetArray()) {
                const std::string item = item_of(r);
                if (item.empty()) continue;
                // Repeated inputs are all kept here, since each adds to the cost; only the count
                // of crafts below skips the repeats.
                craft.inputs.push_back({item, number_of(member(r, "count")), is_tool(r)});
                if (seen.insert(item).second) ++index.counts[item].crafts;
            }
        }
        if (const Value* product = member(c, "productItem"); product && product->IsObject()) {
            craft.product = item_of(*product);
            const double count = number_of(member(*product, "count"));
            // A missing or zero count means one piece, so the product still brings in its sale.
            craft.product_count = count > 0 ? count : 1;
        }
        if (craft.product.empty()) continue;
        ++index.counts[craft.product].crafted_from;
        index.crafts.push_back(std::move(craft));
    }
    index.index_crafts();
    return index;
}

std::optional<double> craft_profit_per_hour(const Craft& craft, const CraftPrices& prices) {
    // Written as a negation so that NaN is turned away too, along with the zero that a missing
    // duration is read as.
    if (!(craft.duration > 0)) return std::nullopt;
    const std::optional<double> sale = prices.best_sale(craft.product);
    if (!sale) return std::nullopt;
    double cost = 0;
    for (const CraftInput& input : craft.inputs) {
        // A tool adds nothing to the cost, and as its price is not asked for, a tool without one
        // does not void the result.
        if (input.tool) continue;
        const std::optional<double> each = prices.cost(input.item);
        // One input without a price makes the profit unknown; counting it as free would put the
        // craft ahead of others wrongly.
        if (!each) return std::nullopt;
        cost += input.count * *each;
    }
    // The duration is in seconds. Two products sold at 30000 each, from inputs costing 45000 in
    // 5400 seconds, give 15000 * 3600 / 5400 = 10000 an hour.
    return (craft.product_count * *sale - cost) * 3600.0 / craft.duration;
}

ItemUses uses_of(const UsesIndex& index, const std::string& item, const CraftPrices& prices,
                 const std::function<std::string(const std::string& item)>& product_name) {
    ItemUses uses;
    if (const auto it = index.counts.find(item); it != index.counts.end()) {
        uses.barters = it->second.barters;
        uses.crafts = it->second.crafts;
        uses.bartered_from = it->second.bartered_from;
        uses.crafted_from = it->second.crafted_from;
    }
    const auto crafts = index.crafts_of.find(item);
    // An item that no craft takes or makes still returns its barter counts, with no best craft.
    if (crafts == index.crafts_of.end()) return uses;
    std::optional<double> best;
    const Craft* chosen = nullptr;
    for (const std::size_t i : crafts->second) {
        const std::optional<double> profit = craft_profit_per_hour(index.crafts[i], prices);
        // On equal profit the earlier craft stays. As best starts out empty rather than at 0, a
        // craft that loses money is still chosen when no other does better.
        if (!profit || (best && *profit <= *best)) continue;
        best = profit;
        chosen = &index.crafts[i];
    }
    if (!chosen) return uses;
    uses.best_craft = BestCraft{chosen->station,
                                chosen->level,
                                chosen->product,
                                product_name(chosen->product),
                                chosen->product_count,
                                std::llround(*best)};
    return uses;
}
