// The list the provider's price files make: the merge of items, names and
// traders, in the items file's order, against the generator's own reference
// merge; the items that fail their checks, left out while the rest is kept;
// and the files' damage that must refuse a list.
#include <gtest/gtest.h>

#include <string>

#include "base/json_text.h"
#include "price_files.h"
#include "files.h"
#include "prices/item_record.h"
#include "prices/price_sources.h"

namespace {

PriceFileBodies bodies_of(const std::string& mode) {
    const std::string dir = kBaseFiles + "/" + mode + "/";
    return {json::Text(read_file(dir + "items")), json::Text(read_file(dir + "items_en")),
            json::Text(read_file(dir + "traders")), json::Text(read_file(dir + "traders_en"))};
}

// The four files as text, for cases that spoil one of them.
struct Texts {
    std::string items, items_names, traders, traders_names;
    PriceFileBodies bodies() const {
        return {json::Text(items), json::Text(items_names), json::Text(traders), json::Text(traders_names)};
    }
};

// A set of four small files around one items object.
Texts tiny_set(const std::string& items) {
    return {R"({"data":{"items":)" + items + R"(,"fleaMarket":{"name":"FleaMarket"}},"translations":[]})",
            R"({"data":{"a1 Name":"Salewa first aid kit","a1 ShortName":"Salewa","a2 Name":"Grizzly medical kit",)"
            R"("FleaMarket":"Flea Market"}})",
            R"({"data":{"t1":{"id":"t1","name":"t1 Nickname","normalizedName":"therapist"},)"
            R"("t2":{"id":"t2","name":"t2 Nickname","normalizedName":"btr-driver"}}})",
            R"({"data":{"t1 Nickname":"Therapist"}})"};
}

FetchResult list_of(const Texts& texts) {
    PriceFileBodies bodies = texts.bodies();
    return list_from_price_files(bodies);
}

const Item& only_item(const FetchResult& r) {
    EXPECT_EQ(r.snapshot->items.size(), 1u);
    return r.snapshot->items.front();
}

}  // namespace

TEST(PriceFiles, RecordsMatchTheReferenceMergeInBothModes) {
    for (const std::string mode : {"regular", "pve"}) {
        SCOPED_TRACE(mode);
        PriceFileBodies bodies = bodies_of(mode);
        const FetchResult result = list_from_price_files(bodies);
        ASSERT_EQ(result.kind, FetchResult::Kind::list);
        const rapidjson::Document expected = json::document(read_file(kBaseFiles + "/_expected/" + mode + "-records.json"));
        const auto& want = expected["data"]["items"];
        ASSERT_EQ(result.count, want.Size());
        ASSERT_EQ(result.snapshot->items.size(), want.Size());
        EXPECT_EQ(result.skipped, 0u);
        std::size_t differing = 0;
        for (rapidjson::SizeType i = 0; i < want.Size(); ++i) {
            // The record the cache file keeps: every member of the reference,
            // in its order, first; the others after.
            const rapidjson::Document got = json::document(record_json(result.snapshot->items[i]));
            auto g = got.MemberBegin();
            for (auto w = want[i].MemberBegin(); w != want[i].MemberEnd(); ++w, ++g) {
                ASSERT_NE(g, got.MemberEnd());
                if (std::string(g->name.GetString()) != w->name.GetString() || g->value != w->value) {
                    ADD_FAILURE() << want[i]["id"].GetString() << ": " << w->name.GetString();
                    if (++differing > 5) return;
                }
            }
            for (const char* extra : {"types", "low24hPrice", "high24hPrice", "changeLast48hPercent", "lastOfferCount"})
                EXPECT_TRUE(got.HasMember(extra)) << extra;
        }
        EXPECT_EQ(result.snapshot->by_id.entries.size(), want.Size());
    }
}

TEST(PriceFiles, PricesAndOffersFollowTheFlea) {
    struct Case {
        const char* label;
        const char* prices;  // members of the item
        int sell_offers;  // flea first when it has a price
        int buy_offers;
        bool flea_sell;
    };
    const Case cases[] = {
        {"priced", R"("lastLowPrice":28294,"avg24hPrice":27000)", 2, 1, true},
        {"zero is no price", R"("lastLowPrice":0,"avg24hPrice":0)", 1, 0, false},
        {"absent like null", "", 1, 0, false},
        {"buys at the last price without an average", R"("lastLowPrice":500,"avg24hPrice":null)", 2, 1, true},
        {"noFlea has no flea entry", R"("lastLowPrice":500,"avg24hPrice":400,"types":["noFlea"])", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FetchResult r =
            list_of(tiny_set(std::string(R"({"a1":{"id":"a1","name":"a1 Name","shortName":"a1 ShortName",)") +
                             c.prices + (*c.prices ? "," : "") +
                             R"("sellToTrader":[{"trader":"t1","price":9,"priceRUB":9,"currency":"RUB"}]}})"));
        const Item& item = only_item(r);
        EXPECT_EQ(item.name, "Salewa first aid kit");
        EXPECT_EQ(item.short_name, "Salewa");
        ASSERT_EQ(item.sell_for.size(), static_cast<std::size_t>(c.sell_offers));
        EXPECT_EQ(item.buy_for.size(), static_cast<std::size_t>(c.buy_offers));
        const Offer& last = item.sell_for.back();
        EXPECT_EQ(last.vendor, "Therapist");
        EXPECT_EQ(last.trader_id, "t1");
        EXPECT_FALSE(last.flea);
        EXPECT_EQ(item.sell_for.front().flea, c.flea_sell);
        if (c.flea_sell) {
            EXPECT_EQ(item.sell_for[0].vendor, "Flea Market");
            EXPECT_EQ(item.sell_for[0].price_rub, item.last_low);
        }
        if (!*c.prices) {
            EXPECT_TRUE(item.last_low.present);
            EXPECT_FALSE(item.last_low.value);
        }
    }
}

// The flea market is the one the flag marks, whatever its translated name:
// "Барахолка" in a names file, and a trader who happened to be called
// "Flea Market" is still a trader.
TEST(PriceFiles, TheFleaIsMarkedByItsFlagNotItsName) {
    Texts set = tiny_set(
        R"({"a1":{"id":"a1","name":"a1 Name","lastLowPrice":500,"sellToTrader":[{"trader":"t1","price":9,"priceRUB":9}]}})");
    set.items_names = R"({"data":{"a1 Name":"Salewa first aid kit","FleaMarket":"Барахолка"}})";
    set.traders_names = R"({"data":{"t1 Nickname":"Flea Market"}})";
    const FetchResult r = list_of(set);
    const Item& item = only_item(r);
    ASSERT_EQ(item.sell_for.size(), 2u);
    EXPECT_TRUE(item.sell_for[0].flea);
    EXPECT_EQ(item.sell_for[0].vendor, "Барахолка");
    EXPECT_FALSE(item.sell_for[1].flea);
    EXPECT_EQ(item.sell_for[1].vendor, "Flea Market");
}

// data.fleaMarket's two rates; a rate that is not a usable number keeps its default.
TEST(PriceFiles, FleaRatesFromTheItemsFilesData) {
    const auto rates_of = [](const std::string& data) {
        Texts set = tiny_set("{}");
        set.items = R"({"data":)" + data + "}";
        return list_of(set).rates;
    };
    const struct {
        const char* data;
        std::optional<FleaRates> rates;
    } cases[] = {
        {R"({"items":{},"fleaMarket":{"sellOfferFeeRate":0.05,"sellRequirementFeeRate":0.07}})", FleaRates{0.05, 0.07}},
        {R"({"items":{},"fleaMarket":{"sellOfferFeeRate":0.05}})", FleaRates{0.05, 0.03}},
        {R"({"items":{},"fleaMarket":{"sellOfferFeeRate":"0.05","sellRequirementFeeRate":-1}})", FleaRates{}},
        {R"({"items":{},"fleaMarket":null})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rates_of(c.data), c.rates) << c.data;
}

TEST(PriceFiles, AGunHasItsAssembledSize) {
    const FetchResult r = list_of(tiny_set(
        R"({"a1":{"id":"a1","name":"a1 Name","width":3,"height":1,"properties":{"defaultWidth":5,"defaultHeight":2}}})"));
    const Item& item = only_item(r);
    EXPECT_EQ(item.default_width, 5);
    EXPECT_EQ(item.default_height, 2);
    EXPECT_EQ(item.width.value, 3.0);
}

// A bad item costs that item and the reason; the rest of the list is taken.
TEST(PriceFiles, AnItemThatFailsItsChecksIsLeftOut) {
    struct Case {
        const char* label;
        const char* bad;  // the second of two items
        const char* fault;
    };
    const Case cases[] = {
        {"a price as text", R"({"id":"a2","name":"a2 Name","lastLowPrice":"500"})",
         "item \"a2\": lastLowPrice is not a number"},
        {"a size as a list", R"({"id":"a2","name":"a2 Name","width":[1]})", "item \"a2\": width is not a number"},
        {"a trader's price as text", R"({"id":"a2","name":"a2 Name","sellToTrader":[{"trader":"t1","priceRUB":"9"}]})",
         "item \"a2\": a trader's priceRUB is not a number"},
        {"offers not a list", R"({"id":"a2","name":"a2 Name","sellToTrader":{"trader":"t1"}})",
         "item \"a2\": sellToTrader is not a list"},
        {"no id", R"({"name":"a2 Name"})", "item \"a2\" has no id"},
        {"no name", R"({"id":"a2"})", "item \"a2\" has no name"},
        {"not an object", "7", "item \"a2\" is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Nine sound items and one bad: nine in ten is enough.
        std::string items = "{";
        for (int i = 0; i < 9; ++i) items += R"("g)" + std::to_string(i) + R"(":{"id":"g)" + std::to_string(i) +
                                             R"(","name":"a1 Name","lastLowPrice":100},)";
        items += std::string(R"("a2":)") + c.bad + "}";
        const FetchResult r = list_of(tiny_set(items));
        EXPECT_EQ(r.count, 9u);
        EXPECT_EQ(r.skipped, 1u);
        EXPECT_EQ(r.first_fault, c.fault);
        EXPECT_EQ(r.snapshot->by_id.find("a2"), nullptr);
        EXPECT_NE(r.snapshot->by_id.find("g8"), nullptr);
    }
}

// More than a tenth of the items bad is a damaged file, not a few bad items.
TEST(PriceFiles, TooManyBadItemsRefuseTheList) {
    const FetchResult kept = list_of(tiny_set(
        R"({"a1":{"id":"a1","name":"a1 Name"},"b1":{"id":"b1","name":"a1 Name"},"b2":{"id":"b2","name":"a1 Name"},)"
        R"("b3":{"id":"b3","name":"a1 Name"},"b4":{"id":"b4","name":"a1 Name"},"b5":{"id":"b5","name":"a1 Name"},)"
        R"("b6":{"id":"b6","name":"a1 Name"},"b7":{"id":"b7","name":"a1 Name"},"b8":{"id":"b8","name":"a1 Name"},)"
        R"("b9":{"id":"b9"}})"));
    EXPECT_EQ(kept.count, 9u);
    try {
        list_of(tiny_set(R"({"a1":{"id":"a1","name":"a1 Name"},"a2":{"id":"a2","name":"a2 Name","basePrice":true}})"));
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "items: 1 of 2 items fail their checks (item \"a2\": basePrice is not a number)");
    }
}

// What the files lack is named as they are: a name the translation lacks
// stays its key (and is no name to find), a trader the traders file lacks
// is nobody's offer, a trader's name the translation lacks is its short name.
TEST(PriceFiles, WhatTheTranslationsAndTradersLack) {
    const FetchResult r = list_of(tiny_set(
        R"({"a3":{"id":"a3","name":"a3 Name","shortName":"a3 ShortName","sellToTrader":[)"
        R"({"trader":"t2","price":5,"priceRUB":5},{"trader":"nobody","price":1,"priceRUB":1},{"price":2,"priceRUB":2}]},)"
        R"("a1":{"id":"a1","name":"a1 Name"}})"));
    ASSERT_EQ(r.count, 2u);
    const Item& untranslated = r.snapshot->items[0];
    EXPECT_EQ(untranslated.name, "a3 Name");
    EXPECT_EQ(r.snapshot->by_id.find("a3"), &untranslated);
    EXPECT_EQ(r.snapshot->by_name.find("a3 name"), nullptr);
    EXPECT_EQ(r.snapshot->find("a3 Name", true), nullptr);
    EXPECT_NE(r.snapshot->find("Salewa first aid kit", true), nullptr);
    ASSERT_EQ(untranslated.sell_for.size(), 1u);
    EXPECT_EQ(untranslated.sell_for[0].vendor, "Btr driver");
    EXPECT_EQ(r.unknown_trader_offers, 2u);
    EXPECT_EQ(r.first_unknown_trader, "nobody");
}

// A damaged file refuses the whole list, with the file and the fault named.
TEST(PriceFiles, DamagedFilesAreRefusedByName) {
    struct Case {
        const char* label;
        Texts set;
        const char* message;
    };
    const std::string good_item = R"({"a1":{"id":"a1","name":"a1 Name"}})";
    std::vector<Case> cases = {
        {"items not an object", tiny_set("[1,2]"), "items: data.items is not an object"},
        {"items cut short", tiny_set(good_item), "items: invalid JSON"},
        {"names cut short", tiny_set(good_item), "items_en: invalid JSON"},
        {"names without data", tiny_set(good_item), "items_en: no \"data\" object"},
        {"traders not JSON", tiny_set(good_item), "traders: invalid JSON"},
        {"no items at all", {R"({"data":{}})", "{\"data\":{}}", "{\"data\":{}}", "{\"data\":{}}"},
         "items: no data.items object"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string label = c.label;
        if (label == "items cut short") c.set.items.resize(c.set.items.size() / 2);
        if (label == "names cut short") c.set.items_names.resize(c.set.items_names.size() / 2);
        if (label == "names without data") c.set.items_names = R"({"translations":[]})";
        if (label == "traders not JSON") c.set.traders = "<html>502</html>";
        try {
            list_of(c.set);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// The record form round-trips every field the model holds.
TEST(PriceFiles, AnItemsRecordReadsBackAsTheSameItem) {
    const FetchResult r = list_of(tiny_set(
        R"({"a1":{"id":"a1","name":"a1 Name","shortName":"a1 ShortName","basePrice":18863,"lastLowPrice":28294,)"
        R"("avg24hPrice":27000.5,"changeLast48hPercent":-3.25,"width":1,"height":2,"types":["meds"],)"
        R"("sellToTrader":[{"trader":"t1","price":9,"priceRUB":9,"currency":"RUB"}],)"
        R"("buyFromTrader":[{"trader":"t1","price":3,"priceRUB":300,"currency":"USD"}],)"
        R"("properties":{"propertiesType":"ItemPropertiesAmmo","caliber":"Caliber556x45NATO","damage":54,)"
        R"("projectileCount":1,"penetrationPower":31,"armorDamage":37,"fragmentationChance":0.5,"initialSpeed":922,)"
        R"("ammoType":"bullet"},"containsItems":[{"item":"a9","count":50,"attributes":{}}]}})"));
    const Item& item = only_item(r);
    ASSERT_TRUE(item.ammo);
    EXPECT_EQ(item.ammo->penetration, 31);
    ASSERT_EQ(item.contains.size(), 1u);
    EXPECT_EQ(item.contains[0].count, 50);

    // As the cache reads it: one snapshot of the record alone.
    const std::string record = record_json(item);
    const FetchResult answer = list_from_api_answer(R"({"data":{"items":[)" + record + "]}}");
    ASSERT_EQ(answer.count, 1u);
    EXPECT_EQ(answer.snapshot->items.front(), item) << record;
}
