#pragma once
// Periodic check of the published version number: first 5 s after start,
// then hourly; a newer one asks the control window for the update prompt.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/config.h"
#include "ui/control_window.h"

// The update checker as the controller uses it.
class UpdateCheckerControl {
public:
    virtual ~UpdateCheckerControl() = default;
    virtual void start_auto_check() = 0;
    virtual void stop() = 0;  // returns at once
};

class UpdateChecker : public UpdateCheckerControl {
public:
    explicit UpdateChecker(ControlWindow* gui = nullptr, std::string url = std::string(config::UPDATE_CHECK_URL),
                           double timeout_seconds = 5.0, double first_delay_seconds = 5.0,
                           double interval_seconds = config::UPDATE_CHECK_INTERVAL);
    ~UpdateChecker() override;
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Dotted whole numbers; anything else is (0, 0, 0).
    static std::vector<long long> parse_version(const std::string& version_str);

    bool check_for_updates();
    void show_update_notification();
    void start_auto_check() override;
    void stop() override;

    const std::string& current_version() const { return current_version_; }
    std::optional<std::string> latest_version() const;
    bool running() const { return running_.load(); }

    // A version file is a few bytes; a longer answer is no version.
    static constexpr std::size_t MAX_VERSION_BYTES = 4096;

private:
    void _check_loop();
    // Sleeps up to seconds; a stop() ends the sleep early.
    void _sleep(double seconds);

    ControlWindow* gui_;
    std::string url_;
    double timeout_seconds_;
    double first_delay_seconds_;
    double interval_seconds_;
    const std::string current_version_{config::VERSION};

    std::mutex start_mutex_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::string> latest_version_;
    std::atomic<bool> running_{false};
    std::thread check_thread_;
};
