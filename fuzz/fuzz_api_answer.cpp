// A price-API answer body as the store applies it: a damaged answer is one
// std::runtime_error and leaves the list as it was; a usable one indexes
// every item that has an id, a name or a short name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/text_normalize.h"
#include "fuzz_support.h"
#include "prices/local_price_db.h"

namespace {
// Ends with the process: its items hold heap memory from blocks of the
// system's pages, which the leak check reaches only through a live store.
std::unique_ptr<LocalPriceDB> db;
std::size_t before_count = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    // Never saved or downloaded: the store only applies answers.
    db = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "/nonexistent/price_database.json");
    const auto applied =
        db->apply_api_answer(R"({"data":{"items":[{"id":"a1","name":"Known Item","shortName":"KI","sellFor":[]}]}})");
    if (!applied || *applied != 1) std::abort();
    before_count = db->item_count();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto keys_before = db->name_keys();
    const double last_before = db->last_update();
    std::optional<std::size_t> applied;
    try {
        applied = db->apply_api_answer(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        // Nothing lost.
        FUZZ_CHECK(db->name_keys() == keys_before);
        FUZZ_CHECK(db->last_update() == last_before);
        return 0;
    }
    if (!applied) {
        FUZZ_CHECK(db->name_keys() == keys_before);
        return 0;
    }
    FUZZ_CHECK(db->item_count() <= *applied);
    FUZZ_CHECK(db->name_keys().size() <= 2 * *applied);
    for (const auto& key : db->name_keys()) {
        const ItemRecord item = db->item_by_name(key);
        FUZZ_CHECK(item != nullptr);
        db->get_price_info(item);
        // A search strips its text, so a key of blanks alone names nothing.
        if (!strip_whitespace(key).empty()) FUZZ_CHECK(db->search_item(key) != nullptr);
    }
    db->search_item("Known Item");
    // Back to the one-item list, so every run starts from the same state.
    db->apply_api_answer(R"({"data":{"items":[{"id":"a1","name":"Known Item","shortName":"KI","sellFor":[]}]}})");
    FUZZ_CHECK(db->item_count() == before_count);
    return 0;
}
