// The hook listeners, driven by xdotool through the X server as a user's
// input would come. Runs in Wine's virtual desktop, where low-level hooks see
// every X input event (scripts/windows/test-backend sets it up).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "test_support.h"

namespace {

// Wine runs a Unix program named by its path; the test cannot wait for it,
// so each test waits for the events instead.
void xdotool(const std::string& arguments) {
    std::wstring command = platform::win32::widen("/usr/bin/xdotool " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << platform::win32::last_error_text();
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
}

#define NEEDS_XDOTOOL() \
    if (!test::under_wine()) GTEST_SKIP() << "driven by xdotool under Wine"

std::string describe(const platform::KeyEvent& key) { return key.name ? *key.name : "text:" + key.text; }

// Keys as a listener reported them, in order.
class KeyLog {
public:
    void add(const platform::KeyEvent& key) {
        std::lock_guard<std::mutex> guard(mutex_);
        keys_.push_back(describe(key));
    }
    std::vector<std::string> keys() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return keys_;
    }
    bool has(const std::string& key) const {
        const auto all = keys();
        return std::find(all.begin(), all.end(), key) != all.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> keys_;
};

TEST(PointerListener, ReportsMovesInScreenPixels) {
    NEEDS_XDOTOOL();
    std::mutex mutex;
    std::vector<std::pair<int, int>> moves;
    std::atomic<DWORD> thread{0};
    auto listener = platform::make_pointer_listener([&](int x, int y) {
        thread = GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(mutex);
        moves.emplace_back(x, y);
    });
    listener->start();
    auto saw = [&](int x, int y) {
        std::lock_guard<std::mutex> guard(mutex);
        return std::find(moves.begin(), moves.end(), std::make_pair(x, y)) != moves.end();
    };
    for (const auto& [x, y] : {std::pair{123, 456}, std::pair{1907, 1071}, std::pair{0, 0}}) {
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(test::eventually([&] { return saw(x, y); })) << x << ", " << y;
    }
    listener->stop();
    EXPECT_NE(thread.load(), GetCurrentThreadId());
}

TEST(KeyListener, NamesKeysAsTheX11BackendDoes) {
    NEEDS_XDOTOOL();
    KeyLog log;
    auto listener = platform::make_key_listener([&](const platform::KeyEvent& key) { log.add(key); });
    listener->start();
    xdotool("key F1 F8 F9 F10 F12 a shift+a 1 space Return Escape BackSpace z");
    ASSERT_TRUE(test::eventually([&] { return log.has("text:z"); })) << ::testing::PrintToString(log.keys());
    listener->stop();
    const std::vector<std::string> expected = {"f1",     "f8",      "f9",     "f10",      "f12",
                                               "text:a", "shift_l", "text:A", "text:1",   "text: ",
                                               "return", "escape",  "backspace", "text:z"};
    EXPECT_EQ(log.keys(), expected);
}

TEST(KeyListener, StopFromItsOwnCallbackEndsDelivery) {
    NEEDS_XDOTOOL();
    KeyLog seen, witness;
    std::unique_ptr<platform::Listener> listener;
    std::atomic<bool> stop_returned{false};
    listener = platform::make_key_listener([&](const platform::KeyEvent& key) {
        seen.add(key);
        if (describe(key) == "f10") {
            listener->stop();  // F10 ends the program this way
            stop_returned = true;
        }
    });
    auto watcher = platform::make_key_listener([&](const platform::KeyEvent& key) { witness.add(key); });
    listener->start();
    watcher->start();
    xdotool("key a F10 b c");
    // Each listener delivers on a thread of its own: wait for both.
    ASSERT_TRUE(test::eventually([&] { return witness.has("text:c"); }));
    EXPECT_TRUE(test::eventually([&] { return stop_returned.load(); }));
    EXPECT_EQ(seen.keys(), (std::vector<std::string>{"text:a", "f10"}));
    watcher->stop();
    listener.reset();
}

TEST(KeyListener, NothingArrivesAfterStop) {
    NEEDS_XDOTOOL();
    KeyLog seen, witness;
    auto listener = platform::make_key_listener([&](const platform::KeyEvent& key) { seen.add(key); });
    auto watcher = platform::make_key_listener([&](const platform::KeyEvent& key) { witness.add(key); });
    listener->start();
    watcher->start();
    xdotool("key a");
    ASSERT_TRUE(test::eventually([&] { return seen.has("text:a"); }));
    listener->stop();
    listener->stop();  // twice is harmless
    listener->start();  // and a stopped listener stays stopped
    xdotool("key b");
    ASSERT_TRUE(test::eventually([&] { return witness.has("text:b"); }));
    EXPECT_EQ(seen.keys(), (std::vector<std::string>{"text:a"}));
    watcher->stop();
}

TEST(KeyListener, ASlowCallbackLosesNothingAndHoldsNobodyUp) {
    NEEDS_XDOTOOL();
    KeyLog seen, witness;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    auto release = [&] {
        {
            std::lock_guard<std::mutex> guard(mutex);
            released = true;
        }
        changed.notify_all();
    };
    auto watcher = platform::make_key_listener([&](const platform::KeyEvent& key) { witness.add(key); });
    // Started last, so its hook runs first in the chain.
    auto slow = platform::make_key_listener([&](const platform::KeyEvent& key) {
        seen.add(key);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return released; });
    });
    // Declared after the listeners, so a failed assertion releases the
    // callback before they are stopped.
    std::shared_ptr<void> release_on_exit(nullptr, [&](void*) { release(); });
    watcher->start();
    slow->start();
    xdotool("key a b c d");
    // The others get every key while the slow callback still sits on "a".
    ASSERT_TRUE(test::eventually([&] { return witness.has("text:d"); }));
    ASSERT_TRUE(test::eventually([&] { return seen.has("text:a"); }));
    EXPECT_EQ(seen.keys(), (std::vector<std::string>{"text:a"}));
    release();
    ASSERT_TRUE(test::eventually([&] { return seen.has("text:d"); }));
    EXPECT_EQ(seen.keys(), (std::vector<std::string>{"text:a", "text:b", "text:c", "text:d"}));
}

TEST(KeyListener, AFailingCallbackKeepsTheListenerAlive) {
    NEEDS_XDOTOOL();
    KeyLog seen;
    auto listener = platform::make_key_listener([&](const platform::KeyEvent& key) {
        seen.add(key);
        if (describe(key) == "text:a") throw std::runtime_error("callback failed");
    });
    listener->start();
    xdotool("key a b");
    EXPECT_TRUE(test::eventually([&] { return seen.has("text:b"); }));
    listener->stop();
}

}  // namespace
