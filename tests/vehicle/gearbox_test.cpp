// The automatic gearbox and the engine's torque curve, as pure functions: a table of the shifts
// that matter, and the curve against hand-worked values.
#include <gtest/gtest.h>

#include "vehicle/gearbox.hpp"

namespace hr::test {
namespace {

// Three gears, so top and first are both within reach of one step.
GearboxSettings three_gears() {
    // Round numbers keep the cases easy to work out: with the final drive the overall ratios are
    // 10, 5 and 2.5.
    GearboxSettings g;
    g.ratios = {4.0f, 2.0f, 1.0f};
    g.reverse_ratio = 4.0f;
    g.final_drive = 2.5f;
    g.efficiency = 0.9f;
    g.upshift_rpm = 1800.0f;
    g.downshift_rpm = 1000.0f;
    g.shift_time_s = 0.4f;
    return g;
}

struct ShiftCase {
    const char* what;
    int gear;
    float shift_left_s;
    float engine_rpm;  ///< in `gear`, from which the wheels' speed follows
    int want_gear;
    float want_shift_left_s;
};

// GoogleTest finds this overload by argument type and uses it to print a parameter by its
// description.
void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.what;
}

constexpr float kDt = 0.01f;

class Shifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, ChooseTheGearAndTheShiftTime) {
    const ShiftCase& c = GetParam();
    const GearboxSettings g = three_gears();
    // The cases are written in engine speed, but choose_gear() takes wheel speed: 1810 rpm in
    // first is 1810 / 10 = 181 rpm at the wheels.
    const float wheel_rpm = c.engine_rpm / overall_ratio(g, c.gear);
    // A single step of 0.01 s, so a case tests one decision and not where repeated shifting would
    // settle.
    const GearChoice got = choose_gear(g, c.gear, c.shift_left_s, wheel_rpm, kDt);
    EXPECT_EQ(got.gear, c.want_gear) << c.what;
    EXPECT_NEAR(got.shift_left_s, c.want_shift_left_s, 1e-5f) << c.what;
}

// An upshift starts the full 0.4 s and a downshift 0.2 s. While time is left it only counts down,
// 0.2 to 0.19, whatever the engine speed; with 0.005 s left the shift ends within the step, and a
// new one may start at once.
INSTANTIATE_TEST_SUITE_P(
    Gearbox, Shifts,
    ::testing::Values(
        ShiftCase{"up just past the shift point", 1, 0.0f, 1810.0f, 2, 0.4f},
        ShiftCase{"not up just below it", 1, 0.0f, 1790.0f, 1, 0.0f},
        ShiftCase{"up from the middle gear", 2, 0.0f, 2000.0f, 3, 0.4f},
        ShiftCase{"never past top, however fast", 3, 0.0f, 2600.0f, 3, 0.0f},
        ShiftCase{"down below the downshift point, in half the time", 3, 0.0f, 990.0f, 2, 0.2f},
        ShiftCase{"not down just above it", 3, 0.0f, 1010.0f, 3, 0.0f},
        ShiftCase{"never below first, however slow", 1, 0.0f, 0.0f, 1, 0.0f},
        ShiftCase{"no shift while one is going on", 1, 0.2f, 2500.0f, 1, 0.2f - kDt},
        ShiftCase{"no downshift either", 3, 0.3f, 500.0f, 3, 0.3f - kDt},
        ShiftCase{"shifts in the step its last shift ends", 1, 0.5f * kDt, 2500.0f, 2, 0.4f},
        ShiftCase{"reverse stays reverse when fast", -1, 0.0f, 3000.0f, -1, 0.0f},
        ShiftCase{"and when slow", -1, 0.0f, 0.0f, -1, 0.0f},
        ShiftCase{"a gear past top (fewer gears now) is top", 5, 0.0f, 1500.0f, 3, 0.0f}));

TEST(Gearbox, WheelsTurningBackwardsShiftAsForwards) {
    const GearboxSettings g = three_gears();
    // 190 rpm at the wheels, passed in negated. Only its size may count: 1900 rpm at the engine is
    // over the 1800 shift point, so second gear is due.
    const float wheel_rpm = 1900.0f / overall_ratio(g, 1);
    EXPECT_EQ(choose_gear(g, 1, 0.0f, -wheel_rpm, kDt).gear, 2);
}

TEST(Gearbox, OverallRatioIncludesTheFinalDrive) {
    const GearboxSettings g = three_gears();
    EXPECT_FLOAT_EQ(overall_ratio(g, 1), 10.0f);
    EXPECT_FLOAT_EQ(overall_ratio(g, 3), 2.5f);
    // Reverse is gear -1, yet its ratio comes out positive, 4 x 2.5.
    EXPECT_FLOAT_EQ(overall_ratio(g, -1), 10.0f);
}

TEST(EngineTorque, FollowsTheCurveLinearlyAndStopsPastItsEnd) {
    EngineSettings e;
    // The checks between points lie halfway: 800 rpm gives (500 + 1500) / 2 = 1000, and 1500 rpm
    // gives (1500 + 1000) / 2 = 1250. The last point itself still counts, so the torque falls to
    // zero only beyond 2000.
    e.curve_rpm = {600.0f, 1000.0f, 2000.0f};
    e.curve_nm = {500.0f, 1500.0f, 1000.0f};
    EXPECT_FLOAT_EQ(engine_torque_nm(e, 300.0f), 500.0f) << "below the curve: its first point";
    EXPECT_FLOAT_EQ(engine_torque_nm(e, 800.0f), 1000.0f);
    EXPECT_FLOAT_EQ(engine_torque_nm(e, 1000.0f), 1500.0f);
    EXPECT_FLOAT_EQ(engine_torque_nm(e, 1500.0f), 1250.0f);
    EXPECT_FLOAT_EQ(engine_torque_nm(e, 2000.0f), 1000.0f);
    EXPECT_FLOAT_EQ(engine_torque_nm(e, 2001.0f), 0.0f) << "past the governor";
}

}  // namespace
}  // namespace hr::test
