// search_item, names_item and get_price_info on a small list and on the real one.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "base/json_text.h"
#include "base/text_normalize.h"
#include "price_db_fixture.h"
#include "console_lines.h"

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
        server_ = new LoopbackServer;
        dir_ = new ScratchDir;
        capture_console();
        db_ = downloaded_store(*server_, dir_->file("db.json"), kSearchAnswer).release();
        captured_console();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete dir_;
        delete server_;
    }
    static std::string id_of(const ItemRecord& item) { return item ? item->id : ""; }

    static inline LoopbackServer* server_ = nullptr;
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

// The tooltip shows an item's full name; a short name is what a cell's label
// says, and a reading that could be either of two items names neither.
TEST_F(PriceDbSearch, NamesItemConfirmsFullNamesOnly) {
    const struct {
        const char* text;
        bool named;
        const char* why;
    } cases[] = {
        {"Field med kit", true, "a full name"},
        {"FIELD MED KIT ", true, "case and spaces"},
        {"Colt M4A1 556x45 assault rifle", true, "cleaned alike"},
        {"545x39mm PP gs ammo pack (120 pes)", true, "one slip in 34 characters"},
        {"Balaclava", true, "a full name, though also another item's short name"},
        {"FMK", false, "a short name"},
        {"Water", false, "a short name"},
        {"m4a1", false, "the short name of two items"},
        {"field med kit extra", false, "only the substring search finds it"},
        {"pack", false, "a word of a name"},
        {"Fiald mad kot", false, "three slips in 13 characters"},
        {"Iskra ration pank", false, "as near to 'Iskra ration pack' as to 'Iskra ration park'"},
        {"Gas mask GP-5", false, "'Gas mask G.P.-5' reads the same once cleaned"},
        {"", false, "empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(db_->names_item(c.text), c.named) << "'" << c.text << "': " << c.why;
}

// Whatever the check confirms, the search finds as that very item.
TEST_F(PriceDbSearch, WhatNamesItemConfirmsTheSearchFinds) {
    const std::pair<const char*, const char*> cases[] = {
        {"Field med kit", "fmk"},
        {"Colt M4A1 556x45 assault rifle", "colt"},
        {"545x39mm PP gs ammo pack (120 pes)", "pp"},
        {"Balaclava", "bala"},
        {"Balaclava (White)", "white"},
        {"Bottle of water (06L)", "water"},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_TRUE(db_->names_item(text)) << text;
        EXPECT_EQ(id_of(db_->search_item(text)), id) << text;
    }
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
        PriceInfo got = db_->get_price_info(item);
        got.value.reset();  // what the item is worth has tests of its own
        EXPECT_EQ(got.list_updated, db_->last_update());
        EXPECT_EQ(got.item_id, c.id);
        got.list_updated = 0;
        got.item_id.clear();
        EXPECT_EQ(got, c.expected) << c.id;
    }
    // The names keep the stored case, not the reading's.
    EXPECT_EQ(db_->get_price_info(db_->search_item("FIELD MED KIT")).name, "Field med kit");
}

TEST(PriceDbSearchEmpty, EmptyStoreFindsNothing) {
    auto db = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "unused.json");
    EXPECT_EQ(db->search_item("Field med kit"), nullptr);
    EXPECT_FALSE(db->names_item("Field med kit"));
}

// With a perfect reading every real item name finds an item of that name,
// and the check confirms it, but for the few names that another name reads
// as when its slashed zero is taken for a 6, 8 or 9, or lost.
class PriceDbSearchReal : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new LoopbackServer;
        dir_ = new ScratchDir;
        capture_console();
        db_ = downloaded_store(*server_, dir_->file("db.json"), read_text(BRIMLOOK_TEST_DATA "/api-answer.json"))
                  .release();
        captured_console();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete dir_;
        delete server_;
    }
    static inline LoopbackServer* server_ = nullptr;
    static inline ScratchDir* dir_ = nullptr;
    static inline LocalPriceDB* db_ = nullptr;
};

TEST_F(PriceDbSearchReal, PerfectReadingsFindTheirItems) {
    LocalPriceDB* db = db_;
    rapidjson::Document items = json::document(read_text(BRIMLOOK_TEST_DATA "/items.json"));
    ASSERT_TRUE(items.IsArray());
    ASSERT_EQ(items.Size(), 4099u);
    int wrong = 0;
    std::vector<std::string> refused;
    for (const auto& item : items.GetArray()) {
        const std::string name = item["name"].GetString();
        const std::string reading = clean_ocr_text(name);
        const ItemRecord found = db->search_item(reading);
        const std::string found_name = found ? found->name.value_or("") : "(none)";
        if (found_name != name) {
            ++wrong;
            ADD_FAILURE() << "'" << reading << "' found '" << found_name << "' instead of '" << name << "'";
        }
        if (!db->names_item(reading)) refused.push_back(name);
        if (wrong > 10) break;
    }
    EXPECT_EQ(refused, (std::vector<std::string>{"Dorm room 118 key", "Health Resort east wing room 316 key",
                                                 "Zenit RK-6 tactical foregrip", "FN SCAR-L 5.56x45 18 inch barrel",
                                                 "!!!DO_NOT_USE!!!AI AXMC 7.62x51 26 inch barrel", "Picture 1"}));
}

// Slashed zeros read as look-alikes or lost still name their item when
// nothing else reads that way.
TEST_F(PriceDbSearchReal, ForgivesTheSlashedZero) {
    LocalPriceDB* db = db_;
    const struct {
        const char* reading;
        const char* name;  // "" when the reading names nothing
    } cases[] = {
        {"Dorm room 119 key", "Dorm room 110 key"},  // 9 for 0; "118" and "114" are one slip away
        {"Zenit RK-9 tactical foregrip", "Zenit RK-0 tactical foregrip"},
        {"M799 Magpul Pro 79 pistol grip", "M700 Magpul Pro 700 pistol grip"},  // and one zero lost
        {"GSSh-91 active headset", "GSSh-01 active headset"},
        {"Zenit RK- tactical foregrip", "Zenit RK-0 tactical foregrip"},  // the zero lost
        {"Zenit RK-6 tactical foregrip", ""},  // RK-6 as shown, or RK-0 read as a 6
        {"Dorm room 118 key", ""},
        {"Picture 1", ""},  // or "Picture 10" with its zero lost
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db->names_item(c.reading), *c.name != 0) << c.reading;
        if (*c.name) {
            const ItemRecord found = db->search_item(c.reading);
            ASSERT_TRUE(found) << c.reading;
            EXPECT_EQ(found->name, c.name);
        }
    }
}
