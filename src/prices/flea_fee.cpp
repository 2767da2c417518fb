#include "prices/flea_fee.h"

#include <algorithm>
#include <cmath>

namespace {

// The provider computes in JavaScript doubles and clamps to its safe
// integers; so does this, which also keeps the conversion defined.
constexpr double kMaxSafeInteger = 9007199254740991.0;

}  // namespace

std::optional<long long> flea_fee(double base_price, double price, int count, double offer_rate,
                                  double requirement_rate, int intel_center_level, int hideout_management_level,
                                  bool require_all) {
    if (!(base_price > 0) || !(price > 0) || count < 1) return std::nullopt;
    if (!std::isfinite(base_price) || !std::isfinite(price)) return std::nullopt;
    const double q = require_all ? 1.0 : static_cast<double>(count);
    const double vo = base_price * (count / q);
    const double vr = price;
    // The logarithm of a ratio below 1 is negative and has no real power, so
    // only the positive one is raised.
    double po = std::log10(vo / vr);
    if (vr < vo) po = std::pow(po, 1.08);
    double pr = std::log10(vr / vo);
    if (vr >= vo) pr = std::pow(pr, 1.08);
    double fee = vo * offer_rate * std::pow(4.0, po) * q + vr * requirement_rate * std::pow(4.0, pr) * q;
    if (intel_center_level >= 3) {
        double discount = 0.3;
        discount = discount + discount * hideout_management_level * 0.01;
        fee = fee - fee * discount;
    }
    if (std::isnan(fee)) return std::nullopt;
    fee = std::clamp(fee, -kMaxSafeInteger, kMaxSafeInteger);
    // JavaScript's Math.round: halves go up.
    return static_cast<long long>(std::floor(fee + 0.5));
}
