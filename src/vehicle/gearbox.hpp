#pragma once

#include <vector>

namespace hr {

// The engine's full-throttle torque curve: torque at rising engine speeds, linear in between.
struct EngineSettings {
    std::vector<float> curve_rpm;  ///< engine speeds, rising, rpm
    std::vector<float> curve_nm;   ///< full-throttle torque there, N*m
    float idle_rpm = 0.0f;         ///< the engine never turns slower, rpm
    float launch_rpm = 0.0f;       ///< the clutch slips in first and reverse up to this speed, rpm
};

// An automatic gearbox that shifts on engine speed. A downshift takes half the time of an
// upshift: no clutch to wait for, the engine only has to rev up to the lower gear.
struct GearboxSettings {
    std::vector<float> ratios;  ///< forward gears, first to top
    float reverse_ratio = 0.0f;
    float final_drive = 0.0f;    ///< axle ratio, times every gear's
    float efficiency = 0.0f;     ///< share of the engine's torque that reaches the wheels
    float upshift_rpm = 0.0f;    ///< shifts up above this engine speed, rpm
    float downshift_rpm = 0.0f;  ///< and down below this one, rpm
    float shift_time_s = 0.0f;   ///< no drive while a gear changes, s
};

// Full-throttle torque at `rpm`, N*m: the first point's below the curve, none past its end (the
// governor).
float engine_torque_nm(const EngineSettings& engine, float rpm);

// The ratio from the engine to the wheels in `gear` (1.. forward, -1 reverse), final drive
// included.
float overall_ratio(const GearboxSettings& box, int gear);

struct GearChoice {
    int gear;            ///< 1.. forward, -1 reverse
    float shift_left_s;  ///< time until the gear is in and drives again, s; 0 when it is
};

// The gear to be in after a step of `dt_s`, with the driven wheels turning at `wheel_rpm`
// (either way): one up above the upshift speed, one down below the downshift speed, never past
// top or below first, and nothing while a shift is still going on. Reverse is chosen by the
// pedals, not here: it stays.
GearChoice choose_gear(const GearboxSettings& box, int gear, float shift_left_s, float wheel_rpm,
                       float dt_s);

}  // namespace hr
