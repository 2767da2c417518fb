// The flea market's listing fee against the provider's own cases and the
// worked example.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json_text.h"
#include "price_files.h"
#include "files.h"
#include "prices/flea_fee.h"

TEST(FleaFee, MatchesTheProvidersCasesAndTheWorkedExample) {
    const auto doc = parse_json(read_file(kBaseFiles + "/_expected/fee-examples.json"));
    // The rates come from the same file as the expected fees, so the two can't drift apart.
    const double ti = doc["sellOfferFeeRate"].GetDouble(), tr = doc["sellRequirementFeeRate"].GetDouble();
    const auto& cases = doc["cases"];
    // Pins the number of cases; with an empty list the loop below would pass without checking
    // anything.
    ASSERT_EQ(cases.Size(), 24u);
    for (const auto& c : cases.GetArray()) {
        SCOPED_TRACE(std::string(c["name"].GetString()) + " at " + std::to_string(c["price"].GetInt64()) + " x" +
                     std::to_string(c["count"].GetInt()) + ", Intel Center " +
                     std::to_string(c["intelCenterLevel"].GetInt()) + ", management " +
                     std::to_string(c["hideoutManagementLevel"].GetInt()) +
                     (c["requireAll"].GetBool() ? ", all at once" : ""));
        EXPECT_EQ(
            flea_fee(c["basePrice"].GetDouble(), c["price"].GetDouble(), c["count"].GetInt(), ti, tr,
                     c["intelCenterLevel"].GetInt(), c["hideoutManagementLevel"].GetInt(), c["requireAll"].GetBool()),
            c["fee"].GetInt64());
    }
    // The Salewa at 1.5 times its base price.
    const struct {
        // Intel Center 3 cuts the fee by 30% (1493 to 1045); management 51 deepens the cut to
        // about 45% (817).
        int intel_center, management;
        long long fee;
    } salewa[] = {{0, 0, 1493}, {3, 0, 1045}, {3, 51, 817}};
    for (const auto& s : salewa) {
        EXPECT_EQ(flea_fee(18863, 28294, 1, 0.03, 0.03, s.intel_center, s.management), s.fee)
            << "Intel Center " << s.intel_center << ", management " << s.management;
    }
    // A half goes up, as JavaScript rounds: 5 * 0.25 + 5 * 0.25 = 2.5.
    EXPECT_EQ(flea_fee(5, 5, 1, 0.25, 0.25, 0, 0), 3);
}

// An input that allows no fee must give an empty optional, not a fee of 0, so callers can tell the
// two apart. Each case spoils one input and keeps the others valid, so a failure points at one
// check. NaN needs its own case because every ordered comparison with it is false: a guard written
// as price <= 0 would let it through.
TEST(FleaFee, NoneWithoutAPriceABasePriceOrAnItem) {
    const struct {
        double base_price, price;
        int count;
    } cases[] = {{0, 1000, 1}, {1000, 0, 1}, {-5, 1000, 1}, {1000, -5, 1}, {1000, std::nan(""), 1}, {1000, 1000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(flea_fee(c.base_price, c.price, c.count, 0.03, 0.03, 0, 0), std::nullopt)
            << c.base_price << " " << c.price << " x" << c.count;
    }
}
