// The cache file loader on arbitrary file contents: a damaged file must give
// one error (std::runtime_error), never a crash, and whatever loads must save
// and load back to the same indexes.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "prices/local_price_db.h"

namespace {

std::string temp_path(const char* what) {
    // tmpfs: the save's fsync costs nothing there.
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/brimlook-fuzz-" + what + "-" + std::to_string(getpid()) + ".json";
}

const std::string input_path = temp_path("cache");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::FILE* f = std::fopen(input_path.c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::unique_ptr<LocalPriceDB> db;
    try {
        db = LocalPriceDB::load_read_only(input_path);
    } catch (const std::runtime_error&) {
        return 0;
    }

    // Lookups over every key the file brought.
    for (const auto& key : db->name_keys()) {
        const ItemRecord item = db->item_by_name(key);
        FUZZ_CHECK(item != nullptr);
        db->get_price_info(item);
        db->search_item(key);
    }
    for (const auto& id : db->id_keys()) FUZZ_CHECK(db->item_by_id(id) != nullptr);
    db->search_item("zz unknown item name");

    // Round trip through the writer: the store saves to the path it read.
    // The old file goes first, so a save that failed cannot pass unseen.
    ::unlink(input_path.c_str());
    db->save_database();
    std::unique_ptr<LocalPriceDB> reread;
    try {
        reread = LocalPriceDB::load_read_only(input_path);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "saved cache does not load: %s\n", e.what());
        std::abort();
    }
    FUZZ_CHECK(reread->name_keys() == db->name_keys());
    FUZZ_CHECK(reread->id_keys() == db->id_keys());
    // The time is kept to the microsecond (fixed width, so it can be
    // rewritten in place); large numbers come back within a few units of
    // their last place.
    FUZZ_CHECK(std::fabs(reread->last_update() - db->last_update()) <=
               std::max(1e-6, 1e-12 * std::fabs(db->last_update())));
    FUZZ_CHECK(reread->item_count() == db->item_count());
    return 0;
}
