// search_item, names_item and get_price_info on a small list and on the real one.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "base/text_normalize.h"
#include "price_db_fixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// List order matters: ties go to the earlier item.
const char* const kSearchAnswer = R"json({"data":{"items":[
{"id":"fmk","name":"Field med kit","shortName":"FMK","avg24hPrice":1200,"lastLowPrice":1100,
 "sellFor":[{"vendor":{"name":"Therapist"},"price":500,"currency":"RUB","priceRUB":500},
            {"vendor":{"name":""},"price":1,"currency":"RUB","priceRUB":1},
            {"vendor":{"name":"Jaeger"},"price":null,"currency":"RUB","priceRUB":null},
            {"price":7,"currency":"RUB","priceRUB":7}]},
{"id":"bp","name":"Backpack","shortName":"BP","avg24hPrice":900,"lastLowPrice":null},
{"id":"sug","name":"Pack of sugar","shortName":"Sugar","avg24hPrice":null,"lastLowPrice":80,"sellFor":[]},
{"id":"colt","name":"Colt M4A1 5.56x45 assault rifle","shortName":"M4A1"},
{"id":"sight","name":"M4A1 front sight with gas block","shortName":"M4A1"},
{"id":"pp","name":"5.45x39mm PP gs ammo pack (120 pcs)","shortName":"PP"},
{"id":"water","name":"Bottle of water (0.6L)","shortName":"Water"},
{"id":"gp5a","name":"Gas mask G.P.-5","shortName":"GP5a"},
{"id":"gp5b","name":"Gas mask GP-5","shortName":"GP5b"},
{"id":"iskra","name":"Iskra ration pack","shortName":"Iskra"},
{"id":"park","name":"Iskra ration park","shortName":"Park"},
{"id":"gru","name":"Grüne Tüte","shortName":"Tüte"},
{"id":"bala","name":"Balaclava","shortName":"Bala"},
{"id":"white","name":"Balaclava (White)","shortName":"Balaclava"},
{"id":"anon","shortName":"Nameless"}
]}})json";

class PriceDbSearch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new ApiServer;
        dir_ = new ScratchDir;
        CaptureStdout();
        db_ = downloaded_store(*server_, dir_->file("db.json"), kSearchAnswer).release();
        GetCapturedStdout();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete dir_;
        delete server_;
    }
    static std::string id_of(const ItemRecord& item) { return item ? (*item)["id"].GetString() : ""; }

    static inline ApiServer* server_ = nullptr;
    static inline ScratchDir* dir_ = nullptr;
    static inline LocalPriceDB* db_ = nullptr;
};

}  // namespace

TEST_F(PriceDbSearch, SearchItem) {
    const std::pair<const char*, const char*> cases[] = {
        {"Field Med Kit ", "fmk"},  // other case, trailing space
        {"fmk", "fmk"},  // short name
        {"field med kit extra", "fmk"},  // stored name inside the text, 3 common words
        {"pack", "sug"},  // not "backpack": no common word
        {"backpack", "bp"},
        {"m4a1", "sight"},  // the later item under a shared short name
        {"", ""},
        {"   ", ""},
        {"zzzz", ""},
        {"GRÜNE TÜTE", "gru"},  // Unicode lower-casing
        // An item's own name beats another's equal short name, which holds the key.
        {"Balaclava", "bala"},
        {"Balaclava (White)", "white"},
        // Readings lose ".", "/", "'" ... in cleaning: compared with names cleaned alike.
        {"Colt M4A1 556x45 assault rifle", "colt"},
        {"Bottle of water (06L)", "water"},
        {"Gas mask G.P-5", "gp5a"},  // both gas masks clean alike: the first wins
        {"Gas mask GP-5", "gp5b"},  // an exact key still comes first
        // One OCR slip per 10 characters finds the nearest full name.
        {"545x39mm PP gs ammo pack (120 pes)", "pp"},
        {"Fiald med kit", "fmk"},
        {"Iskra ration pank", "iskra"},  // as near to "park": the first wins
        {"Fiald mad kot", ""},  // three slips in 13 characters
        {"Sugxr", ""},  // too short to guess
    };
    for (const auto& [query, id] : cases) {
        EXPECT_EQ(id_of(db_->search_item(query)), id) << "query '" << query << "'";
    }
}

TEST_F(PriceDbSearch, NamesItemNeverGuessesBySubstring) {
    const std::pair<const char*, bool> cases[] = {
        {"Field med kit", true},
        {"FMK", true},
        {"Colt M4A1 556x45 assault rifle", true},
        {"545x39mm PP gs ammo pack (120 pes)", true},
        {"field med kit extra", false},
        {"pack", false},
        {"Fiald mad kot", false},
        {"Balaclava", true},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(db_->names_item(text), expected) << "text '" << text << "'";
}

TEST_F(PriceDbSearch, PriceInfo) {
    struct Case {
        const char* id;
        PriceInfo expected;
    };
    const Case cases[] = {
        // Offers without a vendor name are skipped; a null price stays null.
        {"fmk", {"Field med kit", "FMK", 1200.0, 1100.0, {{"Therapist", 500.0}, {"Jaeger", std::nullopt}}}},
        {"bp", {"Backpack", "BP", 900.0, std::nullopt, {}}},  // no sellFor
        {"sug", {"Pack of sugar", "Sugar", std::nullopt, 80.0, {}}},
        {"anon", {"Unknown", "Nameless", 0.0, 0.0, {}}},  // absent members
        {"gru", {"Grüne Tüte", "Tüte", 0.0, 0.0, {}}},
    };
    for (const auto& c : cases) {
        const ItemRecord item = db_->item_by_id(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(db_->get_price_info(item), c.expected) << c.id;
    }
    // The names keep the stored case, not the reading's.
    EXPECT_EQ(db_->get_price_info(db_->search_item("FIELD MED KIT")).name, "Field med kit");
}

TEST(PriceDbSearchEmpty, EmptyStoreFindsNothing) {
    auto db = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "unused.json");
    EXPECT_EQ(db->search_item("Field med kit"), nullptr);
    EXPECT_FALSE(db->names_item("Field med kit"));
}

// With a perfect reading every real item name finds an item of that name.
TEST(PriceDbSearchReal, PerfectReadingsFindTheirItems) {
    ApiServer server;
    ScratchDir dir;
    CaptureStdout();
    auto db = downloaded_store(server, dir.file("db.json"), read_text(BRIMLOOK_TEST_DATA "/api-answer.json"));
    GetCapturedStdout();
    rapidjson::Document items;
    items.Parse(read_text(BRIMLOOK_TEST_DATA "/items.json").c_str());
    ASSERT_TRUE(items.IsArray());
    ASSERT_EQ(items.Size(), 4099u);
    int wrong = 0;
    for (const auto& item : items.GetArray()) {
        const std::string name = item["name"].GetString();
        const std::string reading = clean_ocr_text(name);
        const ItemRecord found = db->search_item(reading);
        const std::string found_name = found ? (*found)["name"].GetString() : "(none)";
        if (found_name != name) {
            ++wrong;
            ADD_FAILURE() << "'" << reading << "' found '" << found_name << "' instead of '" << name << "'";
        }
        EXPECT_TRUE(db->names_item(reading)) << reading;
        if (wrong > 10) break;
    }
}
