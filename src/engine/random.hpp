#pragma once

#include <cstdint>
#include <random>

namespace hr {

// Random whole numbers. Seeded (--seed) so that headless runs repeat exactly; the draw does not
// depend on the standard library's distributions, which differ between implementations.
class Random {
  public:
    explicit Random(std::uint64_t seed = 0x4861756cULL) : engine_(seed) {}

    // A whole number from `min` up to `max_exclusive`, the upper bound excluded; `min` when the
    // range is empty.
    int range(int min, int max_exclusive) {
        if (max_exclusive <= min) return min;
        const std::uint64_t span =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(max_exclusive) - min);
        // Rejection sampling: no modulo bias.
        const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span) - 1;
        std::uint64_t x;
        do {
            x = engine_();
        } while (x > limit);
        return static_cast<int>(static_cast<std::int64_t>(min) +
                                static_cast<std::int64_t>(x % span));
    }

  private:
    std::mt19937_64 engine_;
};

}  // namespace hr
