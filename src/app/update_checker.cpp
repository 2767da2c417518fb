/*
 * Compares a published version number with the program's own and asks the control window to
 * announce a newer one. start_auto_check() starts a thread in _check_loop(), which alternates
 * sleeps on wake_ with check_for_updates(). stop() clears running_ and wakes the sleeper without
 * waiting for it; the join happens in the next start_auto_check() or in the destructor. mutex_
 * covers latest_version_ and the wake-up, while start_mutex_ keeps two starts from overlapping.
 */
#include "app/update_checker.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <limits>

#include "base/console.h"
#include "base/http_client.h"

namespace {

std::string strip(const std::string& s) {
    const char* ws = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

// A decimal whole number with optional surrounding spaces and leading sign.
std::optional<long long> parse_piece(const std::string& raw) {
    const std::string piece = strip(raw);
    std::size_t i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    // An empty piece or a bare sign has no digits and is refused.
    if (i == piece.size()) return std::nullopt;
    long long value = 0;
    for (; i < piece.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(piece[i]);
        if (!std::isdigit(c)) return std::nullopt;
        // Tested before multiplying, since signed overflow is undefined: after 922337203685477580
        // a 7 still fits and an 8 is refused.
        if (value > (std::numeric_limits<long long>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

}  // namespace

UpdateChecker::UpdateChecker(ControlWindow* gui, std::string url, double timeout_seconds, double first_delay_seconds,
                             double interval_seconds)
    : gui_(gui),
      url_(std::move(url)),
      timeout_seconds_(timeout_seconds),
      first_delay_seconds_(first_delay_seconds),
      interval_seconds_(interval_seconds) {}

UpdateChecker::~UpdateChecker() {
    stop();
    // Waits for a check under way, because the thread uses this object's members.
    if (check_thread_.joinable()) check_thread_.join();
}

// "1.0.10" gives {1, 0, 10}, which is above {1, 0, 5} although it would sort below it as text.
// "1..2" has an empty piece and gives {0, 0, 0}.
std::vector<long long> UpdateChecker::parse_version(const std::string& version_str) {
    const std::string text = strip(version_str);
    std::vector<long long> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const auto piece = parse_piece(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (!piece) return {0, 0, 0};
        parts.push_back(*piece);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

std::optional<std::string> UpdateChecker::latest_version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_version_;
}

bool UpdateChecker::check_for_updates() {
    try {
        http::Request request;
        request.url = url_;
        request.timeout_seconds = timeout_seconds_;
        request.max_body_bytes = MAX_VERSION_BYTES;
        // Fetched before the lock is taken, so latest_version() and stop() do not wait for the
        // network.
        const std::string latest = strip(http::fetch(request));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            latest_version_ = latest;
        }
        // Lexicographic, and on an equal start the longer one is greater.
        if (parse_version(latest) > parse_version(current_version_)) {
            console::line("[UPDATE] New version available: " + latest);
            return true;
        }
        console::line("[UPDATE] You are up to date (" + current_version_ + ")");
        return false;
    } catch (const std::exception& e) {
        console::line(std::string("[UPDATE] Could not check for updates: ") + e.what());
        return false;
    }
}

void UpdateChecker::show_update_notification() {
    if (!gui_) return;
    const std::string version = latest_version().value_or("");
    // _check_loop() calls this on its own thread, where an escaping exception would end the
    // program.
    try {
        gui_->show_update_notification(version);
    } catch (...) {
    }
}

void UpdateChecker::start_auto_check() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (running_.load()) return;
    // A loop stopped earlier may be finishing its last check; let it end
    // before running is set again, or it would go on beside the new one.
    if (check_thread_.joinable()) check_thread_.join();
    running_.store(true);
    check_thread_ = std::thread([this] { _check_loop(); });
}

void UpdateChecker::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under mutex_ although it is atomic: otherwise the change and its notify could fall
        // between the test and the wait in _sleep(), which would then sleep its full time.
        running_.store(false);
    }
    wake_.notify_all();
}

void UpdateChecker::_sleep(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !running_.load(); });
}

// A stop() cuts the current sleep short (so exit is prompt); the check after
// that sleep still runs once, then the loop ends.
void UpdateChecker::_check_loop() {
    _sleep(first_delay_seconds_);
    if (check_for_updates()) show_update_notification();
    while (running_.load()) {
        _sleep(interval_seconds_);
        // Nothing here remembers an earlier prompt, so the window is asked again after each
        // interval.
        if (check_for_updates()) show_update_notification();
    }
}
