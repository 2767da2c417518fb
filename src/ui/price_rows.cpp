/*
 * Turns an item's prices into a flat list of row descriptions (text, name, font, colour, inset)
 * and touches no widget. price_rows sets the order: the title block, the market prices, the
 * traders, then add_value_rows, which ends with add_use_rows. Missing data and switched-off
 * sections are settled here by leaving the row out, so the list holds just what is to be shown.
 * Nothing is kept between calls, and the current time comes in as an argument. Amounts of money
 * all go through format_price, which also supplies the grouping for numbers without a currency.
 */
#include "ui/price_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QString>

#include "base/game_mode.h"

namespace {

using Kind = PriceRow::Kind;

// "▲ 2.5%" or "▼ 13.3%"; none when flat to one decimal or unknown.
std::optional<std::string> trend_text(std::optional<double> percent) {
    // Besides a missing value this drops NaN and infinity, which would otherwise be printed as
    // words.
    if (!percent || !std::isfinite(*percent)) return std::nullopt;
    // Rounded first and compared as text, so the test matches what would be shown: 0.04 becomes
    // "0.0" and is dropped, 0.06 becomes "0.1" and stays. Without std::abs, -0.04 would give
    // "-0.0" and slip through.
    const QString digits = QString::number(std::abs(*percent), 'f', 1);  // a '.' whatever the locale
    if (digits == "0.0") return std::nullopt;
    return std::string(*percent > 0 ? "▲ " : "▼ ") + digits.toStdString() + "%";
}

// "Quests 2 (FIR 2) · Hideout 3 (FIR 1) · Kappa · or 3 in a choice", without
// the parts that are 0; empty when nothing needs the item.
std::string needs_text(const ItemNeeds& needs) {
    // Collected first and joined at the end, so a separator stands only between two parts. The "or
    // " also depends on what came before: 2 quests and 3 choices give "Quests 2 · or 3 in a
    // choice", the choices alone "3 in a choice".
    std::vector<std::string> parts;
    const auto counted = [](const char* what, long long count, long long found_in_raid) {
        std::string part = std::string(what) + " " + std::to_string(count);
        if (found_in_raid > 0) part += " (FIR " + std::to_string(found_in_raid) + ")";
        return part;
    };
    if (needs.quests > 0) parts.push_back(counted("Quests", needs.quests, needs.quests_fir));
    if (needs.hideout > 0) parts.push_back(counted("Hideout", needs.hideout, needs.hideout_fir));
    if (needs.kappa > 0) parts.push_back("Kappa");
    // Hand-overs that take any of several items want none of them in
    // particular: apart, after what is needed of this one.
    if (needs.quests_choice > 0)
        parts.push_back(std::string(parts.empty() ? "" : "or ") + std::to_string(needs.quests_choice) + " in a choice");
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

// "Prices 3 h old" when the list is older than an hour; stale past a day.
struct Age {
    std::string text;
    bool stale;
};
// Both times are in seconds. The negated comparisons also turn away NaN, and a list dated after
// now has negative hours and gets no row.
std::optional<Age> age_text(double list_updated, double now) {
    if (!(list_updated > 0)) return std::nullopt;
    const double hours = (now - list_updated) / 3600.0;
    if (!(hours > 1.0)) return std::nullopt;
    // The limit keeps the conversion to an integer in range however old the list claims to be. The
    // fraction is cut, while staleness is judged on the exact hours: 24.5 hours reads "24 h old"
    // and is already stale.
    const auto whole = static_cast<long long>(std::min(hours, 1e9));
    return Age{"Prices " + std::to_string(whole) + " h old", hours > 24.0};
}

// Highlighted from the threshold up, muted below a quarter of it. With a threshold of 10,000,
// 10,000 is highlighted, 2,500 is plain text and 2,499 is muted. The product is taken in double
// because per_slot * 4 could overflow as an integer.
RowColour per_slot_colour(long long per_slot, long long threshold) {
    if (per_slot >= threshold) return RowColour::highlight;
    if (static_cast<double>(per_slot) * 4 < static_cast<double>(threshold)) return RowColour::muted;
    return RowColour::text;
}

// Selling on the flea is worth a thought when its net comes within 10 % of
// the best sale (or is the best sale, whose price is then that net).
bool flea_worth_showing(const ItemValue& value) {
    if (!value.flea_net || !value.best_sale || *value.flea_net <= 0) return false;
    // Both sides are multiplied instead of dividing: against a best sale of 100,000 a net of
    // 90,000 just passes (900,000 on each side) and 89,999 does not.
    return *value.flea_net * 10 >= value.best_sale->price * 9;
}

// "1,234", grouped as prices are, without the currency.
std::string grouped(double value) {
    // Cuts at the last space, the one format_price puts before the currency, so the symbol itself
    // must contain no space.
    std::string text = format_price(value);
    return text.substr(0, text.rfind(' '));
}

// "54", "0.5": a property as short as it goes.
std::string short_number(double value) {
    // The size check keeps the cast in range. Only exact whole numbers lose the decimal: 54 gives
    // "54", but 2.96 is rounded to "3.0".
    if (value == std::floor(value) && std::fabs(value) < 1e9) return std::to_string(static_cast<long long>(value));
    return QString::number(value, 'f', 1).toStdString();
}

// "Dmg 54 · Pen 31 · Armor 37%", buckshot "Dmg 8×37 · ...".
std::string ammo_text(const AmmoInfo& ammo) {
    const std::string damage = ammo.projectiles > 1 ? std::to_string(ammo.projectiles) + "×" + short_number(ammo.damage)
                                                    : short_number(ammo.damage);
    return "Dmg " + damage + " · Pen " + short_number(ammo.penetration) + " · Armor " +
           short_number(ammo.armor_damage) + "%";
}

RowColour verdict_colour(Verdict v) {
    return v == Verdict::good   ? RowColour::verdict_good
           : v == Verdict::some ? RowColour::verdict_some
                                : RowColour::verdict_poor;
}

// "Barters 3 · Crafts 2", without a part that is 0.
std::string counted_uses(int barters, int crafts) {
    // An empty result tells add_use_rows to leave the whole row out, label included.
    std::string out;
    if (barters > 0) out = "Barters " + std::to_string(barters);
    if (crafts > 0) out += (out.empty() ? "" : " · ") + std::string("Crafts ") + std::to_string(crafts);
    return out;
}

// "Workbench 2 → Bolts ×2, +12,400 ₽/h"
std::string craft_text(const BestCraft& craft) {
    std::string out = craft.station + " " + std::to_string(craft.level) + " → " + craft.product_name;
    if (craft.count != 1) out += " ×" + short_number(craft.count);
    // Only a gain or zero needs a sign added here; a loss brings its minus from format_price.
    out += std::string(", ") + (craft.profit_per_hour >= 0 ? "+" : "") +
           format_price(static_cast<double>(craft.profit_per_hour)) + "/h";
    return out;
}

std::string roubles(long long value) { return format_price(static_cast<double>(value)); }

// These helpers fill PriceRow by position, so its members must keep their order. The kind tells
// which of them are in use; the rest stay empty.
PriceRow line(RowText text, RowInset inset) { return {Kind::line, std::move(text), {}, std::nullopt, {}, inset}; }

PriceRow pair(RowText label, RowText value, RowInset inset, std::optional<RowText> note = std::nullopt) {
    return {Kind::pair, std::move(label), std::move(value), std::move(note), {}, inset};
}

PriceRow separator() { return {Kind::separator, {}, {}, std::nullopt, {}, {}}; }

// What a round, an armour, barters and crafts say of the item: each row
// only where it applies and the player keeps it on.
void add_use_rows(std::vector<PriceRow>& rows, const PriceInfo& info, const ValueRows& shown) {
    // The conditions in this function are repeated in has_use_rows, which decides on the separator
    // beforehand; a row added or changed here needs the same change there.
    if (shown.ammo && info.ammo) {
        const AmmoInfo& ammo = *info.ammo;
        if (ammo.rounds)
            rows.push_back(line({std::to_string(*ammo.rounds) + " × " + ammo.round_name, "ammo_pack"}, {5, 1, 0}));
        rows.push_back(line({ammo_text(ammo), "ammo_value"}, {5, 1, 1}));
        // One box per entry of classes, labelled from 1, so index 0 is class 1; the colour carries
        // the verdict.
        PriceRow boxes{Kind::class_boxes, {"vs class", "class_label", RowFont::tiny}, {}, std::nullopt, {}, {5, 1, 2}};
        for (std::size_t c = 0; c < ammo.classes.size(); ++c)
            boxes.boxes.push_back({std::to_string(c + 1), "class_box", RowFont::tiny, verdict_colour(ammo.classes[c])});
        rows.push_back(std::move(boxes));
    }
    if (shown.armor && info.armor) {
        const ArmorInfo& armor = *info.armor;
        std::string text = "Class " + std::to_string(armor.armor_class) + " · " + grouped(armor.durability);
        if (!armor.material.empty()) text += " · " + armor.material;
        rows.push_back(line({std::move(text), "armor_value"}, {5, 1, 1}));
    }
    // Ammo and armour do not depend on uses and are therefore done before this return; everything
    // below reads it.
    if (!info.uses) return;
    const ItemUses& uses = *info.uses;
    if (shown.uses) {
        if (std::string wanted = counted_uses(uses.barters, uses.crafts); !wanted.empty())
            rows.push_back(pair({"Wanted in:", "wanted_label"}, {std::move(wanted), "wanted_value"}, {5, 1, 1}));
        if (std::string made = counted_uses(uses.bartered_from, uses.crafted_from); !made.empty())
            rows.push_back(pair({"Made by:", "made_label"}, {std::move(made), "made_value"}, {5, 1, 1}));
    }
    if (shown.best_craft && uses.best_craft) {
        rows.push_back(pair({"Craft:", "craft_label", RowFont::tiny, RowColour::trader},
                            {craft_text(*uses.best_craft), "craft_value", RowFont::tiny}, {5, 1, 1}));
    }
}

// Whether add_use_rows has anything to show.
bool has_use_rows(const PriceInfo& info, const ValueRows& shown) {
    // A yes without a row would leave a separator with nothing beneath it, and a no would suppress
    // rows that have data.
    if (shown.ammo && info.ammo) return true;
    if (shown.armor && info.armor) return true;
    if (!info.uses) return false;
    // Adding the four counts replaces four separate tests, which holds as long as none is
    // negative; add_use_rows tests each for being above 0.
    const ItemUses& u = *info.uses;
    return (shown.uses && u.barters + u.crafts + u.bartered_from + u.crafted_from > 0) ||
           (shown.best_craft && u.best_craft);
}

// Below the prices: per slot, best sale, flea after fee, what needs the item;
// after a separator, and only the rows that have something to show.
void add_value_rows(std::vector<PriceRow>& rows, const PriceInfo& info, const ValueRows& shown) {
    const std::optional<ItemValue>& value = info.value;
    // Everything is decided before the first row, since the separator must come only if something
    // follows. Each flag also includes the check that its value exists, which is why the code
    // below dereferences without asking again.
    const bool per_slot = shown.per_slot && value && value->per_slot;
    const bool best_sale = shown.best_sale && value && value->best_sale;
    // Needs a best sale to compare with, even when the player has switched the best sale row off.
    const bool flea_net = shown.flea_after_fee && value && flea_worth_showing(*value);
    std::string needed = shown.needed && info.needs ? needs_text(*info.needs) : std::string();
    const bool uses = has_use_rows(info, shown);
    if (!per_slot && !best_sale && !flea_net && needed.empty() && !uses) return;

    rows.push_back(separator());
    if (per_slot) {
        rows.push_back(pair({"Per slot:", "per_slot_label", RowFont::normal},
                            {roubles(*value->per_slot), "per_slot_value", RowFont::normal,
                             per_slot_colour(*value->per_slot, shown.per_slot_threshold)},
                            {5, 2, 2}));
    }
    if (best_sale) {
        const Sale& sale = *value->best_sale;
        rows.push_back(pair({"Best sale:", "best_sale_label", RowFont::normal},
                            {sale.where + " " + roubles(sale.price), "best_sale_value", RowFont::normal}, {5, 2, 2}));
    }
    if (flea_net) {
        std::optional<RowText> fee;
        // The fee is a side note: when it is unknown, the row still appears with the net alone.
        if (value->flea_fee) fee = RowText{"fee " + roubles(*value->flea_fee), "flea_fee", RowFont::tiny};
        rows.push_back(pair({"Flea after fee:", "flea_net_label", RowFont::small, RowColour::flea},
                            {roubles(*value->flea_net), "flea_net_value"}, {5, 2, 2}, std::move(fee)));
    }
    if (!needed.empty())
        rows.push_back(pair({"Needed:", "needed_label"}, {std::move(needed), "needed_value"}, {5, 2, 2}));
    if (uses) add_use_rows(rows, info, shown);
}

}  // namespace

const config::Rgb& rgb_of(RowColour colour) {
    // There is no default, so a compiler can warn when a new colour lacks a case; the return after
    // the switch serves values outside the enumeration.
    switch (colour) {
        case RowColour::text: return config::TEXT_COLOR;
        case RowColour::highlight: return config::HIGHLIGHT_COLOR;
        case RowColour::muted: return config::MUTED_COLOR;
        case RowColour::warning: return config::WARNING_COLOR;
        case RowColour::flea: return config::FLEA_COLOR;
        case RowColour::trader: return config::TRADER_COLOR;
        case RowColour::trend_up: return config::TREND_UP_COLOR;
        case RowColour::trend_down: return config::TREND_DOWN_COLOR;
        case RowColour::verdict_good: return config::VERDICT_GOOD_COLOR;
        case RowColour::verdict_some: return config::VERDICT_SOME_COLOR;
        case RowColour::verdict_poor: return config::VERDICT_POOR_COLOR;
    }
    return config::TEXT_COLOR;
}

std::vector<PriceRow> price_rows(const PriceInfo& info, const ValueRows& shown, const PriceSections& sections,
                                 double now) {
    std::vector<PriceRow> rows;
    rows.reserve(32);
    const std::string name = info.name.empty() ? "Unknown Item" : info.name;
    // A missing price and a price of 0 are treated alike from here on: neither gets a row.
    const double flea = info.flea_price.value_or(0.0);
    const double avg = info.avg_24h.value_or(0.0);

    PriceRow title{Kind::title, {name, "name", RowFont::title, RowColour::highlight}, {}, std::nullopt, {}, {5, 3, 3}};
    // Other economies' prices differ from PvP's: a quiet mark says whose these are.
    if (info.mode != GameMode::regular)
        title.note =
            RowText{std::string(game_mode_label(info.mode)), "mode_mark", RowFont::tiny_bold, RowColour::highlight};
    rows.push_back(std::move(title));

    // Compared with the name as displayed, so an item whose two names are equal shows it once.
    if (!info.short_name.empty() && info.short_name != name)
        rows.push_back(line({"(" + info.short_name + ")", "short_name"}, {5, 0, 0}));
    if (const auto age = age_text(info.list_updated, now))
        rows.push_back(line(
            {age->text, "prices_age", RowFont::tiny, age->stale ? RowColour::warning : RowColour::muted}, {5, 0, 1}));
    rows.push_back(separator());

    if (sections.flea && flea > 0) {
        std::optional<RowText> trend;
        // Kept apart from the mark because the colour needs the sign. *change is read only when
        // trend_text returned a mark, which it does only for a value that exists.
        const std::optional<double> change = info.value ? info.value->trend_48h : std::nullopt;
        if (auto mark = shown.trend ? trend_text(change) : std::nullopt)
            trend = RowText{std::move(*mark), "trend_mark", RowFont::small,
                            *change > 0 ? RowColour::trend_up : RowColour::trend_down};
        rows.push_back(pair({"Flea Market:", "flea_label", RowFont::normal, RowColour::flea},
                            {format_price(flea), "flea_value", RowFont::normal}, {5, 2, 2}, std::move(trend)));
    }
    if (sections.avg_24h && avg > 0)
        rows.push_back(pair({"24h Ø:", "avg_label"}, {format_price(avg), "avg_value"}, {5, 2, 2}));
    if (sections.traders && !info.trader_prices.empty()) {
        rows.push_back(separator());
        rows.push_back(line({"Trader Verkauf:", "trader_heading", RowFont::small, RowColour::trader}, {5, 0, 0}));
        // At most three traders, the first ones in the order given; nothing is sorted here. A
        // trader without a price is still listed, with 0.
        const std::size_t count = std::min<std::size_t>(3, info.trader_prices.size());
        for (std::size_t i = 0; i < count; ++i) {
            const TraderPrice& tp = info.trader_prices[i];
            rows.push_back(
                pair({tp.trader, "trader_name"}, {format_price(tp.price.value_or(0.0)), "trader_value"}, {10, 1, 1}));
        }
    }
    add_value_rows(rows, info, shown);
    return rows;
}

std::string format_price(double value) {
    double whole = std::trunc(value);
    // NaN and infinity are shown as 0, since converting them to an integer is undefined.
    if (!std::isfinite(whole)) whole = 0;
    // Beyond 64 bits is no price; clamp rather than overflow.
    whole = std::clamp(whole, -9.0e18, 9.0e18);
    const auto n = static_cast<std::int64_t>(whole);
    // The sign is left out until the digits are grouped, or it would count as one of them. The
    // clamp above stays below 2^63, about 9.22e18, so -n cannot overflow. A value of -0.5 was cut
    // to zero and gets no minus.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    // The first group takes what is left over by threes: 7 digits give 1, so "1" then ",234" and
    // ",567". With 6 digits the remainder is 0 and a full group of 3 is taken, or the text would
    // begin with a comma.
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits, i, 3);
    }
    if (n < 0) out.insert(out.begin(), '-');
    out.push_back(' ');
    out.append(config::CURRENCY_SYMBOL);
    return out;
}
