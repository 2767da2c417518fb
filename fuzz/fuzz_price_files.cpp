// The price files' merge on any items file: a refusal or a list, never a
// crash; every item it makes has the id and name it is indexed by, and its
// record reads back as the same item.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz_support.h"
#include "prices/item_record.h"
#include "prices/price_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PriceFileBodies bodies{json::Text(std::string(reinterpret_cast<const char*>(data), size)),
                           json::Text(std::string(R"({"data":{"a Name":"Salt","FleaMarket":"Flea Market"}})")),
                           json::Text(std::string(R"({"data":{"t":{"id":"t","name":"t Nickname"}}})")),
                           json::Text(std::string(R"({"data":{"t Nickname":"Prapor"}})"))};
    FetchResult result;
    try {
        result = list_from_price_files(bodies);
    } catch (const std::exception&) {
        return 0;
    }
    FUZZ_CHECK(result.snapshot);
    FUZZ_CHECK(result.count == result.snapshot->items.size());
    // Nine in ten taken, or none.
    FUZZ_CHECK(result.skipped * 10 <= result.count + result.skipped);
    for (const Item& item : result.snapshot->items) {
        FUZZ_CHECK(!item.id.empty());
        FUZZ_CHECK(item.name && !item.name->empty());
        for (const Offer& o : item.sell_for) FUZZ_CHECK(o.vendor);
        // What the cache would keep of it reads back as the same item.
        const FetchResult back = list_from_api_answer(R"({"data":{"items":[)" + record_json(item) + "]}}");
        FUZZ_CHECK(back.count == 1 && back.snapshot->items.front() == item);
    }
    return 0;
}
