#pragma once
// The raid's tally: the items priced this session, newest first, with what
// they sell for in all. Kept in memory only; the control window shows it.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/price_info.h"

class RaidTally {
public:
    struct Entry {
        std::string name;
        std::optional<Sale> best_sale;
        std::optional<long long> per_slot;
    };

    // Within this many seconds of its last pricing an item counts once: a
    // player rests on the same item again and again.
    static constexpr double kSameItemSeconds = 30.0;

    // clock: monotonic seconds; none: the steady clock.
    explicit RaidTally(std::function<double()> clock = {});

    // Counts the item unless it was priced within kSameItemSeconds (by its
    // id, or its name where it has none); false when it was.
    bool add(const PriceInfo& info);
    void clear();

    const std::vector<Entry>& entries() const { return entries_; }  // newest first
    long long total() const { return total_; }  // of the best sales
    // Comma-separated, a header line first and a total line last, quoted
    // where a field needs it, lines ending in CR LF.
    std::string csv() const;

private:
    std::function<double()> clock_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, double> last_priced_;  // by id or name
    long long total_ = 0;
};
