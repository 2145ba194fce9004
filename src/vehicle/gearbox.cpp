/*
 * Computes engine torque, gear ratios and automatic shifts without keeping state: the caller holds
 * the gear and the remaining shift time and passes them back to choose_gear each step.
 */
#include "vehicle/gearbox.hpp"

#include <algorithm>
#include <cmath>

namespace hr {

float engine_torque_nm(const EngineSettings& engine, float rpm) {
    const auto& xs = engine.curve_rpm;
    const auto& ys = engine.curve_nm;
    if (xs.empty() || ys.size() != xs.size()) return 0.0f;
    if (rpm <= xs.front()) return ys.front();
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (rpm <= xs[i]) {
            // Earlier points have already been ruled out, so rpm lies above xs[i - 1] and the
            // divisor is positive.
            const float t = (rpm - xs[i - 1]) / (xs[i] - xs[i - 1]);
            return ys[i - 1] + (ys[i] - ys[i - 1]) * t;
        }
    }
    return 0.0f;
}

float overall_ratio(const GearboxSettings& box, int gear) {
    if (gear < 0) return box.reverse_ratio * box.final_drive;
    if (box.ratios.empty()) return 0.0f;
    const int top = static_cast<int>(box.ratios.size());
    // Gear 0 counts as first, and a gear beyond the top uses the top ratio.
    return box.ratios[static_cast<std::size_t>(std::clamp(gear, 1, top) - 1)] * box.final_drive;
}

GearChoice choose_gear(const GearboxSettings& box, int gear, float shift_left_s, float wheel_rpm,
                       float dt_s) {
    GearChoice c{gear, std::max(shift_left_s - dt_s, 0.0f)};
    if (gear < 0 || box.ratios.empty()) return c;
    const int top = static_cast<int>(box.ratios.size());
    c.gear = std::clamp(gear, 1, top);
    // A shift that ends within this step falls through and may start the next at once, one gear
    // per call.
    if (c.shift_left_s > 0.0f) return c;
    // Wheels at 300 rpm with an overall ratio of 6 mean 1800 rpm at the engine.
    const float rpm = std::abs(wheel_rpm) * overall_ratio(box, c.gear);
    if (rpm > box.upshift_rpm && c.gear < top) {
        ++c.gear;
        c.shift_left_s = box.shift_time_s;
    } else if (rpm < box.downshift_rpm && c.gear > 1) {
        --c.gear;
        c.shift_left_s = box.shift_time_s * 0.5f;
    }
    return c;
}

}  // namespace hr
