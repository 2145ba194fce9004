#pragma once

#include <cstdint>

namespace hr {

// The coin balance after adding `amount` (negative: a purchase). The store keeps 32-bit
// integers, so a sum beyond their range stops at the largest (or smallest) value instead of
// wrapping round to a negative balance. Every change of "TotalCoins" goes through here.
std::int32_t add_coins(std::int32_t balance, std::int32_t amount);

}  // namespace hr
