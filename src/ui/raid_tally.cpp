/*
 * Keeps a running list of priced items and their summed best sale prices, and writes both out as
 * CSV. add() drops an item priced again too soon, and otherwise puts it at the front of entries_
 * and raises total_ with it, so the total matches the list csv() prints.
 */
#include "ui/raid_tally.h"

#include <chrono>

namespace {

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A field as a spreadsheet reads it back: quoted, its quotes doubled, when
// it holds a comma, a quote or a line break.
std::string field(const std::string& text) {
    // Text with none of these characters goes out unquoted.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside quotes is written twice: 5" disc becomes "5"" disc".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

RaidTally::RaidTally(std::function<double()> clock) : clock_(clock ? std::move(clock) : steady_seconds) {}

bool RaidTally::add(const PriceInfo& info) {
    const double now = clock_();
    // The prefix keeps an item's id from matching another item's name.
    std::string key = info.item_id.empty() ? "name:" : "id:";
    key += info.item_id.empty() ? info.name : info.item_id;
    const auto last = last_priced_.find(key);
    const bool again = last != last_priced_.end() && now - last->second <= kSameItemSeconds;
    // Repeats refresh the time too: priced at 0, 20 and 45 seconds, an item counts once, since 45
    // - 20 is under 30.
    last_priced_[key] = now;
    if (again) return false;
    Entry entry{info.name, std::nullopt, std::nullopt};
    if (info.value) {
        entry.best_sale = info.value->best_sale;
        entry.per_slot = info.value->per_slot;
    }
    if (entry.best_sale) total_ += entry.best_sale->price;
    entries_.insert(entries_.begin(), std::move(entry));
    return true;
}

void RaidTally::clear() {
    entries_.clear();
    // Forgotten too, so an item priced moments ago counts again.
    last_priced_.clear();
    total_ = 0;
}

std::string RaidTally::csv() const {
    std::string out = "Name,Best sale at,Best sale,Per slot\r\n";
    for (const Entry& e : entries_) {
        out += field(e.name) + ",";
        if (e.best_sale) out += field(e.best_sale->where) + "," + std::to_string(e.best_sale->price);
        else out += ",";
        out += ",";
        if (e.per_slot) out += std::to_string(*e.per_slot);
        out += "\r\n";
    }
    out += "Total,," + std::to_string(total_) + ",\r\n";
    return out;
}
