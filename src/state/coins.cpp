/*
 * Adds to a coin balance, saturating at the 32-bit limits.
 */
#include "state/coins.hpp"

#include <algorithm>
#include <limits>

namespace hr {

std::int32_t add_coins(std::int32_t balance, std::int32_t amount) {
    using Limits = std::numeric_limits<std::int32_t>;
    // Two 32-bit values cannot overflow a 64-bit sum.
    const std::int64_t sum = std::int64_t{balance} + std::int64_t{amount};
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, Limits::min(), Limits::max()));
}

}  // namespace hr
