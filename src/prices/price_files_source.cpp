// The provider's static price files: {mode}/items with its names file and the
// traders with theirs, fetched together and merged into the records the store
// keeps. The items file is large (about 17 MB live) and mostly what the store
// never shows, so it is read as a stream of events that keeps only the
// members a record needs. The files are written without whitespace, so the
// parse here has nothing to gain from the 16-byte scans (which would need a
// padded copy of 17 MB).

#include <array>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/reader.h>

#include "prices/item_needs.h"
#include "prices/json_text.h"
#include "prices/price_sources.h"

using rapidjson::SizeType;
using rapidjson::Value;

namespace {

// A flag of their own keeps these parses apart from the padded ones
// (json_text.cpp), whose 16-byte scans may read past an unpadded end.
constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNanAndInfFlag;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Names = std::unordered_map<std::string_view, std::string_view>;

// A names file: {"data": {"<key>": "<text>", ...}}; keys and texts point into
// the body, which is parsed in place.
struct NamesReader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NamesReader> {
    Names& names;
    std::size_t depth = 0;
    bool data_key = false;
    bool in_data = false;
    bool saw_data = false;
    std::string_view key;

    explicit NamesReader(Names& out) : names(out) {}
    bool Default() { return true; }
    bool Key(const char* s, SizeType n, bool) {
        if (depth == 1) data_key = std::string_view(s, n) == "data";
        if (in_data && depth == 2) key = std::string_view(s, n);
        return true;
    }
    bool String(const char* s, SizeType n, bool) {
        if (in_data && depth == 2) names[key] = std::string_view(s, n);
        return true;
    }
    bool StartObject() {
        ++depth;
        if (depth == 2 && data_key) in_data = saw_data = true;
        return depth <= kMaxJsonDepth;
    }
    bool EndObject(SizeType) {
        if (depth == 2) in_data = false;
        --depth;
        return true;
    }
    bool StartArray() {
        ++depth;
        return depth <= kMaxJsonDepth;
    }
    bool EndArray(SizeType) {
        --depth;
        return true;
    }
};

void parse_error(const char* file, const rapidjson::ParseResult& result) {
    throw Failure(std::string(file) + ": " + describe_parse_error(result));
}

Names read_names(std::string& body, const char* file) {
    Names names;
    names.reserve(1 << 14);
    NamesReader handler(names);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream in(body.data());
    if (const auto r = reader.Parse<kFlags>(in, handler); r.IsError()) {
        if (handler.depth > kMaxJsonDepth) throw Failure(std::string(file) + ": nested too deep");
        parse_error(file, r);
    }
    if (!handler.saw_data) throw Failure(std::string(file) + ": no \"data\" object");
    return names;
}

std::string_view translated(const Names& names, std::string_view key) {
    const auto it = names.find(key);
    return it == names.end() ? key : it->second;
}

// Trader id -> the trader's name in the names file (the key itself where the
// file lacks it).
std::unordered_map<std::string, std::string> read_traders(std::string& body, const Names& names) {
    // Small: parsed whole, padded for the scans.
    body.append(64, '\0');
    rapidjson::Document doc;
    if (const auto r = parse_in_place(doc, body.data()); r.IsError()) parse_error("traders", r);
    const auto data = doc.IsObject() ? doc.FindMember("data") : doc.MemberEnd();
    if (!doc.IsObject() || data == doc.MemberEnd() || !data->value.IsObject())
        throw Failure("traders: no \"data\" object");
    std::unordered_map<std::string, std::string> traders;
    for (const auto& m : data->value.GetObject()) {
        if (!m.value.IsObject()) continue;
        const auto name = m.value.FindMember("name");
        if (name == m.value.MemberEnd() || !name->value.IsString()) continue;
        traders.emplace(m.name.GetString(),
                        std::string(translated(names, {name->value.GetString(), name->value.GetStringLength()})));
    }
    return traders;
}

// A number as the file has it; absent and null both mean "no value".
struct Number {
    enum Kind { none, int64, uint64, real } kind = none;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;

    bool is_number() const { return kind != none; }
    double value() const { return kind == int64 ? static_cast<double>(i) : kind == uint64 ? static_cast<double>(u) : d; }
    Value json() const {
        Value v;
        if (kind == int64) v.SetInt64(i);
        if (kind == uint64) v.SetUint64(u);
        if (kind == real) v.SetDouble(d);
        return v;
    }
};

struct Offer {
    std::string_view trader;
    std::string_view currency;
    Number price;
    Number price_rub;
};

enum class Field {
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
    sell,
    buy,
    properties
};

Field item_field(std::string_view key) {
    static const std::unordered_map<std::string_view, Field> fields = {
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
        {"sellToTrader", Field::sell},
        {"buyFromTrader", Field::buy},
        {"properties", Field::properties},
    };
    const auto it = fields.find(key);
    return it == fields.end() ? Field::other : it->second;
}

const char* field_name(Field f) {
    switch (f) {
        case Field::base_price: return "basePrice";
        case Field::avg_24h: return "avg24hPrice";
        case Field::last_low: return "lastLowPrice";
        case Field::low_24h: return "low24hPrice";
        case Field::high_24h: return "high24hPrice";
        case Field::change_48h_percent: return "changeLast48hPercent";
        case Field::offer_count: return "lastOfferCount";
        case Field::width: return "width";
        case Field::height: return "height";
        default: return "a member";
    }
}

struct ItemFields {
    std::string_view key;  // the member name in data.items
    std::optional<std::string_view> id, name, short_name, updated;
    Number base_price, avg_24h, last_low, low_24h, high_24h, change_48h_percent, offer_count, width, height;
    Number default_width, default_height;
    std::vector<std::string_view> types;
    std::vector<Offer> sell, buy;

    void clear(std::string_view member) {
        std::vector<std::string_view> t = std::move(types);
        std::vector<Offer> s = std::move(sell), b = std::move(buy);
        *this = ItemFields{};
        t.clear();
        s.clear();
        b.clear();
        types = std::move(t);
        sell = std::move(s);
        buy = std::move(b);
        key = member;
    }
    Number* number(Field f) {
        switch (f) {
            case Field::base_price: return &base_price;
            case Field::avg_24h: return &avg_24h;
            case Field::last_low: return &last_low;
            case Field::low_24h: return &low_24h;
            case Field::high_24h: return &high_24h;
            case Field::change_48h_percent: return &change_48h_percent;
            case Field::offer_count: return &offer_count;
            case Field::width: return &width;
            case Field::height: return &height;
            default: return nullptr;
        }
    }
    std::optional<std::string_view>* text(Field f) {
        switch (f) {
            case Field::id: return &id;
            case Field::name: return &name;
            case Field::short_name: return &short_name;
            case Field::updated: return &updated;
            default: return nullptr;
        }
    }
};

// Builds one record per member of data.items, in the file's order, into the
// snapshot's document.
class ItemsReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemsReader> {
public:
    ItemsReader(PriceSnapshot& snap, const Names& names, const std::unordered_map<std::string, std::string>& traders)
        : alloc_(snap.doc.GetAllocator()), list_(snap.doc), names_(names), traders_(traders) {
        list_.SetArray();
        const auto flea = names.find("FleaMarket");
        flea_name_ = flea == names.end() ? std::string_view("Flea Market") : flea->second;
    }

    std::string error;
    bool saw_items = false;
    std::optional<FleaRates> rates;  // data.fleaMarket's, when the file has it

    bool Null() { return scalar(Number{}, std::nullopt, true); }
    bool Bool(bool) { return scalar(Number{}, std::nullopt, false); }
    bool Int(int v) { return Int64(v); }
    bool Uint(unsigned v) { return Uint64(v); }
    bool Int64(std::int64_t v) {
        Number n;
        n.kind = Number::int64;
        n.i = v;
        return scalar(n, std::nullopt, false);
    }
    bool Uint64(std::uint64_t v) {
        Number n;
        n.kind = Number::uint64;
        n.u = v;
        return scalar(n, std::nullopt, false);
    }
    bool Double(double v) {
        Number n;
        n.kind = Number::real;
        n.d = v;
        return scalar(n, std::nullopt, false);
    }
    bool String(const char* s, SizeType len, bool) { return scalar(Number{}, std::string_view(s, len), false); }
    bool Key(const char* s, SizeType len, bool) {
        if (skip_) return true;
        key_ = std::string_view(s, len);
        if (top() == At::item) field_ = item_field(key_);
        return true;
    }
    bool StartObject() { return start(true); }
    bool StartArray() { return start(false); }
    bool EndObject(SizeType) { return end(); }
    bool EndArray(SizeType) { return end(); }

private:
    enum class At { root, data, items, item, types, offers, offer, properties, flea };

    At top() const { return stack_.back(); }

    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
    std::string item_label() const { return "item \"" + std::string(item_.key) + "\""; }

    bool start(bool object) {
        if (++depth_ > kMaxJsonDepth) return fail("nested too deep");
        if (skip_) {
            ++skip_;
            return true;
        }
        if (stack_.empty()) {
            if (!object) return fail("the top level is not an object");
            stack_.push_back(At::root);
            return true;
        }
        switch (top()) {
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
                    rates = FleaRates{};
                    stack_.push_back(At::flea);
                    return true;
                }
                break;
            case At::items:
                if (!object) return fail("item \"" + std::string(key_) + "\" is not an object");
                item_.clear(key_);
                field_ = Field::other;
                stack_.push_back(At::item);
                return true;
            case At::item:
                if (!object && field_ == Field::types) {
                    stack_.push_back(At::types);
                    return true;
                }
                if (!object && (field_ == Field::sell || field_ == Field::buy)) {
                    offers_ = field_ == Field::sell ? &item_.sell : &item_.buy;
                    stack_.push_back(At::offers);
                    return true;
                }
                if (object && field_ == Field::properties) {
                    stack_.push_back(At::properties);
                    return true;
                }
                if (field_ != Field::other && field_ != Field::properties) {
                    return fail(item_label() + ": " + std::string(key_) + " has the wrong type");
                }
                break;
            case At::offers:
                if (object) {
                    offers_->emplace_back();
                    stack_.push_back(At::offer);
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
        --depth_;
        if (skip_) {
            --skip_;
            return true;
        }
        const At closed = top();
        stack_.pop_back();
        if (closed == At::item) return finish_item();
        return true;
    }

    bool scalar(const Number& number, std::optional<std::string_view> text, bool is_null) {
        if (skip_ || stack_.empty()) return true;
        switch (top()) {
            case At::data:
                if (key_ == "items") return fail("data.items is not an object");
                return true;
            case At::items:
                return fail("item \"" + std::string(key_) + "\" is not an object");
            case At::item:
                return item_scalar(number, text, is_null);
            case At::types:
                if (text) item_.types.push_back(*text);
                return true;
            case At::offer: {
                Offer& o = offers_->back();
                if (key_ == "trader" && text) o.trader = *text;
                if (key_ == "currency" && text) o.currency = *text;
                if (key_ == "price" || key_ == "priceRUB") {
                    if (!number.is_number() && !is_null)
                        return fail(item_label() + ": a trader's " + std::string(key_) + " is not a number");
                    (key_ == "price" ? o.price : o.price_rub) = number;
                }
                return true;
            }
            case At::properties:
                if (key_ == "defaultWidth") item_.default_width = number;
                if (key_ == "defaultHeight") item_.default_height = number;
                return true;
            case At::flea:
                // A rate that is not a usable number keeps the usual one.
                if (number.is_number() && number.value() >= 0) {
                    if (key_ == "sellOfferFeeRate") rates->offer = number.value();
                    if (key_ == "sellRequirementFeeRate") rates->requirement = number.value();
                }
                return true;
            default:
                return true;
        }
    }

    bool item_scalar(const Number& number, std::optional<std::string_view> text, bool is_null) {
        if (Number* n = item_.number(field_)) {
            if (!number.is_number() && !is_null) return fail(item_label() + ": " + field_name(field_) + " is not a number");
            *n = number;
        } else if (auto* t = item_.text(field_)) {
            if (text) *t = *text;
        } else if ((field_ == Field::types || field_ == Field::sell || field_ == Field::buy) && !is_null) {
            return fail(item_label() + ": " + std::string(key_) + " is not a list");
        }
        return true;
    }

    Value text(std::string_view s) {
        // An absent member's view points nowhere.
        if (s.empty()) return Value(rapidjson::kStringType);
        return Value(s.data(), static_cast<SizeType>(s.size()), alloc_);
    }
    Value text_or_null(const std::optional<std::string_view>& s) { return s ? text(*s) : Value(); }
    Value flea_offer(const Number& price) {
        Value o(rapidjson::kObjectType);
        Value vendor(rapidjson::kObjectType);
        vendor.AddMember("name", text(flea_name_), alloc_);
        o.AddMember("vendor", vendor, alloc_);
        o.AddMember("price", price.json(), alloc_);
        o.AddMember("currency", "RUB", alloc_);
        o.AddMember("priceRUB", price.json(), alloc_);
        return o;
    }
    Value offers(const std::vector<Offer>& list, const Number* flea_price) {
        Value out(rapidjson::kArrayType);
        if (flea_price) out.PushBack(flea_offer(*flea_price), alloc_);
        for (const Offer& offer : list) {
            Value o(rapidjson::kObjectType);
            Value vendor(rapidjson::kObjectType);
            // An id the traders file does not know stands for its trader.
            const auto t = traders_.find(std::string(offer.trader));
            vendor.AddMember("name", text(t == traders_.end() ? offer.trader : std::string_view(t->second)), alloc_);
            o.AddMember("vendor", vendor, alloc_);
            o.AddMember("price", offer.price.json(), alloc_);
            o.AddMember("currency", offer.currency.empty() ? Value() : text(offer.currency), alloc_);
            o.AddMember("priceRUB", offer.price_rub.json(), alloc_);
            out.PushBack(o, alloc_);
        }
        return out;
    }

    bool finish_item() {
        const ItemFields& f = item_;
        if (!f.id || f.id->empty()) return fail(item_label() + " has no id");
        if (!f.name || f.name->empty()) return fail(item_label() + " has no name");
        bool no_flea = false;
        for (const auto type : f.types) no_flea = no_flea || type == "noFlea";
        const bool last_priced = f.last_low.is_number() && f.last_low.value() > 0 && !no_flea;
        const Number& buy_price = f.avg_24h.is_number() ? f.avg_24h : f.last_low;
        const bool buy_priced = buy_price.is_number() && buy_price.value() > 0 && !no_flea;

        Value r(rapidjson::kObjectType);
        r.AddMember("id", text(*f.id), alloc_);
        r.AddMember("name", text(translated(names_, *f.name)), alloc_);
        r.AddMember("shortName", f.short_name ? text(translated(names_, *f.short_name)) : Value(), alloc_);
        r.AddMember("basePrice", f.base_price.json(), alloc_);
        r.AddMember("avg24hPrice", f.avg_24h.json(), alloc_);
        r.AddMember("lastLowPrice", f.last_low.json(), alloc_);
        r.AddMember("updated", text_or_null(f.updated), alloc_);
        r.AddMember("width", f.width.json(), alloc_);
        r.AddMember("height", f.height.json(), alloc_);
        r.AddMember("sellFor", offers(f.sell, last_priced ? &f.last_low : nullptr), alloc_);
        r.AddMember("buyFor", offers(f.buy, buy_priced ? &buy_price : nullptr), alloc_);
        Value types(rapidjson::kArrayType);
        for (const auto type : f.types) types.PushBack(text(type), alloc_);
        r.AddMember("types", types, alloc_);
        r.AddMember("low24hPrice", f.low_24h.json(), alloc_);
        r.AddMember("high24hPrice", f.high_24h.json(), alloc_);
        r.AddMember("changeLast48hPercent", f.change_48h_percent.json(), alloc_);
        r.AddMember("lastOfferCount", f.offer_count.json(), alloc_);
        // A gun's size in the file is its bare receiver's; the tooltip names
        // the assembled gun.
        if (f.default_width.is_number() && f.default_height.is_number()) {
            Value properties(rapidjson::kObjectType);
            properties.AddMember("defaultWidth", f.default_width.json(), alloc_);
            properties.AddMember("defaultHeight", f.default_height.json(), alloc_);
            r.AddMember("properties", properties, alloc_);
        }
        list_.PushBack(r, alloc_);
        return true;
    }

    rapidjson::MemoryPoolAllocator<>& alloc_;
    Value& list_;
    const Names& names_;
    const std::unordered_map<std::string, std::string>& traders_;
    std::string_view flea_name_;

    std::vector<At> stack_;
    std::size_t depth_ = 0;
    std::size_t skip_ = 0;  // depth inside a container whose content is not needed
    std::string_view key_;
    Field field_ = Field::other;
    ItemFields item_;
    std::vector<Offer>* offers_ = nullptr;
};

}  // namespace

FetchResult list_from_price_files(PriceFileBodies& bodies) {
    const Names names = read_names(bodies.items_names, "items_en");
    const Names trader_names = read_names(bodies.traders_names, "traders_en");
    const auto traders = read_traders(bodies.traders, trader_names);

    FetchResult result;
    result.kind = FetchResult::Kind::list;
    result.snapshot = std::make_shared<PriceSnapshot>();
    PriceSnapshot& snap = *result.snapshot;
    ItemsReader handler(snap, names, traders);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream in(bodies.items.data());
    if (const auto r = reader.Parse<kFlags>(in, handler); r.IsError()) {
        if (!handler.error.empty()) throw Failure("items: " + handler.error);
        parse_error("items", r);
    }
    if (!handler.saw_items) throw Failure("items: no data.items object");
    snap.index_list(snap.doc);
    snap.derive_keys();
    result.count = snap.doc.Size();
    result.rates = handler.rates;
    return result;
}

namespace {

// One set of files that is only of use whole: asked for at once, and, when
// some are new and some unchanged, the unchanged ones asked for again whole.
struct FileGroup {
    std::vector<std::string> files;  // "regular/items", ...
    std::vector<http::Request> requests;
    std::vector<http::Response> answers;
    std::vector<std::future<http::Response>> pending;
    std::string error;  // the first failure, named by its file

    bool all_unchanged() const {
        for (const auto& a : answers)
            if (!a.not_modified()) return false;
        return true;
    }
    void start(const FetchContext& context, const std::vector<bool>& wanted) {
        pending.clear();
        pending.resize(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!wanted[i]) continue;
            // A file asked "changed since?" is mostly a short "no": a thread of
            // its own would cost more than the answer. Whole files come at once.
            const bool conditional = !requests[i].if_none_match.empty() || !requests[i].if_modified_since.empty();
            pending[i] = std::async(conditional ? std::launch::deferred : std::launch::async, context.get,
                                    std::cref(requests[i]));
        }
    }
    // Waits for what start() asked for; false after a failure.
    bool finish() {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!pending[i].valid()) continue;
            try {
                answers[i] = pending[i].get();
            } catch (const std::exception& e) {
                if (error.empty()) error = files[i] + ": " + e.what();
            }
        }
        return error.empty();
    }
    // The files whole, after a first round that found some unchanged.
    bool complete(const FetchContext& context) {
        if (all_unchanged()) return true;
        std::vector<bool> again(files.size());
        bool any = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            again[i] = answers[i].not_modified();
            if (again[i]) {
                requests[i].if_none_match.clear();
                requests[i].if_modified_since.clear();
                any = true;
            }
        }
        if (!any) return true;
        start(context, again);
        return finish();
    }
    // What the server said of each file; a 304 may leave out what it did not change.
    void keep_validators(SourceValidators& out, const SourceValidators* old) const {
        for (std::size_t i = 0; i < files.size(); ++i) {
            FileValidators& v = out.files[requests[i].url];
            v.etag = answers[i].etag;
            v.last_modified = answers[i].last_modified;
            if (!answers[i].not_modified() || !old) continue;
            const auto before = old->files.find(requests[i].url);
            if (before == old->files.end()) continue;
            if (v.etag.empty()) v.etag = before->second.etag;
            if (v.last_modified.empty()) v.last_modified = before->second.last_modified;
        }
    }
};

class PriceFilesSource : public PriceSource {
public:
    explicit PriceFilesSource(std::string base_url) : base_url_(std::move(base_url)) {
        while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
    }
    std::string name() const override { return "price files"; }

    FetchResult fetch(const FetchContext& context) override {
        const std::string mode(game_mode_name(context.mode));
        FileGroup prices = group(context, {mode + "/items", mode + "/items_en", mode + "/traders", mode + "/traders_en"},
                                 context.validators);
        // What quests and the hideout need rarely changes; the list does not
        // wait on it, and does without it when it fails.
        FileGroup needs = group(context, {mode + "/tasks", mode + "/tasks_en", mode + "/hideout"},
                                context.needs_held ? context.validators : nullptr);
        // The player's names come with the list but are not needed for it:
        // without them the English names are shown.
        const bool with_names = !context.language.empty() && context.language != "en";
        FileGroup names = group(
            context,
            with_names ? std::vector<std::string>{mode + "/items_" + context.language} : std::vector<std::string>{},
            context.names_held ? context.validators : nullptr);
        prices.start(context, std::vector<bool>(4, true));
        needs.start(context, std::vector<bool>(3, true));
        names.start(context, std::vector<bool>(names.files.size(), true));
        const bool prices_ok = prices.finish();
        const bool needs_ok = needs.finish() && needs.complete(context);
        const bool names_ok = names.finish();
        if (!prices_ok || !prices.complete(context)) throw Failure(prices.error);

        FetchResult result;
        if (prices.all_unchanged()) {
            result.kind = FetchResult::Kind::unchanged;
        } else {
            PriceFileBodies bodies{std::move(prices.answers[0].body), std::move(prices.answers[1].body),
                                   std::move(prices.answers[2].body), std::move(prices.answers[3].body)};
            try {
                result = list_from_price_files(bodies);
            } catch (const std::exception& e) {
                throw Failure(mode + "/" + e.what());
            }
        }
        prices.keep_validators(result.validators, context.validators);

        if (!needs_ok) {
            result.needs_state = FetchResult::NeedsState::failed;
            result.needs_error = needs.error;
        } else if (needs.all_unchanged()) {
            result.needs_state = FetchResult::NeedsState::unchanged;
            needs.keep_validators(result.validators, context.validators);
        } else {
            try {
                result.needs = item_needs({needs.answers[0].body, needs.answers[1].body, needs.answers[2].body},
                                          context.mode);
                result.needs_state = FetchResult::NeedsState::fresh;
                needs.keep_validators(result.validators, context.validators);
            } catch (const std::exception& e) {
                result.needs_state = FetchResult::NeedsState::failed;
                result.needs_error = e.what();
            }
        }
        if (!with_names) return result;
        if (!names_ok) {
            result.names_state = FetchResult::NeedsState::failed;
            result.names_error = names.error;
        } else if (names.all_unchanged() && !context.names_held) {
            result.names_state = FetchResult::NeedsState::failed;
            result.names_error = names.files[0] + ": \"not modified\", but no copy of it is held";
        } else if (names.all_unchanged()) {
            result.names_state = FetchResult::NeedsState::unchanged;
            names.keep_validators(result.validators, context.validators);
        } else {
            try {
                result.names = local_names_from_file(names.answers[0].body, context.language);
                result.names_state = FetchResult::NeedsState::fresh;
                names.keep_validators(result.validators, context.validators);
            } catch (const std::exception& e) {
                result.names_state = FetchResult::NeedsState::failed;
                result.names_error = names.files[0] + ": " + e.what();
            }
        }
        return result;
    }

private:
    FileGroup group(const FetchContext& context, std::vector<std::string> files,
                    const SourceValidators* validators) const {
        FileGroup g;
        g.files = std::move(files);
        g.requests.resize(g.files.size());
        g.answers.resize(g.files.size());
        for (std::size_t i = 0; i < g.files.size(); ++i) {
            http::Request& r = g.requests[i];
            r.url = base_url_ + "/" + g.files[i];
            r.timeout_seconds = context.timeout_seconds;
            r.accept_compressed = true;
            r.max_body_bytes = g.files[i].ends_with("/items") ? kMaxItemsFileBytes : kMaxPriceFileBytes;
            if (!validators) continue;
            const auto v = validators->files.find(r.url);
            if (v == validators->files.end()) continue;
            r.if_none_match = v->second.etag;
            r.if_modified_since = v->second.last_modified;
        }
        return g;
    }

    std::string base_url_;
};

}  // namespace

std::unique_ptr<PriceSource> make_price_files_source(std::string base_url) {
    return std::make_unique<PriceFilesSource>(std::move(base_url));
}
