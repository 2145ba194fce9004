#pragma once

#include <cmath>
#include <numbers>

namespace hr {

// Shared by the vehicle's files, so unity builds do not see one definition per file.
inline constexpr float kPi = std::numbers::pi_v<float>;

// An angle in degrees as the same direction within [-180, 180]. A remainder, not a loop of
// whole turns: far from zero a float no longer changes by 360, and such a loop never ends.
inline float wrap_deg(float deg) {
    return std::remainder(deg, 360.0f);
}

}  // namespace hr
