#pragma once
// The price history of the item the price window shows, for its chart:
// fetched on a thread of its own (never the hover loop's, never the UI
// thread), at most once per item per 10 minutes, then asked "changed
// since?", each answer capped in size. What was fetched stays in memory
// only.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/game_mode.h"
#include "base/price_history.h"

// What the server said of the copy held.
struct HistoryValidators {
    std::string etag;
    std::string last_modified;
    bool empty() const { return etag.empty() && last_modified.empty(); }
};

struct HistoryLimits {
    // A live file is a few hundred KB at most; far more is a fault.
    std::size_t max_bytes = 4u << 20;
    double timeout_seconds = 30.0;  // the whole exchange
    double low_speed_seconds = 10.0;  // slower than 1 KB/s for this long fails
};

struct HistoryAnswer {
    bool found = false;  // false: no file (404), the item has no history
    bool unchanged = false;  // "not modified": the copy held stands
    std::vector<PricePoint> points;  // the last 7 days of a file found and sent
    HistoryValidators validators;
};

// One request for the item's file under files_url, "changed since?" when
// held is given. Throws std::runtime_error (http::HttpError for the
// network and error statuses) with a message naming the file.
HistoryAnswer fetch_history_file(std::string_view files_url, GameMode mode, std::string_view item_id,
                                 const HistoryValidators* held = nullptr, const HistoryLimits& limits = {});

class HistoryFetcher {
public:
    struct Options {
        double refetch_seconds = 600.0;
        std::size_t items_kept = 256;  // the items asked for longest ago go first
        std::function<double()> clock{};  // monotonic seconds; none: the steady clock
        HistoryLimits limits{};
    };
    explicit HistoryFetcher(std::string files_url, Options options);
    explicit HistoryFetcher(std::string files_url) : HistoryFetcher(std::move(files_url), Options()) {}
    // Waits for a download under way (bounded by the limits).
    ~HistoryFetcher();
    HistoryFetcher(const HistoryFetcher&) = delete;
    HistoryFetcher& operator=(const HistoryFetcher&) = delete;

    using Answer = std::function<void(const PriceHistory&)>;
    // Returns at once. answer runs on the fetcher's thread with the item's
    // last 7 days, or no points where it has none or they could not be
    // fetched (name is for that console line). Only the latest ask waits:
    // the price window shows one item at a time, and an ask it replaced
    // gets no answer.
    void want(GameMode mode, std::string item_id, std::string name, Answer answer);

private:
    struct Wanted {
        GameMode mode;
        std::string item_id;
        std::string name;
        Answer answer;
    };
    struct Kept {
        double asked_at = 0;
        std::vector<PricePoint> points;
        HistoryValidators validators;
    };
    void _loop();
    std::vector<PricePoint> _points_of(const Wanted& wanted);

    std::string files_url_;
    Options options_;

    std::map<std::string, Kept> kept_;  // by "{mode}/{id}"; the worker's alone

    std::mutex mutex_;  // guards the three fields below
    std::condition_variable woken_;
    std::optional<Wanted> wanted_;
    bool stopping_ = false;
    std::thread worker_;  // started by the first ask
};
