// The records the provider's price files make: the merge of items, names and
// traders, in the items file's order, against the generator's own reference
// merge, and the files' damage that must refuse a list.
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "files.h"
#include "prices/price_sources.h"

namespace {

const std::string kFiles = std::string(BRIMLOOK_PRICE_FILES) + "/base";

PriceFileBodies bodies_of(const std::string& mode) {
    const std::string dir = kFiles + "/" + mode + "/";
    return {read_file(dir + "items"), read_file(dir + "items_en"), read_file(dir + "traders"),
            read_file(dir + "traders_en")};
}

// A set of four small files around one items object.
PriceFileBodies tiny_set(const std::string& items) {
    return {R"({"data":{"items":)" + items + R"(,"fleaMarket":{"name":"FleaMarket"}},"translations":[]})",
            R"({"data":{"a1 Name":"Salewa first aid kit","a1 ShortName":"Salewa","FleaMarket":"Flea Market"}})",
            R"({"data":{"t1":{"id":"t1","name":"t1 Nickname"}}})", R"({"data":{"t1 Nickname":"Therapist"}})"};
}

}  // namespace

TEST(PriceFiles, RecordsMatchTheReferenceMergeInBothModes) {
    for (const std::string mode : {"regular", "pve"}) {
        SCOPED_TRACE(mode);
        PriceFileBodies bodies = bodies_of(mode);
        const FetchResult result = list_from_price_files(bodies);
        ASSERT_EQ(result.kind, FetchResult::Kind::list);
        rapidjson::Document expected;
        expected.Parse(read_file(kFiles + "/_expected/" + mode + "-records.json").c_str());
        const auto& want = expected["data"]["items"];
        const auto& got = result.snapshot->doc;
        ASSERT_EQ(result.count, want.Size());
        ASSERT_EQ(got.Size(), want.Size());
        std::size_t differing = 0;
        for (rapidjson::SizeType i = 0; i < want.Size(); ++i) {
            // Every member of the reference, in its order, first; the extras after.
            auto g = got[i].MemberBegin();
            for (auto w = want[i].MemberBegin(); w != want[i].MemberEnd(); ++w, ++g) {
                ASSERT_NE(g, got[i].MemberEnd());
                if (std::string(g->name.GetString()) != w->name.GetString() || g->value != w->value) {
                    ADD_FAILURE() << want[i]["id"].GetString() << ": " << w->name.GetString();
                    if (++differing > 5) return;
                }
            }
            for (const char* extra : {"types", "low24hPrice", "high24hPrice", "changeLast48hPercent", "lastOfferCount"})
                EXPECT_TRUE(got[i].HasMember(extra)) << extra;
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
        PriceFileBodies set = tiny_set(std::string(R"({"a1":{"id":"a1","name":"a1 Name","shortName":"a1 ShortName",)") +
                                       c.prices + (*c.prices ? "," : "") +
                                       R"("sellToTrader":[{"trader":"t1","price":9,"priceRUB":9,"currency":"RUB"}]}})");
        const FetchResult r = list_from_price_files(set);
        const auto& item = r.snapshot->doc[0];
        EXPECT_STREQ(item["name"].GetString(), "Salewa first aid kit");
        EXPECT_STREQ(item["shortName"].GetString(), "Salewa");
        ASSERT_EQ(item["sellFor"].Size(), static_cast<unsigned>(c.sell_offers));
        EXPECT_EQ(item["buyFor"].Size(), static_cast<unsigned>(c.buy_offers));
        const auto& last = item["sellFor"][item["sellFor"].Size() - 1];
        EXPECT_STREQ(last["vendor"]["name"].GetString(), "Therapist");
        if (c.flea_sell) {
            EXPECT_STREQ(item["sellFor"][0]["vendor"]["name"].GetString(), "Flea Market");
            EXPECT_EQ(item["sellFor"][0]["priceRUB"], item["lastLowPrice"]);
        }
        if (!*c.prices) {
            EXPECT_TRUE(item["lastLowPrice"].IsNull());
        }
    }
}

TEST(PriceFiles, UnknownTraderIsKeptUnderItsIdAndAGunHasItsAssembledSize) {
    PriceFileBodies set = tiny_set(
        R"({"a1":{"id":"a1","name":"a1 Name","width":3,"height":1,"properties":{"defaultWidth":5,"defaultHeight":2},)"
        R"("sellToTrader":[{"trader":"nobody","price":1,"priceRUB":1,"currency":"RUB"}]}})");
    const FetchResult r = list_from_price_files(set);
    const auto& item = r.snapshot->doc[0];
    EXPECT_STREQ(item["sellFor"][0]["vendor"]["name"].GetString(), "nobody");
    EXPECT_EQ(item["properties"]["defaultWidth"].GetInt(), 5);
    EXPECT_EQ(item["properties"]["defaultHeight"].GetInt(), 2);
    EXPECT_EQ(item["width"].GetInt(), 3);
}

// A damaged set refuses the whole list, with the file and the fault named.
TEST(PriceFiles, DamagedFilesAreRefusedByName) {
    struct Case {
        const char* label;
        PriceFileBodies set;
        const char* message;
    };
    const std::string good_item = R"({"a1":{"id":"a1","name":"a1 Name"}})";
    const Case cases[] = {
        {"items not an object", tiny_set("[1,2]"), "items: data.items is not an object"},
        {"an item not an object", tiny_set(R"({"a1":7})"), "items: item \"a1\" is not an object"},
        {"an item without an id", tiny_set(R"({"a1":{"name":"a1 Name"}})"), "items: item \"a1\" has no id"},
        {"an item without a name", tiny_set(R"({"a1":{"id":"a1"}})"), "items: item \"a1\" has no name"},
        {"a price as text", tiny_set(R"({"a1":{"id":"a1","name":"a1 Name","lastLowPrice":"500"}})"),
         "items: item \"a1\": lastLowPrice is not a number"},
        {"a trader's price as text",
         tiny_set(R"({"a1":{"id":"a1","name":"a1 Name","sellToTrader":[{"trader":"t1","priceRUB":"9"}]}})"),
         "items: item \"a1\": a trader's priceRUB is not a number"},
        {"items cut short", tiny_set(good_item), "items: invalid JSON"},
        {"names cut short", tiny_set(good_item), "items_en: invalid JSON"},
        {"names without data", tiny_set(good_item), "items_en: no \"data\" object"},
        {"traders not JSON", tiny_set(good_item), "traders: invalid JSON"},
        {"no items at all", {R"({"data":{}})", "{\"data\":{}}", "{\"data\":{}}", "{\"data\":{}}"},
         "items: no data.items object"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.label);
        const std::string label = c.label;
        if (label == "items cut short") c.set.items.resize(c.set.items.size() / 2);
        if (label == "names cut short") c.set.items_names.resize(c.set.items_names.size() / 2);
        if (label == "names without data") c.set.items_names = R"({"translations":[]})";
        if (label == "traders not JSON") c.set.traders = "<html>502</html>";
        try {
            list_from_price_files(c.set);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// An offer that names no trader, or no currency, is kept with empty and null
// members (get_price_info then skips it), never a crash.
TEST(PriceFiles, OfferWithoutTraderOrCurrency) {
    PriceFileBodies set = tiny_set(R"({"a1":{"id":"a1","name":"a1 Name","sellToTrader":[{"price":1,"priceRUB":1}]}})");
    const FetchResult r = list_from_price_files(set);
    const auto& offer = r.snapshot->doc[0]["sellFor"][0];
    EXPECT_STREQ(offer["vendor"]["name"].GetString(), "");
    EXPECT_TRUE(offer["currency"].IsNull());
}
