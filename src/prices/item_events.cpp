/*
 * Turns a stream of JSON parser events into one Item. A stack records which known container the
 * parser is inside, and each scalar is stored according to the top of that stack and the latest
 * key. Containers that are not needed are passed over by a depth counter. Values that depend on
 * other members, such as the ammo, armor and flea flags, wait until the item's own end, because
 * JSON members may come in either order. One builder can serve many items, provided begin runs
 * before each.
 */
#include "prices/item_events.h"

#include <cmath>
#include <unordered_map>

#include "base/json_text.h"
#include "prices/item_record.h"

// other has to stay first: the header's field_{} starts at value 0, and that must mean a member
// nobody reads.
enum class ItemBuilder::Field : unsigned char {
    other,
    id,
    name,
    short_name,
    updated,
    base_price,
    avg_24h,
    last_low,
    low_24h,
    high_24h,
    change_48h_percent,
    offer_count,
    width,
    height,
    types,
    sell,  // record: sellFor; items file: sellToTrader
    buy,
    properties,
    contains,
    offer_traders,
};

namespace {

using Field = ItemBuilder::Field;

// Maps a member's name to its field for the given form. The offer lists are named differently in
// the two forms, so a "sellFor" in the items file comes out as other and its contents are skipped.
Field field_of(std::string_view key, ItemForm form) {
    static const std::unordered_map<std::string_view, Field> common = {
        {"id", Field::id},
        {"name", Field::name},
        {"shortName", Field::short_name},
        {"updated", Field::updated},
        {"basePrice", Field::base_price},
        {"avg24hPrice", Field::avg_24h},
        {"lastLowPrice", Field::last_low},
        {"low24hPrice", Field::low_24h},
        {"high24hPrice", Field::high_24h},
        {"changeLast48hPercent", Field::change_48h_percent},
        {"lastOfferCount", Field::offer_count},
        {"width", Field::width},
        {"height", Field::height},
        {"types", Field::types},
        {"properties", Field::properties},
        {"containsItems", Field::contains},
    };
    if (const auto it = common.find(key); it != common.end()) return it->second;
    if (form == ItemForm::record) {
        if (key == "sellFor") return Field::sell;
        if (key == "buyFor") return Field::buy;
        if (key == "offerTraders") return Field::offer_traders;
    } else {
        if (key == "sellToTrader") return Field::sell;
        if (key == "buyFromTrader") return Field::buy;
    }
    return Field::other;
}

// Gives the place in item where a numeric field is stored, or nullptr when f is not numeric.
// Callers use that null as the test for the kind of field, so a new numeric field must be added
// here to be stored and type-checked.
Number* number_of(Item& item, Field f) {
    switch (f) {
        case Field::base_price: return &item.base_price;
        case Field::avg_24h: return &item.avg_24h;
        case Field::last_low: return &item.last_low;
        case Field::low_24h: return &item.low_24h;
        case Field::high_24h: return &item.high_24h;
        case Field::change_48h_percent: return &item.change_48h_percent;
        case Field::offer_count: return &item.offer_count;
        case Field::width: return &item.width;
        case Field::height: return &item.height;
        default: return nullptr;
    }
}

std::optional<std::string>* text_of(Item& item, Field f) {
    switch (f) {
        case Field::name: return &item.name;
        case Field::short_name: return &item.short_name;
        case Field::updated: return &item.updated;
        default: return nullptr;
    }
}

// A grid side or a count of rounds: a whole number of sensible size.
std::optional<int> whole(const std::optional<double>& v, double max) {
    // Written as !(v >= 1) so that NaN fails too. The range is checked before the cast, which is
    // undefined for a double that does not fit an int. With max 1000, 2 gives 2, while 0, 2.5 and
    // 1001 give none.
    if (!v || !(*v >= 1) || *v > max || *v != std::floor(*v)) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

// Clears everything the previous item left behind, the target included. Whatever out held is lost
// even if the parse then fails, so a caller that needs the old values must copy them first.
void ItemBuilder::begin(Item* out, std::string_view label) {
    item_ = out;
    *item_ = Item{};
    label_ = label;
    started_ = false;
    stack_.clear();
    skip_ = 0;
    key_ = {};
    field_ = Field::other;
    fault_.clear();
    props_ = Properties{};
    offers_ = nullptr;
    saw_offer_traders_ = false;
    trader_ids_ = nullptr;
    sell_ids_.clear();
    buy_ids_.clear();
}

void ItemBuilder::fault(const std::string& reason) {
    // The first fault is kept and later ones are dropped, so the message names the earliest
    // problem met. In the record form nothing is noted.
    if (form_ == ItemForm::items_file && fault_.empty()) fault_ = "item \"" + label_ + "\"" + reason;
}

bool ItemBuilder::Null() { return scalar(Scalar::null); }
bool ItemBuilder::Bool(bool) { return scalar(Scalar::boolean); }
bool ItemBuilder::number(double v) { return scalar(Scalar::number, v); }
bool ItemBuilder::String(const char* s, rapidjson::SizeType n, bool) {
    return scalar(Scalar::text, 0, std::string_view(s, n));
}

bool ItemBuilder::Key(const char* s, rapidjson::SizeType n, bool) {
    if (skip_) return true;
    key_ = std::string_view(s, n);
    // field_ changes at the item's own level alone, so it still names the enclosing member while
    // nested keys overwrite key_.
    if (stack_.size() == 1) field_ = field_of(key_, form_);
    return true;
}

bool ItemBuilder::start(bool object) {
    // Inside a skipped container only the depth matters. For an unread {"a": [{}]} the count goes
    // 1, 2, 3 and back to 0, after which normal handling resumes.
    if (skip_) {
        ++skip_;
        return true;
    }
    if (!started_) {
        // Returning false makes the parser stop with an error.
        if (!object) return false;  // the caller hands objects only
        started_ = true;
        stack_.push_back(At::item);
        return true;
    }
    // Needs a non-empty stack: once an item has ended, begin must run before another container
    // starts.
    const At at = stack_.back();
    auto push = [&](At next) {
        stack_.push_back(next);
        return true;
    };
    switch (at) {
        case At::item: {
            const Field f = field_;
            if (!object && f == Field::types) return push(At::types);
            if (!object && (f == Field::sell || f == Field::buy)) {
                // Remembers which list the coming offers go to, since the offer states below are
                // shared by selling and buying.
                offers_ = f == Field::sell ? &item_->sell_for : &item_->buy_for;
                return push(At::offers);
            }
            if (object && f == Field::properties) return push(At::properties);
            if (!object && f == Field::contains) return push(At::contains);
            if (object && f == Field::offer_traders) {
                saw_offer_traders_ = true;
                return push(At::offer_traders);
            }
            // A container has come where a number belongs, as in "width": [2]. The number becomes
            // null, and the break leads to the skip below so that the contents are not read as
            // members of the item.
            if (Number* n = number_of(*item_, f)) {
                *n = Number::null();
                fault(": " + std::string(key_) + " is not a number");
            } else if (f == Field::types || f == Field::sell || f == Field::buy) {
                fault(": " + std::string(key_) + " is not a list");
            }
            break;
        }
        case At::offers:
            if (object) {
                offers_->emplace_back();
                if (form_ == ItemForm::items_file) {
                    // The files write both prices; a missing one is null.
                    offers_->back().price = Number::null();
                    offers_->back().price_rub = Number::null();
                }
                return push(At::offer);
            }
            break;
        case At::offer:
            if (object && key_ == "vendor" && form_ == ItemForm::record) return push(At::vendor);
            // Reached for an object or an array alike, neither of which can be a price.
            if (key_ == "price" || key_ == "priceRUB") {
                (key_ == "price" ? offers_->back().price : offers_->back().price_rub) = Number::null();
                fault(": a trader's " + std::string(key_) + " is not a number");
            }
            break;
        case At::vendor:
            if (object && key_ == "trader") return push(At::vendor_trader);
            break;
        case At::properties:
            if (object && key_ == "baseItem") return push(At::base_item);
            break;
        case At::contains:
            if (object) {
                item_->contains.emplace_back();
                return push(At::contained);
            }
            break;
        case At::contained:
            if (object && key_ == "item") return push(At::contained_item);
            break;
        case At::offer_traders:
            if (!object && (key_ == "sellFor" || key_ == "buyFor")) {
                trader_ids_ = key_ == "sellFor" ? &sell_ids_ : &buy_ids_;
                return push(At::trader_ids);
            }
            break;
        default:
            break;
    }
    // Every case that did not push a state ends here: the container just opened is the first level
    // to skip, and its matching end brings the count back to 0.
    skip_ = 1;
    return true;
}

bool ItemBuilder::end() {
    if (skip_) {
        --skip_;
        return true;
    }
    if (stack_.empty()) return false;
    stack_.pop_back();
    // The last pop is the item's own end, when all its members have been seen.
    if (stack_.empty()) finish();
    return true;
}

bool ItemBuilder::scalar(Scalar kind, double number, std::string_view text) {
    if (skip_ || stack_.empty()) return true;
    switch (stack_.back()) {
        case At::item:
            item_scalar(kind, number, text);
            break;
        case At::offer: {
            Offer& o = offers_->back();
            if (key_ == "price" || key_ == "priceRUB") {
                Number& n = key_ == "price" ? o.price : o.price_rub;
                n = kind == Scalar::number ? Number::of(number) : Number::null();
                // An explicit null is accepted as an absent price; text, a boolean or a raw number
                // is a fault in the items file.
                if (kind != Scalar::number && kind != Scalar::null) fault(": a trader's " + std::string(key_) + " is not a number");
            } else if (key_ == "currency") {
                if (kind == Scalar::text) o.currency = std::string(text);
            } else if (key_ == "trader" && form_ == ItemForm::items_file) {
                if (kind == Scalar::text) o.trader_id = std::string(text);
            }
            break;
        }
        case At::vendor:
            if (kind != Scalar::text) break;
            if (key_ == "name") offers_->back().vendor = std::string(text);
            if (key_ == "normalizedName" && text == kFleaNormalizedName) offers_->back().flea = true;
            break;
        case At::vendor_trader:
            if (kind == Scalar::text && key_ == "id") offers_->back().trader_id = std::string(text);
            break;
        case At::types:
            if (kind == Scalar::text) item_->types.emplace_back(text);
            break;
        case At::properties:
            property(kind, number, text);
            break;
        case At::base_item:
            if (kind == Scalar::text && key_ == "id") props_.base_item = std::string(text);
            break;
        case At::contained:
            // The contained item may be given as a plain id here or as an object with an "id",
            // which the contained_item state reads.
            if (key_ == "item" && kind == Scalar::text) item_->contains.back().item_id = std::string(text);
            if (key_ == "count" && kind == Scalar::number) item_->contains.back().count = number;
            break;
        case At::contained_item:
            if (key_ == "id" && kind == Scalar::text) item_->contains.back().item_id = std::string(text);
            break;
        case At::trader_ids:
            // Anything but text still takes a slot, because the ids are matched to the offers by
            // position. Null stands for the flea market.
            trader_ids_->push_back(kind == Scalar::text ? std::optional<std::string>(std::string(text)) : std::nullopt);
            break;
        default:
            break;
    }
    return true;
}

void ItemBuilder::item_scalar(Scalar kind, double number, std::string_view text) {
    const Field f = field_;
    if (Number* n = number_of(*item_, f)) {
        *n = kind == Scalar::number ? Number::of(number) : Number::null();
        if (kind != Scalar::number && kind != Scalar::null) fault(": " + std::string(key_) + " is not a number");
    } else if (auto* t = text_of(*item_, f)) {
        if (kind == Scalar::text) {
            *t = std::string(text);
        } else {
            t->reset();
        }
    } else if (f == Field::id) {
        item_->id = kind == Scalar::text ? std::string(text) : std::string();
    } else if ((f == Field::types || f == Field::sell || f == Field::buy) && kind != Scalar::null) {
        fault(": " + std::string(key_) + " is not a list");
    }
}

// Gathers the members into props_ without judging them, as propertiesType may come after the
// values it explains. Unknown names and values of the wrong type are ignored without a fault.
void ItemBuilder::property(Scalar kind, double number, std::string_view text) {
    Properties& p = props_;
    if (kind == Scalar::text) {
        const std::string value(text);
        if (key_ == "propertiesType") p.type = value;
        if (key_ == "caliber") p.caliber = value;
        if (key_ == "ammoType") p.ammo_type = value;
        if (key_ == "material") p.material = value;
        if (key_ == "baseItem") p.base_item = value;
        return;
    }
    // Infinite and NaN values are dropped here, so the conversions to int in finish do not meet
    // them.
    if (kind != Scalar::number || !std::isfinite(number)) return;
    static const std::unordered_map<std::string_view, std::optional<double> Properties::*> numbers = {
        {"defaultWidth", &Properties::default_width},
        {"defaultHeight", &Properties::default_height},
        {"damage", &Properties::damage},
        {"projectileCount", &Properties::projectiles},
        {"penetrationPower", &Properties::penetration},
        {"armorDamage", &Properties::armor_damage},
        {"fragmentationChance", &Properties::fragmentation},
        {"initialSpeed", &Properties::speed},
        {"class", &Properties::armor_class},
        {"durability", &Properties::durability},
    };
    if (const auto it = numbers.find(key_); it != numbers.end()) p.*(it->second) = number;
}

void ItemBuilder::finish() {
    Item& item = *item_;
    const Properties& p = props_;
    // A gun's size in the files is its bare receiver's; the tooltip names
    // the assembled gun.
    const auto w = whole(p.default_width, 1000), h = whole(p.default_height, 1000);
    // Both sides or neither: a width of 5 with a height of 0 sets no default size.
    if (w && h) {
        item.default_width = w;
        item.default_height = h;
    }
    if (p.type == kAmmoPropertiesType) {
        AmmoProperties a;
        a.caliber = p.caliber;
        a.ammo_type = p.ammo_type;
        a.damage = p.damage.value_or(0);
        // A missing or unusable count becomes 1, so damage per projectile still counts once.
        a.projectiles = whole(p.projectiles, 1000).value_or(1);
        a.penetration = p.penetration.value_or(0);
        a.armor_damage = p.armor_damage.value_or(0);
        a.fragmentation = p.fragmentation.value_or(0);
        a.speed = p.speed.value_or(0);
        item.ammo = a;
    }
    // The range check keeps the cast below defined. The cast drops a fraction, so 4.7 becomes
    // class 4.
    if (p.armor_class && *p.armor_class >= 0 && *p.armor_class <= 10) {
        ArmorProperties a;
        a.armor_class = static_cast<int>(*p.armor_class);
        a.durability = p.durability.value_or(0);
        a.material = p.material;
        item.armor = a;
    }
    item.base_item = p.base_item;
    // An entry without an id cannot be looked up, so it is removed whatever its count.
    std::erase_if(item.contains, [](const ContainedItem& c) { return c.item_id.empty(); });

    // These two checks come last, so they are reported only if no member was at fault before. The
    // items file's offers carry trader ids and need no flea matching.
    if (form_ == ItemForm::items_file) {
        if (item.id.empty()) fault(" has no id");
        if (!item.name || item.name->empty()) fault(" has no name");
        return;
    }
    // The cache keeps each offer's trader beside it; where it does not (an
    // older cache, the GraphQL answer), the records are English and the
    // flea market's entry goes by its name.
    const bool with_ids = saw_offer_traders_ && sell_ids_.size() == item.sell_for.size() &&
                          buy_ids_.size() == item.buy_for.size();
    for (auto* list : {&item.sell_for, &item.buy_for}) {
        const auto& ids = list == &item.sell_for ? sell_ids_ : buy_ids_;
        for (std::size_t i = 0; i < list->size(); ++i) {
            Offer& o = (*list)[i];
            if (with_ids) {
                // The ids override a flea flag set earlier from the vendor's normalized name.
                o.flea = !ids[i].has_value();
                if (ids[i]) o.trader_id = *ids[i];
            } else if (!o.flea) {
                // An offer with no vendor name compares unequal and stays a trader's.
                o.flea = o.vendor == kFleaMarketName;
            }
        }
    }
}

// On failure item may be left partly filled, which is why PriceSnapshot::whole and read_all put
// back a copy taken beforehand.
bool read_record(char* record, Item& item) {
    ItemBuilder builder(ItemForm::record);
    builder.begin(&item);
    std::size_t consumed = 0;
    const auto r = json::read_value_events(record, builder, consumed);
    // done() is needed besides the error check: a lone number parses without error but starts no
    // item.
    return !r.IsError() && builder.done();
}
