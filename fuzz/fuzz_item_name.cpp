// A reading as the hover loop handles it: cleaned, checked for looking like
// a name, then searched in a small store (the first items of the real list).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/json_text.h"
#include "base/text_normalize.h"
#include "fuzz_support.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"

namespace {
// Ends with the process: its items hold heap memory from blocks of the
// system's pages, which the leak check reaches only through a live store.
std::unique_ptr<LocalPriceDB> db;

std::string small_answer(std::size_t n) {
    rapidjson::Document full = json::document(fuzz::read_file(BRIMLOOK_TEST_DATA "/api-answer.json"));
    if (full.HasParseError()) std::abort();
    auto& items = full["data"]["items"];
    while (items.Size() > n) items.PopBack();
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    full.Accept(writer);
    return out.GetString();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    db = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "/nonexistent/price_database.json");
    if (db->apply_api_answer(small_answer(300)).value_or(0) != 300) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reading(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = clean_ocr_text(reading);
    // One line of well-formed UTF-8, single spaces, none at the ends.
    // (Cleaning is not idempotent by design: "?)abc" cleans to ")abc".)
    FUZZ_CHECK(cleaned.find('\n') == std::string::npos);
    FUZZ_CHECK(cleaned.find("  ") == std::string::npos);
    FUZZ_CHECK(cleaned.empty() || (cleaned.front() != ' ' && cleaned.back() != ' '));
    FUZZ_CHECK(to_code_points(cleaned).find(U'\uFFFD') == std::u32string::npos);
    FUZZ_CHECK(cleaned.size() <= reading.size());
    ItemRecognizerV5::is_valid_item_name(cleaned);
    ItemRecognizerV5::is_valid_item_name(reading);
    for (const std::string* text : {&reading, &cleaned}) {
        const ItemRecord item = db->search_item(*text);
        if (item) {
            const PriceInfo info = db->get_price_info(item);
            FUZZ_CHECK(!info.name.empty());
        }
        // Whatever names an item is also found by the search.
        if (db->names_item(*text)) FUZZ_CHECK(item != nullptr);
    }
    return 0;
}
