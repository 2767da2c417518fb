// The update checker against a version file served on loopback.

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/update_checker.h"
#include "eventually.h"
#include "loopback_server.h"
#include "console_lines.h"

namespace {

// The version file, published as /version.txt, and the ways it fails.
class VersionServer : public LoopbackServer {
public:
    // The delay of /slow, 0.7 s, has to stay above the 0.2 s time-out that the failure test gives
    // its checker.
    VersionServer() {
        // The same version the checker reports as its own, so nothing newer is offered until a
        // test publishes something else.
        publish("1.0.5");
        // /missing is not set: 404.
        set_answer("/slow", {.body = "1.0.6", .delay_seconds = 0.7, .content_type = "text/plain"});
        set_answer("/huge", {.body = std::string(3 * 1024 * 1024, '9'), .content_type = "text/plain"});
    }
    void publish(const std::string& body) { set_answer("/version.txt", {.body = body, .content_type = "text/plain"}); }
    std::string url(const std::string& path = "/version.txt") const { return LoopbackServer::url(path); }
    // Counts requests for the version file alone, which makes it the number of checks made against
    // the default address.
    int hits() const { return requests("/version.txt"); }
};

// Stands in for the control window and records update prompts. The checker's loop calls it from
// its own thread while the test polls the count, hence the mutex around the list.
class FakeWindow : public ControlWindow {
public:
    QWidget* root() override { return nullptr; }
    void set_scanner(ScannerControl*) override {}
    void start_scanner() override {}
    void stop_scanner() override {}
    void show_calibration_dialog() override {}
    void show_update_notification(const std::string& new_version) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the throw, so a failing prompt still counts; the lock is released as the
        // exception leaves.
        prompts.push_back(new_version);
        if (fail) throw std::runtime_error("window gone");
    }
    void update_stats(const std::string&) override {}
    void update_ocr_scale() override {}
    void destroy() override {}
    void run() override {}

    std::size_t prompt_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return prompts.size();
    }
    std::mutex mutex;
    // Read directly only after the checker's destructor has joined the loop; while the loop runs,
    // prompt_count() takes the lock.
    std::vector<std::string> prompts;
    bool fail = false;
};

using Version = std::vector<long long>;

// Parts are split at dots, and each may carry a sign and surrounding spaces. One bad part turns
// the whole version into 0.0.0, as does a number too large for long long. Short versions are not
// padded: "1.1" stays two parts.
TEST(ParseVersion, DottedWholeNumbersOrZeros) {
    const struct {
        const char* text;
        Version parsed;
    } cases[] = {
        {"1.0.5", {1, 0, 5}},
        {"  1.0.6\n", {1, 0, 6}},
        {"1.1", {1, 1}},
        {"1.0.5.1", {1, 0, 5, 1}},
        {"1. 2 .+3", {1, 2, 3}},
        {"-1.2", {-1, 2}},
        {"7", {7}},
        {"v1.0.6", {0, 0, 0}},
        {"<!DOCTYPE html><html><body>1.0.6</body></html>", {0, 0, 0}},
        {"1..2", {0, 0, 0}},
        {"1.0.", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"1.0.6 beta", {0, 0, 0}},
        {"99999999999999999999.1", {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateChecker::parse_version(c.text), c.parsed) << '"' << c.text << '"';
}

TEST(CheckForUpdates, ComparesThePublishedVersion) {
    VersionServer server;
    const char* page = "<html><head><title>Brimlook</title></head></html>";
    const struct {
        const char* published;
        const char* latest;  // kept without surrounding whitespace
        bool newer;
    } cases[] = {
        {"1.0.6\n", "1.0.6", true}, {" 1.0.5 ", "1.0.5", false}, {"1.1", "1.1", true}, {"1.0.5.1", "1.0.5.1", true},
        {"1.0", "1.0", false},      {"v1.0.6", "v1.0.6", false}, {page, page, false},
    };
    for (const auto& c : cases) {
        server.publish(c.published);
        UpdateChecker checker(nullptr, server.url());
        capture_console();
        const bool newer = checker.check_for_updates();
        const std::string out = captured_console();
        EXPECT_EQ(newer, c.newer) << c.published;
        EXPECT_EQ(checker.latest_version(), std::string(c.latest));
        EXPECT_EQ(out, c.newer ? "[UPDATE] New version available: " + std::string(c.latest) + "\n"
                               : std::string("[UPDATE] You are up to date (1.0.5)\n"))
            << c.published;
    }
}

TEST(CheckForUpdates, FailuresCountAsNoUpdate) {
    VersionServer server;
    const struct {
        const char* what;
        std::string url;
    } cases[] = {
        {"HTTP 404", server.url("/missing")},
        {"time-out", server.url("/slow")},
        {"megabytes of body", server.url("/huge")},
        {"nobody listening", "http://127.0.0.1:1/version.txt"},
    };
    for (const auto& c : cases) {
        // No window is needed, as the check is called directly; the time-out of 0.2 s keeps the
        // slow case short.
        UpdateChecker checker(nullptr, c.url, 0.2);
        capture_console();
        EXPECT_FALSE(checker.check_for_updates()) << c.what;
        const std::string out = captured_console();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(out.rfind("[UPDATE] Could not check for updates: ", 0), 0u) << c.what << ": " << out;
        // Longer than the bare message with its newline: some reason must follow the colon.
        EXPECT_GT(out.size(), std::string("[UPDATE] Could not check for updates: \n").size()) << c.what;
        // Unlike a page that does not parse, a failed fetch leaves no latest version at all.
        EXPECT_FALSE(checker.latest_version().has_value()) << c.what;
    }
}

TEST(AutoCheck, PromptsAtEveryCheckWhileNewerIsPublished) {
    VersionServer server;
    server.publish("1.0.6");
    FakeWindow window;
    window.fail = true;  // a failing prompt request must not end the loop
    capture_console();
    {
        // Delays of a few hundredths of a second let three checks pass quickly.
        UpdateChecker checker(&window, server.url(), 1.0, 0.01, 0.02);
        checker.start_auto_check();
        checker.start_auto_check();  // already running: no second loop
        // The result is not looked at here; the count asserted after the block fails the test if
        // three prompts never came.
        eventually([&] { return window.prompt_count() >= 3; });
        checker.stop();
    }
    captured_console();
    // Taken after the block, when the loop has been joined and neither the prompts nor the hits
    // can still grow.
    const std::size_t prompts = window.prompt_count();
    ASSERT_GE(prompts, 3u);
    EXPECT_EQ(static_cast<std::size_t>(server.hits()), prompts);  // one prompt per check, one loop
    for (const auto& v : window.prompts) EXPECT_EQ(v, "1.0.6");
}

TEST(AutoCheck, StopDuringFirstDelayStillRunsTheFirstCheckThenEnds) {
    VersionServer server;
    server.publish("1.0.6");
    FakeWindow window;
    capture_console();
    {
        // Without the early wake this would take the full first delay.
        UpdateChecker checker(&window, server.url(), 1.0, 30.0, 30.0);
        checker.start_auto_check();
        // Comes well within the 30 s first delay, so the single hit expected below can only be the
        // check made on the way out.
        checker.stop();
        // Already false after stop(), whether or not the loop's thread has finished its last
        // check.
        EXPECT_FALSE(checker.running());
    }  // joins the loop
    const std::string out = captured_console();
    EXPECT_EQ(server.hits(), 1);
    EXPECT_EQ(window.prompts, std::vector<std::string>{"1.0.6"});
    EXPECT_EQ(out, "[UPDATE] New version available: 1.0.6\n");
}

// Long delays, so every check below is a stopped loop's last one and the
// count does not depend on how the threads are scheduled.
TEST(AutoCheck, RestartAfterStopRunsOneLoop) {
    VersionServer server;
    int hits_after_restart = 0;
    bool running = false;
    capture_console();
    {
        UpdateChecker checker(nullptr, server.url(), 1.0, 30.0, 30.0);
        checker.start_auto_check();
        checker.stop();
        checker.start_auto_check();  // waits for the old loop's last check
        // Read straight after the restart: the new loop is in its 30 s delay, so the one hit
        // belongs to the old loop.
        hits_after_restart = server.hits();
        // Both values are taken while the checker lives and judged after the block, so that a
        // failure can show the captured output.
        running = checker.running();
    }  // a second loop beside the new one would add a last check of its own
    const std::string out = captured_console();
    EXPECT_EQ(hits_after_restart, 1) << out;
    // One last check from each loop: the first ended by stop(), the second by the checker's
    // destructor.
    EXPECT_EQ(server.hits(), 2) << out;
    EXPECT_TRUE(running);
}

}  // namespace
