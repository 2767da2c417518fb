/*
 * Downloads price histories one at a time and keeps them in memory. want() puts an ask in a single
 * slot and wakes the worker; _loop() takes it out, gets the points from _points_of(), which uses
 * the copy held or calls fetch_history_file(), and hands them to the callback. The mutex covers
 * the slot and the stop flag, while kept_ needs no lock because only the worker touches it.
 */
#include "prices/history_fetcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "base/console.h"
#include "base/http_client.h"
#include "base/json_text.h"
#include "prices/history_file.h"

namespace {

// Only differences of this value mean anything; a change of the system's time does not disturb
// them.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HistoryAnswer fetch_history_file(std::string_view files_url, GameMode mode, std::string_view item_id,
                                 const HistoryValidators* held, const HistoryLimits& limits) {
    const std::string path = history_file_path(mode, item_id);
    // Thrown before any request is made: the path is empty when the id has a character that is not
    // allowed in it.
    if (path.empty()) throw std::runtime_error("no price history for the id '" + std::string(item_id) + "'");
    std::string base(files_url);
    while (!base.empty() && base.back() == '/') base.pop_back();

    http::Request request;
    request.url = base + "/" + path;
    request.timeout_seconds = limits.timeout_seconds;
    request.low_speed_seconds = limits.low_speed_seconds;
    request.max_body_bytes = limits.max_bytes;  // counted after decompression
    request.accept_compressed = true;
    if (held) {
        request.if_none_match = held->etag;
        request.if_modified_since = held->last_modified;
    }
    HistoryAnswer answer;
    http::Response response;
    try {
        response = http::get(request);
    } catch (const http::HttpError& e) {
        // A missing file is an ordinary answer, with found left false. Other errors gain the path
        // but keep their type and status, so a caller can still tell them apart.
        if (e.status == 404) return answer;
        throw http::HttpError(path + ": " + e.what(), e.status);
    }
    answer.found = true;
    // Set before the 304 check, so that new validators sent with a 304 reach the caller too.
    answer.validators = {response.etag, response.last_modified};
    if (response.not_modified()) {
        answer.unchanged = true;
        return answer;
    }
    json::Text text(std::move(response.body));
    try {
        answer.points = last_week(read_history_file(text), wall_clock_ms());
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    return answer;
}

HistoryFetcher::HistoryFetcher(std::string files_url, Options options)
    : files_url_(std::move(files_url)), options_(std::move(options)) {
    if (!options_.clock) options_.clock = steady_seconds;
}

HistoryFetcher::~HistoryFetcher() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set under the mutex, or the worker could test the flag, miss the change and then sleep
        // through the notification. The lock is released before the join because the worker needs
        // it to wake.
        stopping_ = true;
    }
    woken_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void HistoryFetcher::want(GameMode mode, std::string item_id, std::string name, Answer answer) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stopping_) return;
        // If B and then C are asked for while A downloads, A and C are answered and B is dropped.
        wanted_ = Wanted{mode, std::move(item_id), std::move(name), std::move(answer)};
        // Started under the mutex, so two first asks at once cannot start two workers.
        if (!worker_.joinable()) worker_ = std::thread([this] { _loop(); });
    }
    woken_.notify_all();
}

void HistoryFetcher::_loop() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (true) {
        woken_.wait(guard, [this] { return stopping_ || wanted_.has_value(); });
        // Stopping comes before a waiting ask, which is then dropped without an answer.
        if (stopping_) return;
        Wanted wanted = std::move(*wanted_);
        // Moving the value out leaves the optional engaged; without the reset the loop would take
        // the emptied ask again.
        wanted_.reset();
        // The download and the callback run unlocked, so want() does not wait for them and a
        // callback may itself call want().
        guard.unlock();
        PriceHistory history{wanted.item_id, wanted.mode, _points_of(wanted)};
        try {
            if (wanted.answer) wanted.answer(history);
        } catch (const std::exception& e) {
            console::line("[ERROR] Handing over the price history of " + wanted.name + " failed: " + e.what());
        } catch (...) {
            // An exception that left the thread's function would end the whole process.
            console::line("[ERROR] Handing over the price history of " + wanted.name + " failed");
        }
        guard.lock();
    }
}

std::vector<PricePoint> HistoryFetcher::_points_of(const Wanted& wanted) {
    const std::string key = std::string(game_mode_name(wanted.mode)) + "/" + wanted.item_id;
    const double now = options_.clock();
    auto held = kept_.find(key);
    // With the default 600 seconds, an item asked for at 1000 is served from memory at 1599 and
    // requested again at 1600.
    if (held != kept_.end() && now - held->second.asked_at < options_.refetch_seconds) return held->second.points;
    if (held == kept_.end()) {
        // The floor of 1 means the map has an entry to erase even if items_kept is 0. Answers from
        // memory do not renew asked_at, so the entry dropped is the one whose last request is
        // oldest.
        if (kept_.size() >= std::max<std::size_t>(1, options_.items_kept)) {
            kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
                return a.second.asked_at < b.second.asked_at;
            }));
        }
        held = kept_.emplace(key, Kept{}).first;
    }
    Kept& kept = held->second;
    // Asked once whatever the answer: a failing server is not asked again
    // at every rest on the item.
    kept.asked_at = now;
    if (history_file_path(wanted.mode, wanted.item_id).empty()) return {};
    try {
        const bool conditional = !kept.validators.empty();
        HistoryAnswer answer =
            fetch_history_file(files_url_, wanted.mode, wanted.item_id, conditional ? &kept.validators : nullptr,
                               options_.limits);
        if (!answer.found) {
            // With the validators gone as well, the next request asks for the file whole.
            kept.points.clear();
            kept.validators = {};
        } else if (!answer.unchanged) {
            kept.points = std::move(answer.points);
            kept.validators = std::move(answer.validators);
        } else {
            // A 304 may leave out what it did not change.
            if (!answer.validators.etag.empty()) kept.validators.etag = answer.validators.etag;
            if (!answer.validators.last_modified.empty())
                kept.validators.last_modified = answer.validators.last_modified;
        }
    } catch (const std::exception& e) {
        // The copy held, if any, is still the item's latest.
        console::line("[WARNING] Price history of " + wanted.name + " not fetched: " + e.what());
    }
    return kept.points;
}
