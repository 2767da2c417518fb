/*
 * Turns an item id into the path of its history file, and the file's JSON into price points.
 * read_history_file() is strict about the outer shape and lenient inside: a wrong top level
 * throws, a bad entry is skipped, and a bad price leaves a gap in its point. last_week() then
 * trims the points against a time its caller passes in, such as that of wall_clock_ms().
 */
#include "prices/history_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

std::optional<double> number(const rapidjson::Value& point, const char* name) {
    const auto member = point.FindMember(name);
    if (member == point.MemberEnd() || !member->value.IsNumber()) return std::nullopt;
    const double value = member->value.GetDouble();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<std::int64_t> timestamp(const rapidjson::Value& point) {
    const auto member = point.FindMember("timestamp");
    if (member == point.MemberEnd() || !member->value.IsNumber()) return std::nullopt;
    // Whole numbers are read exactly. The double below serves forms such as 1.7e12 and drops any
    // fraction.
    if (member->value.IsInt64()) return member->value.GetInt64();
    const double ms = member->value.GetDouble();
    // Beyond 64 bits is no time.
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(ms);
}

}  // namespace

// Only ASCII letters, digits, '-' and '_' pass, so a slash or a dot in an id cannot alter the
// path; "a/b" and an empty id both give an empty path.
std::string history_file_path(GameMode mode, std::string_view item_id) {
    const bool plain = !item_id.empty() && std::all_of(item_id.begin(), item_id.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
    if (!plain) return {};
    return std::string(game_mode_name(mode)) + "/prices/" + std::string(item_id);
}

// Parsing may alter the text, so it should not be read again; the points hold copies of the
// numbers and outlive it.
std::vector<PricePoint> read_history_file(json::Text& text) {
    rapidjson::Document doc;
    const rapidjson::ParseResult parsed = json::parse_in_place(doc, text);
    if (parsed.IsError()) throw std::runtime_error(json::describe_error(parsed));
    if (!doc.IsObject()) throw std::runtime_error("not a price history: the top level is no object");
    const auto data = doc.FindMember("data");
    if (data == doc.MemberEnd() || !data->value.IsArray())
        throw std::runtime_error("not a price history: no \"data\" list");
    std::vector<PricePoint> points;
    points.reserve(data->value.Size());
    for (const rapidjson::Value& point : data->value.GetArray()) {
        // FindMember may only be called on an object.
        if (!point.IsObject()) continue;
        const std::optional<std::int64_t> at = timestamp(point);
        if (!at) continue;
        points.push_back({*at, number(point, "price"), number(point, "priceMin")});
    }
    return points;
}

// Keeps the order given and a point exactly at the limit; there is no upper bound, so points later
// than now_ms stay.
std::vector<PricePoint> last_week(const std::vector<PricePoint>& points, std::int64_t now_ms) {
    const std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
    // Adding the span to the minimum cannot overflow, whereas subtracting it from a very low
    // now_ms could.
    const std::int64_t from = now_ms < earliest + kPriceHistorySpanMs ? earliest : now_ms - kPriceHistorySpanMs;
    std::vector<PricePoint> out;
    for (const PricePoint& p : points)
        if (p.timestamp_ms >= from) out.push_back(p);
    return out;
}

std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
