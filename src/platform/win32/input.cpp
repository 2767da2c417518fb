// Global pointer and key listeners over low-level hooks (WH_MOUSE_LL,
// WH_KEYBOARD_LL). Each listener has two threads: the hook thread, whose
// message loop the system needs in order to call the hook procedure, and the
// delivery thread that runs the callback. The hook procedure only queues the
// event and passes it on, so a slow callback never holds up the system's
// input, and Windows never drops the hook for answering late.
#include "platform/win32/os.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/console.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

enum class Kind { pointer, key };

struct RawEvent {
    int x = 0, y = 0;               // pointer
    DWORD vk = 0, scan = 0;         // key
    bool down = false;
};

// Everything both threads touch; it outlives the listener when the listener
// is destroyed from its own callback.
struct Shared {
    Kind kind;
    PointerCallback on_move;
    KeyCallback on_press;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<RawEvent> queue;
    bool stopping = false;
    std::atomic<DWORD> hook_thread_id{0};

    void push(const RawEvent& event) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (stopping) return;
            queue.push_back(event);
        }
        wake.notify_one();
    }
};

// The hook procedures get no context argument; each hook thread has one.
thread_local Shared* hook_owner = nullptr;
// Set on a delivery thread, so stop() knows it was called from a callback.
thread_local Shared* delivering = nullptr;

LRESULT CALLBACK pointer_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && message == WM_MOUSEMOVE && hook_owner) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        RawEvent event;
        event.x = m->pt.x;
        event.y = m->pt.y;
        hook_owner->push(event);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK key_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && hook_owner) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        RawEvent event;
        event.vk = k->vkCode;
        event.scan = k->scanCode;
        // F10 and keys held with Alt come as WM_SYSKEYDOWN.
        event.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        hook_owner->push(event);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void run_hook_thread(const std::shared_ptr<Shared>& shared, std::promise<std::string> installed) {
    hook_owner = shared.get();
    MSG msg;
    // Makes the thread's message queue, so stop() can post to it at once.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    shared->hook_thread_id = GetCurrentThreadId();
    const bool pointer = shared->kind == Kind::pointer;
    HHOOK hook = SetWindowsHookExW(pointer ? WH_MOUSE_LL : WH_KEYBOARD_LL, pointer ? pointer_hook : key_hook,
                                   GetModuleHandleW(nullptr), 0);
    if (!hook) {
        installed.set_value(std::string("cannot install the ") + (pointer ? "mouse" : "keyboard") +
                            " hook: " + win32::last_error_text());
        return;
    }
    installed.set_value(std::string());
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    UnhookWindowsHookEx(hook);
}

const char* key_name(DWORD vk) {
    switch (vk) {
        case VK_RETURN: return "return";
        case VK_ESCAPE: return "escape";
        case VK_TAB: return "tab";
        case VK_BACK: return "backspace";
        case VK_DELETE: return "delete";
        case VK_INSERT: return "insert";
        case VK_HOME: return "home";
        case VK_END: return "end";
        case VK_PRIOR: return "prior";
        case VK_NEXT: return "next";
        case VK_LEFT: return "left";
        case VK_UP: return "up";
        case VK_RIGHT: return "right";
        case VK_DOWN: return "down";
        case VK_SHIFT:
        case VK_LSHIFT: return "shift_l";
        case VK_RSHIFT: return "shift_r";
        case VK_CONTROL:
        case VK_LCONTROL: return "control_l";
        case VK_RCONTROL: return "control_r";
        case VK_MENU:
        case VK_LMENU: return "alt_l";
        case VK_RMENU: return "alt_r";
        case VK_LWIN: return "super_l";
        case VK_RWIN: return "super_r";
        case VK_CAPITAL: return "caps_lock";
        case VK_NUMLOCK: return "num_lock";
        case VK_SCROLL: return "scroll_lock";
        case VK_SNAPSHOT: return "print";
        case VK_PAUSE: return "pause";
        case VK_APPS: return "menu";
        default: return nullptr;
    }
}

// As the X11 backend names keys: function keys "f1".."f24", a key with a
// printable character gives it as text (Shift counts, Caps Lock and Ctrl do
// not), a few others their X keysym name in lower case.
KeyEvent describe_key(DWORD vk, DWORD scan, bool shift) {
    KeyEvent key;
    if (vk >= VK_F1 && vk <= VK_F24) {
        // Appended: GCC 12 takes "f" + a temporary for an overlapping copy.
        std::string name = "f";
        name += std::to_string(vk - VK_F1 + 1);
        key.name = std::move(name);
        return key;
    }
    BYTE state[256] = {};
    if (shift) state[VK_SHIFT] = 0x80;
    // The layout of the window that receives the key, not our own thread's.
    const HKL layout = GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
    wchar_t text[8] = {};
    // Flag 4 leaves the keyboard's dead-key state alone (Windows 10 1607 on).
    const int n = ToUnicodeEx(vk, scan, state, text, 8, 4, layout);
    if (n > 0 && text[0] >= 0x20 && text[0] != 0x7f) {
        key.text = win32::narrow(std::wstring_view(text, static_cast<size_t>(n)));
        return key;
    }
    if (const char* name = key_name(vk)) key.name = name;
    return key;
}

void deliver(Shared& shared, const RawEvent& event, bool& shift) {
    try {
        if (shared.kind == Kind::pointer) {
            shared.on_move(event.x, event.y);
            return;
        }
        if (event.vk == VK_SHIFT || event.vk == VK_LSHIFT || event.vk == VK_RSHIFT) shift = event.down;
        if (event.down) shared.on_press(describe_key(event.vk, event.scan, shift));
    } catch (const std::exception& e) {
        // A failing callback must not end the listener and every later hotkey.
        console::line(std::string(shared.kind == Kind::pointer ? "[ERROR] Mouse listener: "
                                                               : "[ERROR] Key listener: ") +
                      e.what());
    } catch (...) {
        console::line(shared.kind == Kind::pointer ? "[ERROR] Mouse listener: unknown failure"
                                                   : "[ERROR] Key listener: unknown failure");
    }
}

void run_delivery_thread(const std::shared_ptr<Shared>& shared) {
    delivering = shared.get();
    bool shift = false;
    while (true) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->stopping) return;
        const RawEvent event = shared->queue.front();
        shared->queue.pop_front();
        lock.unlock();
        deliver(*shared, event, shift);
    }
}

class HookListener : public Listener {
public:
    explicit HookListener(PointerCallback on_move) : shared_(std::make_shared<Shared>()) {
        shared_->kind = Kind::pointer;
        shared_->on_move = std::move(on_move);
    }
    explicit HookListener(KeyCallback on_press) : shared_(std::make_shared<Shared>()) {
        shared_->kind = Kind::key;
        shared_->on_press = std::move(on_press);
    }
    ~HookListener() override {
        stop();
        std::lock_guard<std::mutex> guard(join_mutex_);
        // Only when destroyed from its own callback: the threads hold the
        // shared part alone and leave on their own.
        if (hook_thread_.joinable()) hook_thread_.detach();
        if (delivery_thread_.joinable()) delivery_thread_.detach();
    }

    void start() override {
        std::lock_guard<std::mutex> guard(join_mutex_);
        {
            std::lock_guard<std::mutex> state(shared_->mutex);
            if (hook_thread_.joinable() || shared_->stopping) return;
        }
        std::promise<std::string> installed;
        std::future<std::string> result = installed.get_future();
        hook_thread_ = std::thread(run_hook_thread, shared_, std::move(installed));
        const std::string error = result.get();
        if (!error.empty()) {
            hook_thread_.join();
            throw std::runtime_error(error);
        }
        delivery_thread_ = std::thread(run_delivery_thread, shared_);
    }

    void stop() override {
        {
            std::lock_guard<std::mutex> guard(shared_->mutex);
            shared_->stopping = true;
            shared_->queue.clear();
        }
        shared_->wake.notify_all();
        // From our own callback (F10 stops the key listener): both threads
        // leave once it returns, and waiting here would wait for ourselves.
        if (delivering == shared_.get()) {
            PostThreadMessageW(shared_->hook_thread_id, WM_QUIT, 0, 0);
            return;
        }
        // Under the lock: a start() in progress has its thread id set by now.
        std::lock_guard<std::mutex> guard(join_mutex_);
        if (const DWORD id = shared_->hook_thread_id) PostThreadMessageW(id, WM_QUIT, 0, 0);
        if (hook_thread_.joinable()) hook_thread_.join();
        if (delivery_thread_.joinable()) delivery_thread_.join();
    }

private:
    std::shared_ptr<Shared> shared_;
    std::mutex join_mutex_;
    std::thread hook_thread_;
    std::thread delivery_thread_;
};

}  // namespace

std::unique_ptr<Listener> make_pointer_listener(PointerCallback on_move) {
    return std::make_unique<HookListener>(std::move(on_move));
}

std::unique_ptr<Listener> make_key_listener(KeyCallback on_press) {
    return std::make_unique<HookListener>(std::move(on_press));
}

}  // namespace platform
