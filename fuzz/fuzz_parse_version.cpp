// The published version text: any body parses to some numbers, and only
// a dotted list of whole numbers gives anything but (0, 0, 0).

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/update_checker.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parts = UpdateChecker::parse_version(text);
    FUZZ_CHECK(!parts.empty());
    // No more pieces than the text has dots, plus one.
    std::size_t dots = 0;
    for (const char c : text) dots += c == '.';
    FUZZ_CHECK(parts.size() <= dots + 1 || parts == std::vector<long long>({0, 0, 0}));
    return 0;
}
