// The price files' merge on any items file: a refusal or a list, never a
// crash, and every record it makes has the id and name it is indexed by.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz_support.h"
#include "prices/price_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PriceFileBodies bodies{std::string(reinterpret_cast<const char*>(data), size),
                           R"({"data":{"a Name":"Salt","FleaMarket":"Flea Market"}})",
                           R"({"data":{"t":{"id":"t","name":"t Nickname"}}})", R"({"data":{"t Nickname":"Prapor"}})"};
    FetchResult result;
    try {
        result = list_from_price_files(bodies);
    } catch (const std::exception&) {
        return 0;
    }
    FUZZ_CHECK(result.snapshot);
    FUZZ_CHECK(result.count == result.snapshot->doc.Size());
    for (const auto& record : result.snapshot->doc.GetArray()) {
        FUZZ_CHECK(record["id"].IsString() && record["id"].GetStringLength() > 0);
        FUZZ_CHECK(record["name"].IsString() && record["name"].GetStringLength() > 0);
        FUZZ_CHECK(record["sellFor"].IsArray() && record["buyFor"].IsArray());
    }
    return 0;
}
