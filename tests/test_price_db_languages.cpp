// The player's language in the price store, against a real server on
// 127.0.0.1 serving the generated price files: the names file fetched with
// the list and kept beside the cache, readings in either language, the
// tooltip's names, the names file's faults, a change of language, and the
// matching that fits each script as the store searches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/json_text.h"
#include "price_files.h"
#include "console_lines.h"
#include "files.h"
#include "loopback_server.h"
#include "prices/cache_file.h"
#include "prices/local_price_db.h"
#include "price_db_fixture.h"

namespace {

const GameLanguage& lang(const char* code) { return *find_game_language(code); }

// Ids of items and their names in the generated files.
const char* const kGrenade = "5448be9a4bdc2dfd2f8b456a";  // RGD-5 hand grenade / Ручная граната РГД-5
const char* const kMorphine = "544fb3f34bdc2d03748b456a";  // Morphine injector / Шприц с морфием
const char* const kPistolCaseKey = "5671446a4bdc2d97058b4569";  // not in the Russian locale
const char* const kScavVest = "572b7adb24597762ae139821";  // Chaleco de Scav, short Chaleco Scav
const char* const kPeas = "57347d692459774491567cf1";  // Spanish short name "Guisantes"
const char* const kSaury = "5673de654bdc2d180f8b456d";  // 太平洋秋刀鱼罐头
const char* const kCondensedMilk = "5734773724597737fd047c14";  // Банка сгущенного молока
const char* const kKeyPsv1 = "5d80cb5686f77440545d1286";  // Ключ РБ-ПСВ1
const char* const kKeyPsp1 = "5d80cb3886f77440556dbf09";  // Ключ РБ-ПСП1

std::vector<std::string> warnings(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("[WARNING]", 0) == 0) out.push_back(l);
    return out;
}

std::string id_of(const ItemRecord& item) { return item ? item->id : ""; }

// The price files served, GraphQL down, and a scratch folder for the cache.
struct Served {
    LoopbackServer server;
    ScratchDir dir;
    std::string cache = dir.file("price_database.json");
    Served() {
        server.serve_folder(kBaseFiles);
        server.set_answer("/graphql", {.status = 503, .body = "{}"});
    }
    std::unique_ptr<LocalPriceDB> store(const GameLanguage& language) {
        return LocalPriceDB::unloaded(
            PriceSources{server.base_url(), server.url("/graphql"), GameMode::regular, &language}, cache, 60.0);
    }
    // A store that has downloaded the list in that language.
    std::unique_ptr<LocalPriceDB> fetched(const GameLanguage& language) {
        auto db = store(language);
        const Refresh run = update(*db);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(warnings(run.lines).empty()) << run.lines.front();
        return db;
    }
};

PriceInfo info_of(const LocalPriceDB& db, const char* id) { return db.get_price_info(db.item_by_id(id)); }

}  // namespace

TEST(PriceDbLanguages, RussianNamesComeWithTheFilesAndTheCacheStaysEnglish) {
    Served s;
    auto db = s.fetched(lang("ru"));
    EXPECT_EQ(s.server.requests("/regular/items_ru"), 1);
    EXPECT_EQ(s.server.requests("/regular/items_en"), 1);
    EXPECT_TRUE(std::filesystem::exists(s.dir / "price_database.names_ru.json"));

    // The cache file as before: its three members, English names.
    rapidjson::Document cache = json::document(read_file(s.cache));
    ASSERT_TRUE(cache.IsObject());
    std::vector<std::string> members;
    for (const auto& m : cache.GetObject()) members.emplace_back(m.name.GetString());
    EXPECT_EQ(members, (std::vector<std::string>{"items_by_name", "items_by_id", "last_update"}));
    EXPECT_STREQ(cache["items_by_id"][kGrenade]["name"].GetString(), "RGD-5 hand grenade");

    // The tooltip names the item in Russian, in English where Russian lacks it.
    for (const LocalPriceDB* store : {db.get(), LocalPriceDB::load_read_only(s.cache, lang("ru")).release()}) {
        const PriceInfo grenade = info_of(*store, kGrenade);
        EXPECT_EQ(grenade.name, "Ручная граната РГД-5");
        EXPECT_EQ(grenade.short_name, "РГД-5");
        EXPECT_TRUE(grenade.flea_price.has_value());
        EXPECT_FALSE(grenade.trader_prices.empty());
        EXPECT_EQ(info_of(*store, kPistolCaseKey).name, "Pistol case key");
        if (store != db.get()) delete store;
    }

    // Readings in either language find the item; full names pass the check.
    const struct {
        const char* reading;
        const char* id;
        bool full_name;
    } cases[] = {
        {"Ручная граната РГД-5", kGrenade, true}, {"ручная граната ргд-5 ", kGrenade, true},  // case and spaces
        {"Ручная граната РГД-б", kGrenade, true},  // one slip
        {"RGD-5 hand grenade", kGrenade, true},   {"РГД-5", kGrenade, false},  // a short name: found, but no full name
        {"Шприц с морфием", kMorphine, true},     {"Pistol case key", kPistolCaseKey, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(id_of(db->search_item(c.reading)), c.id) << c.reading;
        EXPECT_EQ(db->names_item(c.reading), c.full_name) << c.reading;
    }
}

// The names file is asked "changed since?" like the others, and new names
// replace the old.
TEST(PriceDbLanguages, RefreshAsksWhetherTheNamesChanged) {
    Served s;
    auto db = s.fetched(lang("ru"));
    ASSERT_TRUE(update(*db).ok);
    EXPECT_EQ(s.server.requests("/regular/items_ru"), 2);
    EXPECT_EQ(s.server.last_header("/regular/items_ru", "If-None-Match"), s.server.etag("/regular/items_ru"));
    EXPECT_EQ(info_of(*db, kGrenade).name, "Ручная граната РГД-5");

    std::string names = read_file(kBaseFiles + "/regular/items_ru");
    const std::string old_name = "Ручная граната РГД-5\"";
    names.replace(names.find(old_name), old_name.size(), "Граната РГД-5 ручная\"");
    s.server.set_file("/regular/items_ru", names);
    const Refresh run = update(*db);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(warnings(run.lines).empty());
    EXPECT_EQ(info_of(*db, kGrenade).name, "Граната РГД-5 ручная");
    EXPECT_EQ(id_of(db->search_item("Граната РГД-5 ручная")), kGrenade);
    EXPECT_FALSE(db->names_item("Ручная граната РГД-5")) << "the old name is gone";
    // And a later start finds the new names beside the cache.
    EXPECT_EQ(info_of(*LocalPriceDB::load_read_only(s.cache, lang("ru")), kGrenade).name, "Граната РГД-5 ручная");
}

// Without a usable names file the prices still come, under English names.
TEST(PriceDbLanguages, MissingOrDamagedNamesFileKeepsEnglishAndThePrices) {
    const std::string good = read_file(kBaseFiles + "/regular/items_ru");
    const struct {
        const char* fault;
        std::function<void(LoopbackServer&)> apply;
    } cases[] = {
        {"missing (404)", [](LoopbackServer& server) { server.remove_file("/regular/items_ru"); }},
        {"cut short by the server",
         [](LoopbackServer& server) { server.set_fault("/regular/items_ru", {.cut = true}); }},
        {"cut short in the file",
         [&](LoopbackServer& server) { server.set_file("/regular/items_ru", good.substr(0, good.size() / 2)); }},
        {"not JSON", [](LoopbackServer& server) { server.set_file("/regular/items_ru", "<html>busy</html>"); }},
        {"no names in it", [](LoopbackServer& server) { server.set_file("/regular/items_ru", R"({"data":{}})"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Served s;
        c.apply(s.server);
        auto db = s.store(lang("ru"));
        const Refresh run = update(*db);
        ASSERT_TRUE(run.ok);
        const auto warned = warnings(run.lines);
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_EQ(warned[0].rfind("[WARNING] The Russian item names are not available (regular/items_ru", 0), 0u)
            << warned[0];
        EXPECT_NE(warned[0].find("showing the English names"), std::string::npos) << warned[0];
        EXPECT_TRUE(has_line_starting(run.lines, "[SUCCESS] 4099 items loaded and saved!"));
        const PriceInfo grenade = info_of(*db, kGrenade);
        EXPECT_EQ(grenade.name, "RGD-5 hand grenade");
        EXPECT_TRUE(grenade.flea_price.has_value());
        EXPECT_TRUE(db->names_item("RGD-5 hand grenade"));
        EXPECT_FALSE(std::filesystem::exists(s.dir / "price_database.names_ru.json"));
    }

    // Names held from before stay when a refresh cannot bring new ones.
    Served s;
    auto db = s.fetched(lang("ru"));
    s.server.set_file("/regular/items_ru", good.substr(0, 100));
    const Refresh run = update(*db);
    ASSERT_TRUE(run.ok);
    const auto warned = warnings(run.lines);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("keeping the earlier ones"), std::string::npos) << warned[0];
    EXPECT_EQ(info_of(*db, kGrenade).name, "Ручная граната РГД-5");
}

// A change of language takes the names kept beside the cache, or downloads them.
TEST(PriceDbLanguages, LanguageChangesAtRunTime) {
    Served s;
    auto db = s.fetched(english_language());
    EXPECT_EQ(s.server.requests("/regular/items_ru"), 0);
    EXPECT_EQ(info_of(*db, kGrenade).name, "RGD-5 hand grenade");

    capture_console();
    db->set_language(lang("ru"));
    captured_console();
    EXPECT_EQ(&db->language(), &lang("ru"));
    EXPECT_EQ(s.server.requests("/regular/items_ru"), 1);
    EXPECT_EQ(info_of(*db, kGrenade).name, "Ручная граната РГД-5");

    capture_console();
    db->set_language(lang("ge"));  // the game's code for German
    captured_console();
    EXPECT_EQ(s.server.requests("/regular/items_de"), 1);
    EXPECT_EQ(info_of(*db, kGrenade).name, "RGD-5 Handgranate");
    EXPECT_EQ(id_of(db->search_item("Ручная граната РГД-5")), "") << "Russian names went with Russian";

    db->set_language(english_language());
    EXPECT_EQ(info_of(*db, kGrenade).name, "RGD-5 hand grenade");
    EXPECT_EQ(id_of(db->search_item("Ручная граната РГД-5")), "");

    // Back to Russian: the names beside the cache, no download.
    db->set_language(lang("ru"));
    EXPECT_EQ(s.server.requests("/regular/items_ru"), 1);
    EXPECT_EQ(info_of(*db, kGrenade).name, "Ручная граната РГД-5");
}

// Latin-American Spanish has no files: the Spanish names, matched near only.
TEST(PriceDbLanguages, MexicanSpanishUsesTheSpanishNamesNearOnly) {
    Served s;
    auto mexican = s.fetched(lang("es-mx"));
    EXPECT_EQ(s.server.requests("/regular/items_es"), 1);
    EXPECT_TRUE(std::filesystem::exists(s.dir / "price_database.names_es.json"));
    EXPECT_EQ(info_of(*mexican, kScavVest).name, "Chaleco de Scav");
    for (const char* reading : {"Chaleco de Scav", "Chaleco de Scaw"}) {
        EXPECT_EQ(id_of(mexican->search_item(reading)), kScavVest) << reading;
        EXPECT_TRUE(mexican->names_item(reading)) << reading;
    }
    // Items Spain's names leave in English are not in the Spanish list: their
    // Mexican names lie near another item's, which the reader must not take
    // for a name. The models and counts tell them apart.
    for (const char* reading : {"Montura de alza para SKS",  // Montura de alza para SVDS
                                "Tubo de gases para SsKS",  // Tubo de gases para SVDS
                                "Paquete con municiones de 762x54 mm R - LPS gzh (20 cartuchos)",  // SNB gzh
                                "Paquete con municiones de 9x39 mm - SP-5 gs (20 cartuchos)"})
        EXPECT_FALSE(mexican->names_item(reading)) << reading;
    // A Spanish short name is an exact key, which the near match does not use.
    EXPECT_EQ(id_of(mexican->search_item("Guisantes")), "");
    ScratchDir other;
    auto spanish = LocalPriceDB::unloaded(
        PriceSources{s.server.base_url(), s.server.url("/graphql"), GameMode::regular, &lang("es")},
        other.file("price_database.json"), 60.0);
    ASSERT_TRUE(update(*spanish).ok);
    EXPECT_EQ(id_of(spanish->search_item("Guisantes")), kPeas);
}

// Chinese is written without spaces: matched by characters, not words.
TEST(PriceDbLanguages, ChineseIsMatchedByCharacters) {
    Served s;
    auto db = s.fetched(lang("ch"));
    EXPECT_EQ(s.server.requests("/regular/items_zh"), 1);
    const struct {
        const char* reading;
        const char* id;
        bool full_name;
    } cases[] = {
        {"太平洋秋刀鱼罐头", kSaury, true}, {"太平洋 秋刀鱼 罐头", kSaury, true},  // spaces OCR put in
        {"太平洋秋刀鱼罐斗", kSaury, true},  // one character misread in eight
        {"太平洋秋刀鱼瓶斗", "", false},  // two
        {"RGD-5手榴弹", kGrenade, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(id_of(db->search_item(c.reading)), c.id) << c.reading;
        EXPECT_EQ(db->names_item(c.reading), c.full_name) << c.reading;
    }
    EXPECT_EQ(info_of(*db, kSaury).name, "太平洋秋刀鱼罐头");
}

// Japanese keeps many names in English, some with a short name of its own.
// Those are the list's to match by English rules: a name cut short is not
// taken for a sibling's, and a whole name is not turned down for a sibling
// whose Japanese name is near it.
TEST(PriceDbLanguages, EnglishNamesInJapaneseAreMatchedAsEnglish) {
    Served s;
    auto db = s.fetched(lang("jp"));
    const char* const lower = "637f589af5ef8c33840d36d3";  // Japanese short name "Viper AR15", as English's
    const char* const handguard = "5d00e0cbd7ad1a6c6566a42d";  // short "Viper AR15", English's "AR15 Viper"
    const char* const magazine = "55d480c04bdc2d1d4e8b456a";
    const char* const plum = "5cbdaf89ae9215000e5b9c94";  // Japanese 'AK-74 5.45x39 6L23 "Plum" 30-round magazine'
    const struct {
        const char* reading;
        const char* id;
        bool full_name;
    } cases[] = {
        {"AR-15 Strike Industries Viper carbine length M-LOK lower handguard", lower, true},
        {"AR-15 Strike Industries Viper carbine length M-LOK handguard", handguard, true},
        {"AR-15 Strike Industries Viper carbine length M-LOK lower", lower, false},  // its last word lost
        {"AK-74 5.45x39 6L23 30-round magazine", magazine, true},
        {"AK-74 5.45x39 6L23 \"Plum\" 30-round magazine", plum, true},
        {"AK-74 5.45x39 6L23 30-round magazine (Plum)", plum, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(id_of(db->search_item(c.reading)), c.id) << c.reading;
        EXPECT_EQ(db->names_item(c.reading), c.full_name) << c.reading;
    }
}

// Latin letters read for their Cyrillic look-alikes find the Russian name,
// and a reading as near to two items' names names neither.
TEST(PriceDbLanguages, LookAlikeLettersAndReadingsNearTwoNames) {
    Served s;
    auto db = s.fetched(lang("ru"));
    const struct {
        const char* reading;
        const char* id;
        bool full_name;
    } cases[] = {
        {"Шпpиц c мopфием", kMorphine, true},  // Latin p, c, o
        {"БAНKA CГУЩEHHOГO MOЛOKA", kCondensedMilk, true},  // capitals, Latin A K C E H O M
        {"Ключ РБ-ПСB1", kKeyPsv1, true},  // Latin B for В
        {"Ключ РБ-ПСП1", kKeyPsp1, true},
        {"Ключ РБ-ПСЖ1", "", false},  // one slip from ПСВ1 and from ПСП1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(id_of(db->search_item(c.reading)), c.id) << c.reading;
        EXPECT_EQ(db->names_item(c.reading), c.full_name) << c.reading;
    }
}
