#pragma once

#include <numbers>

namespace hr {

// Shared by the vehicle's files, so unity builds do not see one definition per file.
inline constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace hr
