// The refresh loop: a thread that downloads the list again whenever it is
// older than the store's interval, and waits a minute after a failure.
#include <algorithm>
#include <chrono>

#include "base/console.h"
#include "prices/local_price_db.h"

namespace {

constexpr double kRetryAfterFailure = 60.0;
constexpr double kMaxWait = 60.0;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void LocalPriceDB::start_auto_update() {
    if (running_.exchange(true)) return;
    // A loop stopped earlier may still be finishing a download.
    if (update_thread_.joinable()) update_thread_.join();
    {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        loop_done_ = false;
    }
    // Printed first so it always comes before the loop's own lines.
    console::line("[INFO] Auto-update started (every " + std::to_string(update_interval_ / 60) + " minutes)");
    update_thread_ = std::thread([this] { _auto_update_loop(); });
}

void LocalPriceDB::stop_auto_update() {
    std::unique_lock<std::mutex> lock(loop_mutex_);
    running_ = false;
    loop_cv_.notify_all();
    if (!update_thread_.joinable()) return;
    if (loop_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return loop_done_; })) {
        lock.unlock();
        update_thread_.join();
    }
}

bool LocalPriceDB::_wait(double seconds) {
    std::unique_lock<std::mutex> lock(loop_mutex_);
    loop_cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [this] { return !running_.load() || loop_woken_; });
    loop_woken_ = false;
    return running_.load();
}

void LocalPriceDB::_auto_update_loop() {
    while (running_) {
        const double remaining = update_interval_ - (now_seconds() - last_update());
        if (remaining > 0) {
            _wait(std::min(kMaxWait, remaining));
            continue;
        }
        console::line("\n[AUTO-UPDATE] Updating prices...");
        if (update_database()) {
            console::line("[AUTO-UPDATE] Prices successfully updated!\n");
        } else {
            console::line("[AUTO-UPDATE] Error during update - will retry later\n");
            // last_update is unchanged, so without a pause this would retry at once, forever.
            _wait(kRetryAfterFailure);
        }
    }
    std::lock_guard<std::mutex> lock(loop_mutex_);
    loop_done_ = true;
    loop_cv_.notify_all();
}

