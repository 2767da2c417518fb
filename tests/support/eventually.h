#pragma once
// Waiting for what another thread or process brings about: the condition is
// asked until it holds; the limit only keeps a broken test from hanging.

#include <chrono>
#include <thread>

template <class Condition>
bool eventually(Condition condition, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
