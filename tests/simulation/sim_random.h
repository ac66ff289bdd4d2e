#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace corvel::sim {

// The simulation's own generator (SplitMix64): the same seed gives the same draws on every machine and with every
// standard library, which the distributions of <random> do not promise.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}

    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 when n is 0).
    uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
    int pick(int n) { return static_cast<int>(below(static_cast<uint64_t>(n < 0 ? 0 : n))); }
    // True with probability percent / 100.
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    // An index drawn by weight.
    size_t weighted(const std::vector<int>& weights) {
        int total = 0;
        for (int w : weights) {
            total += w;
        }
        int draw = pick(total);
        for (size_t i = 0; i < weights.size(); ++i) {
            if (draw < weights[i]) {
                return i;
            }
            draw -= weights[i];
        }
        return weights.empty() ? 0 : weights.size() - 1;
    }
    template <typename T>
    const T& of(const std::vector<T>& items) {
        return items[below(items.size())];
    }
    // A seed of its own for a part drawn from this one, so that what one part draws never shifts another's.
    uint64_t split() { return next(); }

private:
    uint64_t m_state;
};

// The seed of a named part of an operation: the same operation always gives the same part the same draws.
inline uint64_t partSeed(uint64_t seed, uint64_t part) {
    return Random(seed ^ (part * 0xD1B54A32D192ED03ull)).next();
}

}  // namespace corvel::sim
