// The real global listeners on a private Xvfb, fed by XTest, alone and
// wired into the controller; and F10 or closing the window ending a real
// process while it scans.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/controller.h"
#include "app/entry.h"
#include "app/hotkeys.h"
#include "eventually.h"
#include "controller_doubles.h"
#include "platform/platform.h"
#include "xvfb.h"

// Last: Xlib's macros (Bool, None, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "console_lines.h"

namespace {

// One X server and one client connection are opened for the whole suite and shared by its tests.
// Input is faked through that connection, while the listeners under test report back on threads of
// their own, so results have to be waited for rather than read at once.
class Listeners : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new XvfbServer(1920, 1080);
        // Has to come before XOpenDisplay(nullptr), which takes the display to connect to from the
        // DISPLAY variable.
        server->export_display();
        input = XOpenDisplay(nullptr);
        ASSERT_NE(input, nullptr);
    }
    static void TearDownTestSuite() {
        // The connection closes before its server goes: Xlib treats a lost connection as fatal and
        // by default exits the process.
        XCloseDisplay(input);
        delete server;
    }

    static void move(int x, int y) {
        XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
        // Flushes the request and waits until the server has handled it, so that moves and taps
        // take effect in the order of the calls.
        XSync(input, False);
    }
    static void tap(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(input, sym);
        // Code 0 means no key on the server's map gives this symbol. The assertion leaves only
        // tap, not the calling test, though it still marks the test as failed.
        ASSERT_NE(code, 0) << XKeysymToString(sym);
        XTestFakeKeyEvent(input, code, True, CurrentTime);
        XTestFakeKeyEvent(input, code, False, CurrentTime);
        XSync(input, False);
    }

    static XvfbServer* server;
    static Display* input;
};
XvfbServer* Listeners::server = nullptr;
Display* Listeners::input = nullptr;

// Collects what a listener reports, from its thread.
template <class T>
struct Inbox {
    void add(T v) {
        std::lock_guard<std::mutex> g(m);
        items.push_back(std::move(v));
    }
    // Hands out a copy made under the lock, so a test can walk it while the listener thread goes
    // on adding.
    std::vector<T> get() {
        std::lock_guard<std::mutex> g(m);
        return items;
    }
    size_t size() { return get().size(); }
    std::mutex m;
    std::vector<T> items;
};

}  // namespace

TEST_F(Listeners, PointerListenerReportsEveryMovementWithItsPosition) {
    Inbox<std::pair<int, int>> got;
    std::atomic<bool> on_own_thread{true};
    const auto test_thread = std::this_thread::get_id();
    auto listener = platform::make_pointer_listener([&](int x, int y) {
        if (std::this_thread::get_id() == test_thread) on_own_thread = false;
        got.add({x, y});
    });
    listener->start();
    // Includes two opposite corners of the 1920 x 1080 screen. Comparing the whole list later
    // shows that no step was merged, repeated or reordered.
    const std::vector<std::pair<int, int>> path{{100, 200}, {1500, 900}, {0, 0}, {1919, 1079}, {640, 360}};
    for (auto [x, y] : path) move(x, y);
    ASSERT_TRUE(eventually([&] { return got.size() >= path.size(); }));
    listener->stop();
    EXPECT_EQ(got.get(), path);
    EXPECT_TRUE(on_own_thread);
    // Stopped: nothing more arrives.
    move(10, 10);
    EXPECT_FALSE(eventually([&] { return got.size() > path.size(); }, 0.05));
}

TEST_F(Listeners, KeyListenerNamesFunctionKeysAndGivesTextOfOthers) {
    Inbox<platform::KeyEvent> got;
    auto listener = platform::make_key_listener([&](const platform::KeyEvent& k) { got.add(k); });
    listener->start();
    for (KeySym sym : {XK_F8, XK_F9, XK_F10, XK_a, XK_1, XK_Return}) tap(sym);
    ASSERT_TRUE(eventually([&] { return got.size() >= 6; }));
    listener->stop();
    const auto keys = got.get();
    ASSERT_EQ(keys.size(), 6u);  // presses only, no releases
    const char* names[] = {"f8", "f9", "f10"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keys[i].name, std::optional<std::string>(names[i]));
        EXPECT_EQ(key_name(keys[i]), names[i]);
    }
    EXPECT_EQ(keys[3].name, std::nullopt);
    EXPECT_EQ(keys[3].text, "a");
    EXPECT_EQ(keys[4].text, "1");
    EXPECT_EQ(keys[5].name, std::optional<std::string>("return"));
}

TEST_F(Listeners, StopFromItsOwnCallbackNeitherHangsNorDeliversMore) {
    Inbox<int> got;
    // Declared before it is filled so that the callback can capture it by reference; the
    // assignment is done before start, so the callback finds it set.
    std::unique_ptr<platform::Listener> listener;
    listener = platform::make_key_listener([&](const platform::KeyEvent&) {
        got.add(1);
        listener->stop();  // as F10 does
    });
    listener->start();
    tap(XK_F10);
    tap(XK_F10);
    tap(XK_a);
    ASSERT_TRUE(eventually([&] { return got.size() >= 1; }));
    EXPECT_FALSE(eventually([&] { return got.size() > 1; }, 0.05));
    EXPECT_EQ(got.size(), 1u);
    listener->stop();  // and again from here: joins the thread that already left
    listener.reset();
}

TEST_F(Listeners, ControllerSeesMovesAndHotkeysThroughRealListeners) {
    Doubles d;
    BrimlookParts parts = d.parts();
    parts.make_pointer_listener = platform::make_pointer_listener;
    parts.make_key_listener = platform::make_key_listener;
    parts.clock = make_steady_clock();
    // -1 means not ended yet. The end_process given here only records the status, so the test
    // process survives F10.
    std::atomic<int> ended{-1};
    parts.end_process = [&](int status) { ended = status; };
    FakeWindow gui;
    Brimlook controller(&gui, std::move(parts));
    gui.set_scanner(&controller);

    move(321, 654);
    ASSERT_TRUE(eventually([&] {
        const auto p = controller.pointer();
        return p.x == 321 && p.y == 654 && p.moved;
    }));

    capture_console();
    tap(XK_F9);
    ASSERT_TRUE(eventually([&] { return controller.is_running(); }));
    tap(XK_a);
    tap(XK_F9);
    ASSERT_TRUE(eventually([&] { return !controller.is_running(); }));
    tap(XK_F10);
    ASSERT_TRUE(eventually([&] { return ended == 0; }));
    const std::string out = captured_console();
    EXPECT_EQ(out,
              "[HOTKEY] F9 pressed - Toggle Scanner\n\nBrimlook started!\n"
              "Hover over items in Tarkov to see prices.\n\n#gui.start_scanner\n"
              "[HOTKEY] F9 pressed - Toggle Scanner\n#gui.stop_scanner\n"
              "[HOTKEY] F10 pressed - Exit Program\n\nExiting Brimlook...\n#update_checker.stop\n"
              "#tooltip.destroy\n#gui.destroy\n");
}

namespace {

// Runs the program entry with doubles for the store, recognizer, windows and
// update checker but the real listeners, clock and ending, in a child
// process whose output comes back through a pipe. The window "runs" until
// close_window_after_ms (never when negative), scanning from the start; each
// recognition takes 300 ms.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string output;

    explicit Child(int close_window_after_ms) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            Doubles d;
            BrimlookParts parts = d.parts();
            parts.make_pointer_listener = platform::make_pointer_listener;
            parts.make_key_listener = platform::make_key_listener;
            parts.clock = make_steady_clock();
            // A default-built BrimlookParts supplies the real ending in place of the double's,
            // since the tests look at the exit status of the process.
            parts.end_process = BrimlookParts{}.end_process;
            // Copied out first, because the wrapper replaces the very member it calls; going
            // through parts would make it call itself. The 300 ms wait is attached after the
            // double has built its recognizer.
            auto make_recognizer = parts.make_recognizer;
            parts.make_recognizer = [&d, make_recognizer](PriceLookup& db) {
                auto r = make_recognizer(db);
                d.recognizer->during = [] {
                    mark("recognizing");
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                };
                return r;
            };
            run_brimlook(
                [close_window_after_ms] {
                    auto w = std::make_unique<FakeWindow>();
                    // The raw pointer stays good after w is returned, as moving a unique_ptr does
                    // not move the object it owns.
                    FakeWindow* window = w.get();
                    w->on_run = [window, close_window_after_ms] {
                        window->click();
                        // pause returns after a handled signal, so it is looped. With a negative
                        // value on_run does not return, and the process has to be ended some other
                        // way, such as by F10.
                        if (close_window_after_ms < 0)
                            while (true) pause();
                        std::this_thread::sleep_for(std::chrono::milliseconds(close_window_after_ms));
                    };
                    return w;
                },
                std::move(parts), [] { return true; });
            // _exit keeps a returning child from running on into the parent's tests and exit
            // handlers, and 3 makes it show up as a failure where 0 is expected.
            _exit(3);  // the entry must not come back
        }
        // The parent drops its copy of the write end. While a copy is open, read would block at
        // the end of the output instead of returning 0, and the draining loop in wait_exit would
        // not finish.
        close(fds[1]);
        out = fds[0];
    }
    ~Child() {
        // Without the reaped check the signal could go to an unrelated process that was given the
        // same pid after wait_exit collected the child.
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }

    // Reads output until it contains text or 10 s pass.
    bool wait_for(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Searches all output so far, so text that came in with an earlier read is found without
        // waiting. The 100 ms limit on poll lets the deadline be checked while the child is
        // silent, and end of file gives up early.
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // The exit status, or -1 when it did not end normally within 10 s.
    int wait_exit() {
        // 1000 tries 10 ms apart make the 10 s; with WNOHANG waitpid returns at once while the
        // child still runs. After it ends, what is left in the pipe is drained so that tests can
        // search the last lines.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                char buf[4096];
                ssize_t n;
                while ((n = read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    bool reaped = false;
};

}  // namespace

TEST_F(Listeners, F10EndsTheProcessWithStatusZeroWhileItScans) {
    Child child(-1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.wait_for("Hover over items in Tarkov to see prices.\n")) << child.output;
    move(800, 450);
    // F10 lands while the 300 ms recognition for this rest is running.
    ASSERT_TRUE(child.wait_for("#recognizing\n")) << child.output;
    tap(XK_F10);
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_NE(child.output.find("[HOTKEY] F10 pressed - Exit Program\n\nExiting Brimlook...\n"
                                "#update_checker.stop\n"),
              std::string::npos)
        << child.output;
    // The last line before the end still came through.
    EXPECT_NE(child.output.find("#tooltip.destroy\n#gui.destroy\n"), std::string::npos) << child.output;
}

TEST_F(Listeners, ClosingTheWindowEndsTheProcessWithStatusZero) {
    Child child(300);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_NE(child.output.find("#gui.run\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("#update_checker.stop\n"), std::string::npos) << child.output;
    // Closing the window also stops the update checker and exits with 0, but does not print the
    // message that F10 does.
    EXPECT_EQ(child.output.find("Exiting Brimlook"), std::string::npos);
}
