#pragma once
// Price history files as the provider writes them ({mode}/prices/{id}):
// archived days first ({priceMin, price, offerCountMin, offerCount,
// timestamp}), then the last 30 days in finer steps (without
// offerCountMin). For the tests and the benchmarks.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/price_history.h"

namespace history_files {

inline constexpr std::int64_t kHourMs = 3600LL * 1000;
inline constexpr std::int64_t kDayMs = 24 * kHourMs;

// Now, in milliseconds since the epoch: a history that ends now is this week's.
inline std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline std::string number_text(const std::optional<double>& v) {
    if (!v) return "null";
    char out[32];
    if (std::trunc(*v) == *v && std::fabs(*v) < 9.0e15)
        std::snprintf(out, sizeof out, "%lld", static_cast<long long>(*v));
    else
        std::snprintf(out, sizeof out, "%.17g", *v);
    return out;
}

// The file of points, in their order.
inline std::string file_text(const std::vector<PricePoint>& points) {
    std::int64_t newest = 0;
    for (const PricePoint& p : points) newest = std::max(newest, p.timestamp_ms);
    std::string out = "{\"data\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PricePoint& p = points[i];
        if (i > 0) out += ",";
        out += "{\"priceMin\":" + number_text(p.price_min) + ",\"price\":" + number_text(p.price);
        if (p.timestamp_ms < newest - 30 * kDayMs) out += ",\"offerCountMin\":3";
        out += ",\"offerCount\":12,\"timestamp\":" + std::to_string(p.timestamp_ms) + "}";
    }
    out += "],\"translations\":[]}";
    return out;
}

// archived_days points a day before the last 30 days, then one point every
// step_minutes up to newest_ms; the price rises from start by rise a point,
// the lowest listing 90 % of it.
inline std::vector<PricePoint> history(std::int64_t newest_ms, int archived_days = 20, int step_minutes = 10,
                                       double start = 20000, double rise = 5) {
    std::vector<PricePoint> points;
    double price = start;
    const auto add = [&](std::int64_t at) {
        points.push_back({at, price, std::round(price * 0.9)});
        price += rise;
    };
    const std::int64_t fine_from = newest_ms - 30 * kDayMs;
    for (int d = archived_days; d >= 1; --d) add(fine_from - d * kDayMs);
    const std::int64_t step = step_minutes * 60LL * 1000;
    for (std::int64_t at = newest_ms - ((newest_ms - fine_from) / step) * step; at <= newest_ms; at += step) add(at);
    return points;
}

}  // namespace history_files
