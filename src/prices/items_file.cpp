/*
 * Reads a mode's items file as a stream of JSON events, then finishes each item with its names,
 * trader offers and flea market offers. The handler keeps a stack of the containers it knows and
 * counts its way through the others; inside data.items it passes events to a builder until one
 * item is complete, then stores or skips it. Names and materials are resolved after the parse,
 * since the materials table and the items may come in either order. The material names are views
 * into the parsed body, so that text must stay in place until the pass over the items ends.
 */
#include "prices/items_file.h"

#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "prices/item_events.h"
#include "prices/item_record.h"
#include "prices/translations.h"

namespace {

// Callers cannot name this type, so they catch it as std::runtime_error.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// data.items, one item at a time through an ItemBuilder; data.fleaMarket's
// fee rates; data.armorMaterials' names.
class ItemsReader {
public:
    explicit ItemsReader(ItemsFile& out) : out_(out) {}

    std::string error;  // an envelope that is not sound
    // Set as data.items opens, so an empty object passes and gives an empty list.
    bool saw_items = false;
    std::unordered_map<std::string_view, std::string_view> materials;  // key -> name (a translation key)

    bool Null() { return in_item_ ? after(builder_.Null()) : scalar({}, false); }
    bool Bool(bool b) { return in_item_ ? after(builder_.Bool(b)) : scalar({}, false); }
    bool Int(int v) { return in_item_ ? after(builder_.Int(v)) : number(v); }
    bool Uint(unsigned v) { return in_item_ ? after(builder_.Uint(v)) : number(v); }
    bool Int64(std::int64_t v) { return in_item_ ? after(builder_.Int64(v)) : number(static_cast<double>(v)); }
    bool Uint64(std::uint64_t v) { return in_item_ ? after(builder_.Uint64(v)) : number(static_cast<double>(v)); }
    bool Double(double v) { return in_item_ ? after(builder_.Double(v)) : number(v); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }
    bool String(const char* s, rapidjson::SizeType n, bool copy) {
        return in_item_ ? after(builder_.String(s, n, copy)) : scalar(std::string_view(s, n), true);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) {
        // A key or an opening bracket cannot be an item's last event, so these go to the builder
        // without after().
        if (in_item_) return builder_.Key(s, n, copy);
        if (!skip_) key_ = std::string_view(s, n);
        return true;
    }
    bool StartObject() { return in_item_ ? builder_.StartObject() : start(true); }
    bool StartArray() { return in_item_ ? builder_.StartArray() : start(false); }
    bool EndObject(rapidjson::SizeType n) { return in_item_ ? after(builder_.EndObject(n)) : end(); }
    bool EndArray(rapidjson::SizeType n) { return in_item_ ? after(builder_.EndArray(n)) : end(); }

private:
    // The containers on stack_. All are objects, so a value judged by start() or scalar() has just
    // had its own key read into key_. An item's own object is never pushed: the builder follows
    // it.
    enum class At { root, data, items, flea, materials, material };

    // Returning false makes RapidJSON stop with a bare termination error, so the reason is kept in
    // error for read_items_file.
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
    void skip_item(const std::string& fault) {
        ++out_.total;
        ++out_.skipped;
        if (out_.first_fault.empty()) out_.first_fault = fault;
    }
    // After an event handed to the item's builder: was it the item's last?
    bool after(bool ok) {
        // A refusal by the builder ends the whole parse; a fault it records costs only the one
        // item.
        if (!ok) return false;
        if (!builder_.done()) return true;
        // The builder has to be done exactly at the item's closing brace: a brace too many would
        // reach end() and pop data.items off the stack.
        in_item_ = false;
        if (!builder_.fault().empty()) {
            skip_item(builder_.fault());
        } else {
            ++out_.total;
            out_.items.push_back(std::move(item_));
        }
        return true;
    }

    bool start(bool object) {
        // Inside an unwanted container only the depth is tracked: {"a":[1]} takes skip_ through 1,
        // 2, 1 and 0, and at 0 the stack is in charge again.
        if (skip_) {
            ++skip_;
            return true;
        }
        if (stack_.empty()) {
            if (!object) return fail("the top level is not an object");
            stack_.push_back(At::root);
            return true;
        }
        switch (stack_.back()) {
            case At::root:
                if (key_ == "data" && object) {
                    stack_.push_back(At::data);
                    return true;
                }
                break;
            case At::data:
                if (key_ == "items") {
                    if (!object) return fail("data.items is not an object");
                    saw_items = true;
                    stack_.push_back(At::items);
                    return true;
                }
                if (key_ == "fleaMarket" && object) {
                    // Must come before the push: number() dereferences rates whenever At::flea is
                    // on top.
                    out_.rates = FleaRates{};
                    stack_.push_back(At::flea);
                    return true;
                }
                if (key_ == "armorMaterials" && object) {
                    stack_.push_back(At::materials);
                    return true;
                }
                break;
            case At::items:
                if (object) {
                    in_item_ = true;
                    builder_.begin(&item_, key_);
                    return builder_.StartObject();
                }
                // An array in an item's place is counted as skipped here, and the break then leads
                // to skip_ = 1, which passes over its contents.
                skip_item("item \"" + std::string(key_) + "\" is not an object");
                break;
            case At::materials:
                if (object) {
                    // Saved because the keys inside the material overwrite key_.
                    material_ = key_;
                    stack_.push_back(At::material);
                    return true;
                }
                break;
            default:
                break;
        }
        skip_ = 1;
        return true;
    }

    bool end() {
        if (skip_) {
            --skip_;
            return true;
        }
        stack_.pop_back();
        return true;
    }

    bool number(double v) {
        if (skip_ || stack_.empty()) return true;
        // A rate that is not a usable number keeps the usual one.
        if (stack_.back() == At::flea && v >= 0) {
            if (key_ == "sellOfferFeeRate") out_.rates->offer = v;
            if (key_ == "sellRequirementFeeRate") out_.rates->requirement = v;
        }
        // Numbers go on to scalar() too, so that a number in place of data.items or of an item is
        // caught there.
        return scalar({}, false);
    }

    bool scalar(std::string_view text, bool is_text) {
        // A bare value at the top level passes here; read_items_file then reports that there is no
        // data.items object.
        if (skip_ || stack_.empty()) return true;
        switch (stack_.back()) {
            case At::data:
                if (key_ == "items") return fail("data.items is not an object");
                break;
            case At::items:
                skip_item("item \"" + std::string(key_) + "\" is not an object");
                break;
            case At::material:
                if (is_text && key_ == "name") materials[material_] = text;
                break;
            default:
                break;
        }
        return true;
    }

    ItemsFile& out_;
    std::vector<At> stack_;
    std::size_t skip_ = 0;
    std::string_view key_;
    std::string_view material_;
    bool in_item_ = false;
    ItemBuilder builder_{ItemForm::items_file};
    Item item_;
};

// The offer gets no trader_id, so it has to be added after the trader lookup, which would
// otherwise search for one.
Offer flea_offer(const Number& price, const std::string& name) {
    Offer o;
    o.flea = true;
    o.vendor = name;
    o.price = price;
    o.currency = "RUB";
    o.price_rub = price;
    return o;
}

bool positive(const Number& n) { return n.value && *n.value > 0; }

}  // namespace

ItemsFile read_items_file(PriceFileBodies& bodies) {
    const Translations names = read_translations(bodies.items_names, "items_en");
    const Translations trader_translations = read_translations(bodies.traders_names, "traders_en");
    const TraderNames traders = read_trader_names(bodies.traders, trader_translations);

    ItemsFile file;
    file.items.reserve(1 << 12);
    ItemsReader handler(file);
    bool too_deep = false;
    if (const auto r = json::read_events(bodies.items, handler, &too_deep); r.IsError()) {
        // The handler's own message comes first, because its refusal also shows up as a parse
        // error and would be worded as bad JSON.
        if (!handler.error.empty()) throw Failure("items: " + handler.error);
        if (too_deep) throw Failure("items: nested too deep");
        throw Failure("items: " + json::describe_error(r));
    }
    if (!handler.saw_items) throw Failure("items: no data.items object");
    // Of 100 items, 10 skipped leave 90, which is not below 0.9 * 100, and the list is taken; 11
    // skipped leave 89 and it is refused.
    if (file.skipped > 0 && static_cast<double>(file.total - file.skipped) < kMinSoundShare * file.total) {
        throw Failure("items: " + std::to_string(file.skipped) + " of " + std::to_string(file.total) +
                      " items fail their checks (" + file.first_fault + ")");
    }

    // A result equal to the key counts as no translation, and kFleaMarketName is used instead.
    const std::string flea_name(translated(names, "FleaMarket") == "FleaMarket" ? std::string_view(kFleaMarketName)
                                                                                  : translated(names, "FleaMarket"));
    for (Item& item : file.items) {
        item.name = std::string(translated(names, *item.name));
        if (item.short_name) item.short_name = std::string(translated(names, *item.short_name));
        if (item.armor) {
            // Two steps: the item's material key finds the name in data.armorMaterials, which is
            // itself a key into the item translations. A material not listed there keeps its key.
            const auto m = handler.materials.find(item.armor->material);
            if (m != handler.materials.end()) item.armor->material = std::string(translated(names, m->second));
        }
        // Offers by trader name; one whose trader the file lacks is nobody's.
        for (auto* list : {&item.sell_for, &item.buy_for}) {
            for (Offer& o : *list) {
                const auto t = traders.find(o.trader_id);
                if (t != traders.end()) {
                    o.vendor = t->second;
                } else if (file.unknown_trader_offers++ == 0) {
                    // The condition counts every unknown offer but is true only at the first, so
                    // later ones do not replace this id.
                    file.first_unknown_trader = o.trader_id;
                }
            }
            std::erase_if(*list, [](const Offer& o) { return !o.vendor; });
        }
        // The flea market is in neither list. It sells at the lowest listing
        // and buys at the day's average, where it is allowed and has a price.
        const bool no_flea = item.has_type("noFlea");
        // The lowest listing stands in only for a null average. With no average and a listing of
        // 500 the flea buys at 500; an average of 0 is a value, so no buying offer is added.
        const Number& buy = item.avg_24h.value ? item.avg_24h : item.last_low;
        // Goes in front of the trader offers with its gross price; item_value passes over it by
        // its flea flag and works out the net itself.
        if (positive(item.last_low) && !no_flea) item.sell_for.insert(item.sell_for.begin(), flea_offer(item.last_low, flea_name));
        if (positive(buy) && !no_flea) item.buy_for.insert(item.buy_for.begin(), flea_offer(buy, flea_name));
        // The files write every member; a missing one is null.
        for (Number* n : {&item.base_price, &item.avg_24h, &item.last_low, &item.low_24h, &item.high_24h,
                          &item.change_48h_percent, &item.offer_count, &item.width, &item.height})
            n->present = true;
    }
    return file;
}
