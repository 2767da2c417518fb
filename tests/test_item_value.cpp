// What an item is worth: values from items built by the store's real merge
// of the price files.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "base/json_text.h"
#include "prices/item_value.h"
#include "prices/price_sources.h"

namespace {

// A set of four price files around one items object, as the store reads them.
FetchResult list_of(const std::string& items_data, const std::string& traders = "{}",
                    const std::string& traders_names = "{}") {
    // The bodies go in by position: items, item names, traders, trader names. The item names are
    // fixed to the key "a1 Name", which the test's record uses as its name.
    PriceFileBodies set{json::Text(R"({"data":)" + items_data + "}"),
                        json::Text(std::string(R"({"data":{"a1 Name":"Some item","FleaMarket":"Flea Market"}})")),
                        json::Text(R"({"data":)" + traders + "}"), json::Text(R"({"data":)" + traders_names + "}")};
    return list_from_price_files(set);
}

// A missing value prints as a dash, which keeps it apart from a real 0 in the expected strings.
template <typename T>
void put(std::ostream& out, const char* label, const std::optional<T>& v) {
    out << label << ' ';
    if (v) {
        out << *v;
    } else {
        out << '-';
    }
}

// Puts the values on one line, so that a single comparison covers them and a failure shows them
// together.
std::string describe(const ItemValue& v) {
    std::ostringstream out;
    put(out, "slots", v.slot_count);
    put(out, ", fee", v.flea_fee);
    put(out, ", net", v.flea_net);
    out << ", best " << (v.best_sale ? v.best_sale->where + " " + std::to_string(v.best_sale->price) : "-");
    put(out, ", per slot", v.per_slot);
    put(out, ", trend", v.trend_48h);
    return out.str();
}

}  // namespace

// Each record is built from a one-item set by the store's own merge, so the
// values read the members as the store writes them (null priceRUB, the flea's
// entry first, a gun's properties).
TEST(ItemValue, FromTheStoresRecords) {
    const std::string therapist = R"({"trader":"t1","price":PRICE,"priceRUB":PRICE,"currency":"RUB"})";
    // Fills both PRICE marks of the record, since a rouble offer has the same price and priceRUB.
    // The loop works on a copy and ends because the digits put in cannot contain the mark.
    const auto pays = [&](int rub) {
        std::string s = therapist;
        for (std::size_t at; (at = s.find("PRICE")) != std::string::npos;) s.replace(at, 5, std::to_string(rub));
        return s;
    };
    // Worked numbers: the gun counts 5 x 2 = 10 slots, not 3 x 1, its net is 20000 - 1074 = 18926
    // and its 1892.6 per slot is cut to 1892. The dollar offer competes with its priceRUB of 9500,
    // not its 70: it beats a net of 10000 - 600 = 9400, but loses once intel_center 3 and
    // management 51 bring the fee down to 328 and the net up to 9672. A fee above the price leaves
    // a negative net, 1000 - 56223 = -55223, which is reported but is not taken as a sale.
    const struct {
        const char* label;
        std::string members;
        int intel_center, management;
        const char* want;
    } cases[] = {
        {"a gun at its assembled size, best on the flea",
         R"("width":3,"height":1,"types":["gun"],"properties":{"defaultWidth":5,"defaultHeight":2},)"
         R"("basePrice":10000,"lastLowPrice":20000,"changeLast48hPercent":2.5,"sellToTrader":[)" +
             pays(6000) + "]",
         0, 0, "slots 10, fee 1074, net 18926, best Flea Market 18926, per slot 1892, trend 2.5"},
        {"noFlea with a last price has no fee",
         R"("width":1,"height":1,"types":["noFlea"],"basePrice":10000,"lastLowPrice":15000,"sellToTrader":[)" +
             pays(4000) + "]",
         0, 0, "slots 1, fee -, net -, best Therapist 4000, per slot 4000, trend -"},
        {"a trader beats the flea net, compared in roubles",
         R"("width":2,"height":2,"basePrice":10000,"lastLowPrice":10000,"changeLast48hPercent":-1.64,)"
         R"("sellToTrader":[)" +
             pays(9000) + R"(,{"trader":"t2","price":70,"priceRUB":9500,"currency":"USD"}])",
         0, 0, "slots 4, fee 600, net 9400, best Peacekeeper 9500, per slot 2375, trend -1.64"},
        {"the hideout's discount puts the flea ahead",
         R"("width":2,"height":2,"basePrice":10000,"lastLowPrice":10000,"changeLast48hPercent":-1.64,)"
         R"("sellToTrader":[)" +
             pays(9000) + R"(,{"trader":"t2","price":70,"priceRUB":9500,"currency":"USD"}])",
         3, 51, "slots 4, fee 328, net 9672, best Flea Market 9672, per slot 2418, trend -1.64"},
        {"no price at all, and a trader's 0 is none",
         R"("width":1,"height":2,"basePrice":0,"sellToTrader":[)" + pays(0) + "]", 0, 0,
         "slots 2, fee -, net -, best -, per slot -, trend -"},
        {"a flea price without a base price has no fee",
         R"("width":1,"height":1,"basePrice":0,"lastLowPrice":8000,"sellToTrader":[)" + pays(3000) + "]", 0, 0,
         "slots 1, fee -, net -, best Therapist 3000, per slot 3000, trend -"},
        {"null priceRUB is no price, and no size no slots",
         R"("basePrice":5000,"lastLowPrice":null,"sellToTrader":[)"
         R"({"trader":"t1","price":5000,"priceRUB":null,"currency":"RUB"},)"
         R"({"trader":"t2","price":10,"priceRUB":1200,"currency":"USD"}])",
         0, 0, "slots -, fee -, net -, best Peacekeeper 1200, per slot -, trend -"},
        {"a flea net below zero is no sale", R"("width":1,"height":1,"basePrice":100000,"lastLowPrice":1000)", 0, 0,
         "slots 1, fee 56223, net -55223, best -, per slot -, trend -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The members are spliced in behind the comma after the name, so each case has to supply
        // at least one member and no trailing comma. A trader's id leads to a nickname key and
        // that to a name in the last file, as t2 to "t2 Nickname" to Peacekeeper.
        const FetchResult list =
            list_of(R"({"items":{"a1":{"id":"a1","name":"a1 Name",)" + c.members + R"(}},"fleaMarket":{}})",
                    R"({"t1":{"id":"t1","name":"t1 Nickname"},"t2":{"id":"t2","name":"t2 Nickname"}})",
                    R"({"t1 Nickname":"Therapist","t2 Nickname":"Peacekeeper"})");
        // Stops the test here if the merge dropped the item, because the next line indexes
        // items[0].
        ASSERT_EQ(list.count, 1u);
        EXPECT_EQ(describe(item_value(list.snapshot->items[0], FleaRates{}, c.intel_center, c.management)), c.want);
    }
}
