// Touch controls as a player's fingers work them: on the widgets' own rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/ui.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/touch_controls.hpp"

namespace hr::test {
namespace {

// A fresh fixture, world included, is built for each test. The world is declared first because the
// reference to the component is looked up in it, and the constructor then runs one frame before a
// test asks for a widget's rectangle.
struct Controls : ::testing::Test {
    DriveWorld w{touch_controls_json()};
    VehicleControls& controls = w.component<VehicleControls>("Controls");
    Controls() { w.frames(1); }
    glm::vec2 centre(const std::string& name) { return layout_rect(w.object(name)).center(); }
    // A finger stays in the list until release() takes it out, so a single press counts as held
    // for as many frames as the test then runs.
    void press(std::int64_t id, glm::vec2 at) { w.input.touches.push_back({id, at, true}); }
    // Changes the touch in place, found by its id; an id that is not down moves nothing.
    void move(std::int64_t id, glm::vec2 to) {
        for (Touch& t : w.input.touches)
            if (t.id == id) t.position = to;
    }
    // Lifting a finger removes its touch, so the next frame simply no longer finds it there.
    void release(std::int64_t id) {
        std::erase_if(w.input.touches, [id](const Touch& t) { return t.id == id; });
    }
};

TEST_F(Controls, StoredSettingSelectsTheSchemeAndOnlyItsControlsShow) {
    // Settings 0 to 2 each name a scheme; 5 and -1 stand for values outside that range, above and
    // below, and both must give Tilt.
    struct Case {
        int setting;
        ControlScheme scheme;
        const char* shown;
    } cases[] = {{0, ControlScheme::SteeringWheel, "Controls/WheelSet"},
                 {1, ControlScheme::Buttons, "Controls/ButtonsSet"},
                 {2, ControlScheme::Tilt, "Controls/TiltSet"},
                 {5, ControlScheme::Tilt, "Controls/TiltSet"},
                 {-1, ControlScheme::Tilt, "Controls/TiltSet"}};
    // No frame runs inside the loop, so set_scheme() has to show and hide the sets by itself. The
    // last two rows choose Tilt while it is already current, which must leave the same set
    // showing.
    for (const Case& c : cases) {
        controls.set_scheme(control_scheme_from_setting(c.setting));
        EXPECT_EQ(controls.current_scheme(), c.scheme) << c.setting;
        for (const char* set : {"Controls/WheelSet", "Controls/ButtonsSet", "Controls/TiltSet",
                                "Controls/JoystickSet"}) {
            // Comparing through std::string compares the text and not the pointers. JoystickSet is
            // in the list but in no row's shown column, so it must stay hidden for each setting.
            EXPECT_EQ(w.object(set).shown(), std::string(set) == c.shown)
                << c.setting << " " << set;
        }
        EXPECT_TRUE(w.object("Controls/Gas").shown() && w.object("Controls/Brake").shown())
            << "pedals in every scheme";
    }
}

TEST_F(Controls, SteeringWheelTurnsWithTheDragAndSpringsBack) {
    auto& wheel = w.component<SteeringWheel>("Controls/Wheel");
    const glm::vec2 c = centre("Controls/Wheel");
    press(1, c + glm::vec2(150, 0));  // on the rim, at three o'clock
    // The wheel needs a frame with the finger at its starting point: the turn is measured from
    // there, so moving before this frame would lose the quarter turn.
    w.frames(1);
    move(1, c + glm::vec2(0, 150));  // dragged round to six o'clock: a quarter turn clockwise
    w.frames(1);
    EXPECT_NEAR(wheel.turn_deg(), 90.0f, 0.5f);
    EXPECT_NEAR(w.object("Controls/Wheel").widget()->rotation_deg, 90.0f, 0.5f)
        << "the image turns";
    // The input is the share of the full turn: with a full turn of 270 degrees, 90 / 270 gives
    // 0.333, just over the 0.3 asked of the sampled steering below.
    EXPECT_NEAR(wheel.input_value(), 90.0f / wheel.max_turn_deg, 1e-3f);
    EXPECT_GT(controls.sample().steering, 0.3f) << "clockwise steers right";
    release(1);
    // Six frames, short enough to catch the wheel on its way back.
    w.seconds(0.1);
    EXPECT_LT(wheel.turn_deg(), 90.0f);
    EXPECT_GT(wheel.turn_deg(), 0.0f) << "springs back, not snaps";
    w.seconds(0.5);
    // Exact equality on purpose: the return has to end on zero itself, not creep ever closer to
    // it, or a released wheel would go on steering slightly.
    EXPECT_EQ(wheel.turn_deg(), 0.0f);

    press(2, glm::vec2(1000, 300));  // a finger elsewhere on the screen does not grab it
    w.frames(1);
    move(2, glm::vec2(1000, 700));
    w.frames(1);
    EXPECT_EQ(wheel.turn_deg(), 0.0f);
}

TEST_F(Controls, PedalsRiseWhileHeldCanBeDroppedToZeroAndKeyboardAlwaysDrives) {
    auto& gas = w.component<PedalButton>("Controls/Gas");
    press(1, centre("Controls/Gas"));
    // The pedal is a ramp, not a switch: after 0.1 s it must be partly down, and after 0.4 s in
    // all it must be at exactly 1.
    w.seconds(0.1);
    EXPECT_GT(gas.input_value(), 0.2f);
    EXPECT_LT(gas.input_value(), 0.6f);
    w.seconds(0.3);
    EXPECT_EQ(gas.input_value(), 1.0f);
    EXPECT_TRUE(w.object("Controls/Gas").widget()->held);
    // The finger is still down here. The drop must show at once, both in the pedal and in the
    // sampled throttle, as no frame runs between the call and the checks.
    gas.set_input_value(0.0f);  // the level run does this at a pick-up point
    EXPECT_EQ(gas.input_value(), 0.0f);
    EXPECT_EQ(controls.sample().throttle, 0.0f);
    release(1);
    w.seconds(0.3);
    EXPECT_EQ(gas.input_value(), 0.0f);

    // With no finger left on a control, sample() passes the keys through unchanged, and without a
    // frame in between.
    w.input.keys = {.throttle = 0.7f, .steering = -0.4f};
    const DriveInput in = controls.sample();
    EXPECT_FLOAT_EQ(in.throttle, 0.7f);
    EXPECT_FLOAT_EQ(in.steering, -0.4f);
}

TEST_F(Controls, KeyboardDrivingShowsOnTheControlsWithoutBecomingTheirInput) {
    auto& wheel = w.component<SteeringWheel>("Controls/Wheel");
    // These are references into the live widgets, so the later checks read the current state and
    // not a copy from the start.
    const Widget& wheel_image = *w.object("Controls/Wheel").widget();
    const Widget& gas = *w.object("Controls/Gas").widget();
    const Widget& brake = *w.object("Controls/Brake").widget();
    w.input.keys = {.throttle = 1.0f, .steering = 1.0f};
    w.frames(1);
    EXPECT_TRUE(gas.looks_pressed);
    EXPECT_FALSE(gas.held) << "no finger holds it";
    EXPECT_FALSE(brake.looks_pressed);
    EXPECT_GT(wheel_image.rotation_deg, 0.0f) << "it starts turning right at once";
    EXPECT_LT(wheel_image.rotation_deg, wheel.max_turn_deg) << "eases, not snaps";
    w.seconds(1.0);
    EXPECT_FLOAT_EQ(wheel_image.rotation_deg, wheel.max_turn_deg) << "full lock shows full turn";
    EXPECT_EQ(wheel.turn_deg(), 0.0f) << "the wheel's own turn is the finger's, still none";
    EXPECT_FALSE(wheel.in_use()) << "so the keys stay the steering's source";
    EXPECT_FLOAT_EQ(controls.sample().steering, 1.0f);

    // The whole struct is replaced, so the throttle and steering keys set above are let go in the
    // same step.
    w.input.keys = {.brake = 1.0f};
    w.seconds(1.0);
    EXPECT_FALSE(gas.looks_pressed);
    EXPECT_TRUE(brake.looks_pressed);
    EXPECT_FLOAT_EQ(wheel_image.rotation_deg, 0.0f) << "springs back with the keys let go";

    // A finger on the wheel: the image shows the finger's turn, whatever the keys say.
    w.input.keys = {.steering = -1.0f};
    const glm::vec2 c = centre("Controls/Wheel");
    press(1, c + glm::vec2(150, 0));
    w.frames(1);
    move(1, c + glm::vec2(0, 150));
    w.frames(1);
    EXPECT_NEAR(wheel_image.rotation_deg, 90.0f, 0.5f);
}

TEST_F(Controls, ButtonsSchemeSteersWithLeftAndRightTogetherWithTheGas) {
    controls.set_scheme(ControlScheme::Buttons);
    // Two touches with different ids are down together, so steering must not take the finger away
    // from the gas. Half a second is longer than the 0.4 s in which the pedal test sees full gas.
    press(1, centre("Controls/LeftBtn"));
    press(2, centre("Controls/Gas"));
    w.seconds(0.5);
    const DriveInput in = controls.sample();
    EXPECT_FLOAT_EQ(in.steering, -1.0f);
    EXPECT_FLOAT_EQ(in.throttle, 1.0f);
    EXPECT_EQ(in.brake, 0.0f);
}

TEST_F(Controls, TiltSteersFromTheSensorOrFromItsDesktopStandIns) {
    controls.set_scheme(ControlScheme::Tilt);
    auto& tilt = w.component<TiltSteer>("Controls/TiltHint");
    const float roll = 17.0f * 3.14159265f / 180.0f;  // device rolled 17 degrees to the right
    // Gravity as the sensor would report it, turned by the roll: at 17 degrees x is about 2.87 and
    // y about -9.38, and the angle between them gives the 17 degrees back.
    w.input.tilt = glm::vec3(9.81f * std::sin(roll), -9.81f * std::cos(roll), 0.0f);
    w.frames(1);
    // The dead zone is taken off before scaling, so steering grows from zero at its edge and does
    // not jump there. One frame is enough for the sensor's value to arrive in full.
    EXPECT_NEAR(tilt.steering(), (17.0f - tilt.dead_zone_deg) / tilt.full_tilt_deg, 1e-3f);
    EXPECT_NEAR(controls.sample().steering, tilt.steering(), 1e-6f);

    w.input.tilt.reset();  // a desktop: the mouse held at the screen's right edge
    press(-1, glm::vec2(1900, 500));
    w.seconds(1.5);
    EXPECT_GT(tilt.steering(), 0.9f);
    release(-1);
    w.input.keys.steering = -1.0f;  // or the keyboard
    w.seconds(1.5);
    EXPECT_LT(tilt.steering(), -0.9f);
}

TEST_F(Controls, JoystickWorksPedalsAndSteeringThoughTheGameNeverSelectsIt) {
    controls.set_scheme(ControlScheme::Joystick);
    auto& stick = w.component<Joystick>("Controls/Stick");
    const glm::vec2 c = centre("Controls/Stick");
    press(1, c);
    w.frames(1);
    // The offset is about 309 long, so on the rim it becomes 75 / 309 = 0.24 sideways and 300 /
    // 309 = 0.97 upward. Clamping keeps the direction, which is why the steering is 0.24 and the
    // throttle over 0.9.
    move(1, c + glm::vec2(75, -300));  // up and a little right, past the rim
    w.frames(1);
    const DriveInput in = controls.sample();
    EXPECT_GT(in.throttle, 0.9f);
    EXPECT_NEAR(in.steering, 0.24f, 0.02f);
    EXPECT_NEAR(stick.input_value(), 1.0f, 1e-4f) << "clamped to the rim";
    stick.set_input_value(0.0f);
    EXPECT_EQ(controls.sample().throttle, 0.0f);
}

// The frame's one driving input: the autopilot or console alone while set, else the touch
// controls for the pedals and the steering they use, else the keyboard and gamepad.
TEST(DriveSources, TheFramesDriveComesFromTheFirstSourceInUseForPedalsAndSteering) {
    // The unnamed braces below fill DriveInput in the order throttle, brake, steering. An empty
    // `scripted` means that neither autopilot nor console is driving.
    struct Case {
        const char* what;
        std::optional<DriveInput> scripted;
        bool gas_finger, wheel_turned, controls_hidden;
        DriveInput keys, expected;
    } cases[] = {
        {"keys alone; a negative throttle brakes",
         {},
         false,
         false,
         false,
         {-0.5f, 0.0f, 0.3f},
         {0.0f, 0.5f, 0.3f}},
        {"the gas pedal drives the pedals, the keys still steer",
         {},
         true,
         false,
         false,
         {0.0f, 0.8f, -0.6f},
         {1.0f, 0.0f, -0.6f}},
        {"the wheel steers, the keys still work the pedals",
         {},
         false,
         true,
         false,
         {0.7f, 0.0f, -1.0f},
         {0.7f, 0.0f, 90.0f / 270.0f}},  // a quarter of its 270 degrees
        {"the console drives alone",
         DriveInput{0.2f, 0.0f, -0.1f},
         true,
         true,
         false,
         {1.0f, 1.0f, 1.0f},
         {0.2f, 0.0f, -0.1f}},
        {"hidden controls give nothing",
         {},
         true,
         true,
         true,
         {0.4f, 0.0f, 0.0f},
         {0.4f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // A new world for each row, so no finger, pedal level or wheel turn carries over from the
        // row before.
        DriveWorld w{touch_controls_json()};
        w.frames(1);
        if (c.gas_finger)
            w.input.touches.push_back({1, layout_rect(w.object("Controls/Gas")).center(), true});
        if (c.wheel_turned) {
            const glm::vec2 hub = layout_rect(w.object("Controls/Wheel")).center();
            w.input.touches.push_back({2, hub + glm::vec2(150, 0), true});
            w.frames(1);
            // back() is the wheel's touch even when the gas finger is down too, since it was added
            // last.
            w.input.touches.back().position = hub + glm::vec2(0, 150);  // a quarter turn right
        }
        w.seconds(0.5);  // the pedal is all the way down
        // Hidden only after the pedal is down and the wheel turned, so the row proves that
        // controls already in use stop counting.
        if (c.controls_hidden) w.object("Controls").hide();
        w.input.scripted = c.scripted;
        w.input.keys = c.keys;
        // The frame works out the driving input from what was set above; drive() is read after
        // frames() has also closed the input's frame.
        w.frames(1);
        const DriveInput& d = w.input.drive();
        EXPECT_FLOAT_EQ(d.throttle, c.expected.throttle) << c.what;
        EXPECT_FLOAT_EQ(d.brake, c.expected.brake) << c.what;
        EXPECT_NEAR(d.steering, c.expected.steering, 1e-3f) << c.what;
    }
}

}  // namespace
}  // namespace hr::test
