#pragma once
// The screens' random numbers: the same for the same seed on every platform,
// so a test, the practice window and the benchmark draw the same screen.

#include <cstdint>

#include <QString>

namespace gamescreen {

// splitmix64: small, fast and the same on every platform.
inline std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(mix(seed)) {}
    std::uint64_t next() { return state_ = mix(state_); }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t state_;
};

inline std::uint64_t hash_text(const QString& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (const QChar c : text) h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

}  // namespace gamescreen
