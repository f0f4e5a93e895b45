#pragma once

#include <cstdint>
#include <random>

namespace velmo::util {

// The program's one random generator; seeded from the clock at Initialization, or by a test.
class Random {
public:
    explicit Random(uint64_t seed = 1) : engine(seed) {}
    void seed(uint64_t s) { engine.seed(s); }
    // A uniform integer in [0, n); n <= 0 gives 0.
    int below(int n) {
        if (n <= 0) {
            return 0;
        }
        return std::uniform_int_distribution<int>(0, n - 1)(engine);
    }

private:
    std::mt19937_64 engine;
};

}  // namespace velmo::util
