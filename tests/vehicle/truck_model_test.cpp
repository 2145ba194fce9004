// The truck's model at work: its lamps and its trailer's light with the lights, the brake pedal
// and reverse; the dials read the truck's speed and engine; the steering wheel and the road
// wheels turn; the cab view sees out through the windscreen onto the dashboard.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/mesh.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

TEST(LampGlow, EachLampLightsForWhatItSignals) {
    struct Case {
        LampState state;
        bool head, tail, reverse, marker, drl;
    };
    const Case cases[] = {
        {{.engine_running = true}, false, false, false, false, true},
        {{.lights_on = true, .engine_running = true}, true, true, false, true, true},
        {{.braking = true}, false, true, false, false, false},
        {{.reversing = true, .engine_running = true}, false, false, true, false, true},
        {{}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "lights " << c.state.lights_on << " braking " << c.state.braking
                     << " reversing " << c.state.reversing << " engine " << c.state.engine_running);
        const LampGlow g = lamp_glow(c.state);
        EXPECT_EQ(glm::length(g.head) > 0.0f, c.head);
        EXPECT_EQ(glm::length(g.tail) > 0.0f, c.tail);
        EXPECT_EQ(glm::length(g.reverse) > 0.0f, c.reverse);
        EXPECT_EQ(glm::length(g.marker) > 0.0f, c.marker);
        EXPECT_EQ(glm::length(g.drl) > 0.0f, c.drl);
    }
    // A brake lamp outshines the tail lamp it shares a lens with, lights on or not.
    const float tail = lamp_glow({.lights_on = true}).tail.r;
    EXPECT_GT(lamp_glow({.lights_on = true, .braking = true}).tail.r, 2.0f * tail);
    EXPECT_EQ(lamp_glow({.braking = true}).tail,
              lamp_glow({.lights_on = true, .braking = true}).tail);
}

// A trailer with its model, behind the truck at `z`.
std::string modelled_trailer(const std::string& name, int kind, const std::string& leader, float z,
                             bool hidden) {
    return R"({"name": ")" + name + R"(", "prefab": "trailer", "hidden": )" +
           (hidden ? "true" : "false") + R"(, "position": [0, 0.1, )" + std::to_string(z) +
           R"(], "set": {"Trailer.kind": )" + std::to_string(kind) +
           (leader.empty() ? "" : R"(, "Trailer.leader": ")" + leader + "\"") + "}}";
}

// A truck with a container trailer hitched, and a box trailer waiting alone further back.
struct Rig : ::testing::Test {
    DriveWorld w{flat_ground() + ", " +
                 R"({"name": "Truck", "prefab": "truck", "position": [0, 0.05, 0]}, )" +
                 modelled_trailer("First", 0, "Truck", -11.0f, true) + ", " +
                 modelled_trailer("Waiting", 3, "", -45.0f, false) + R"(, {"name": "Cab",
                   "hidden": true, "components": [{"type": "Camera"},
                   {"type": "CabCamera", "fields": {"target": "Truck"}}]})"};
    Truck* truck = nullptr;

    void SetUp() override {
        w.frames(1);
        w.object("First").show();
        w.frames(1);
        truck = &w.component<Truck>("Truck");
        ASSERT_TRUE(w.component<Trailer>("First").hitched());
    }
    glm::vec3 glow(const std::string& material) {
        const Material* m = w.scene().find_material(material);
        if (!m) throw std::runtime_error("no material " + material);
        return m->emission;
    }
    // Degrees an object is turned about its parent's axis `axis` (0 x, 1 y), for a turn about
    // that axis alone; a whole turn more or less is the same.
    float turned_deg(const std::string& name, int axis) {
        const glm::quat q = w.object(name).local_rotation();
        return glm::degrees(2.0f * std::atan2(axis == 0 ? q.x : q.y, q.w));
    }
};

TEST_F(Rig, BrakeLampsLightWithThePedalOnTheTruckAndItsTrailerOnly) {
    w.seconds(1.0);  // at rest, held by the parking hold: no brake lamp
    EXPECT_EQ(glow("truck.Truck.tail_lamps"), glm::vec3(0.0f));
    EXPECT_EQ(glow("trailer.First.tail_lamps"), glm::vec3(0.0f));
    EXPECT_GT(glow("truck.Truck.drl").b, 0.0f) << "running lamps while the engine runs";

    w.input.keys = {.throttle = 1.0f};
    w.seconds(2.0);
    EXPECT_EQ(glow("truck.Truck.tail_lamps"), glm::vec3(0.0f)) << "driving, no pedal on the brake";
    w.input.keys = {.brake = 0.6f};
    w.frames(2);
    EXPECT_GT(glow("truck.Truck.tail_lamps").r, 0.5f);
    EXPECT_EQ(glow("trailer.First.tail_lamps"), glow("truck.Truck.tail_lamps"));
    EXPECT_EQ(glow("trailer.Waiting.tail_lamps"), glm::vec3(0.0f)) << "not hitched: dark";

    w.input.keys = {};
    w.frames(2);
    EXPECT_EQ(glow("truck.Truck.tail_lamps"), glm::vec3(0.0f));
    truck->toggle_lights();
    w.frames(1);
    EXPECT_GT(glow("truck.Truck.head_lamps").r, 0.5f);
    EXPECT_GT(glow("trailer.First.marker_lamps").r, 0.5f);
    const float tail = glow("trailer.First.tail_lamps").r;
    EXPECT_GT(tail, 0.0f);
    w.input.keys = {.brake = 1.0f};
    w.frames(2);
    EXPECT_GT(glow("trailer.First.tail_lamps").r, tail) << "braking outshines the tail lamp";
}

TEST_F(Rig, ReverseLampsLightOnceTheBrakeHeldAtAStandstillEngagesReverse) {
    w.seconds(1.0);
    EXPECT_EQ(glow("truck.Truck.reverse_lamps"), glm::vec3(0.0f));
    w.input.keys = {.brake = 1.0f};
    w.seconds(1.5);
    ASSERT_LT(truck->gear(), 0);
    EXPECT_GT(glow("truck.Truck.reverse_lamps").r, 0.5f);
    EXPECT_EQ(glow("trailer.First.reverse_lamps"), glow("truck.Truck.reverse_lamps"));
}

TEST_F(Rig, DialsReadTheSpeedAndTheEngineAndPointAlongTheirScales) {
    const DashboardSettings& d = truck->tuning().dashboard;
    // Where a needle points on its dial's face as the driver sees it: x to the right, y up. The
    // needle's hand lies along its pivot's +Z.
    const auto pointing = [&](const std::string& dial) {
        const glm::quat face = w.object("Truck." + dial).world_rotation();
        const glm::vec3 tip =
            w.object("Truck." + dial + ".needle").world_rotation() * glm::vec3(0, 0, 1);
        return glm::vec2(glm::dot(tip, face * glm::vec3(-1, 0, 0)),
                         glm::dot(tip, face * glm::vec3(0, 0, 1)));
    };
    w.seconds(1.0);
    // At rest: the speedometer at its zero mark, down on the left; the rev counter at idle.
    const glm::vec2 zero = pointing("speedometer");
    EXPECT_LT(zero.x, 0.0f);
    EXPECT_LT(zero.y, 0.0f);
    EXPECT_NEAR(std::atan2(zero.x, zero.y), glm::radians(-120.0f), 0.01f);
    const float idle = needle_deg(truck->tuning().engine.idle_rpm, d.rev_counter_max_rpm);
    const glm::vec2 rev = pointing("rev_counter");
    EXPECT_NEAR(glm::degrees(std::atan2(rev.x, rev.y)), idle - 120.0f, 0.5f);

    w.input.keys = {.throttle = 1.0f};
    w.seconds(4.0);
    const float kmh = truck->speed_kmh();
    ASSERT_GT(kmh, 20.0f);
    const glm::vec2 now = pointing("speedometer");
    EXPECT_NEAR(glm::degrees(std::atan2(now.x, now.y)),
                needle_deg(kmh, d.speedometer_max_kmh) - 120.0f, 1.0f);
    const glm::vec2 revs = pointing("rev_counter");
    EXPECT_NEAR(glm::degrees(std::atan2(revs.x, revs.y)),
                needle_deg(truck->engine_rpm(), d.rev_counter_max_rpm) - 120.0f, 1.0f);
    // Dials held at their ends.
    EXPECT_EQ(needle_deg(1e6f, 120.0f), kGaugeSweepDeg);
    EXPECT_EQ(needle_deg(-20.0f, 120.0f), 0.0f);
}

TEST_F(Rig, SteeringWheelAndFrontWheelsTurnWithTheSteeringAndTheWheelsRoll) {
    const DashboardSettings& d = truck->tuning().dashboard;
    // A rear wheel rolls as the truck pulls away: it turns about its axle, which stays across
    // the truck; both versions of a wheel move alike.
    const float spin0 = turned_deg("Truck.wheel2", 0);
    w.input.keys = {.throttle = 1.0f};
    w.seconds(1.0);
    const glm::quat rear = w.object("Truck.wheel2").local_rotation();
    EXPECT_NEAR((rear * glm::vec3(1, 0, 0)).x, 1.0f, 1e-4f);
    EXPECT_GT(std::abs(std::remainder(turned_deg("Truck.wheel2", 0) - spin0, 360.0f)), 20.0f);
    EXPECT_EQ(rear, w.object("Truck.wheel2.mid").local_rotation());

    w.input.keys = {.throttle = 0.3f, .steering = -1.0f};  // to the left
    w.frames(6);
    btRaycastVehicle& v = truck->rig()->vehicle();
    const float road = v.getWheelInfo(0).m_steering;
    ASSERT_GT(road, 0.05f) << "the front wheels turned left";
    const float wheel_deg = glm::degrees(road) * d.steering_ratio;
    EXPECT_NEAR(std::remainder(turned_deg("Truck.steering_wheel", 1) - wheel_deg, 360.0f), 0.0f,
                0.5f);
    // Anticlockwise as the driver sees it: the top of the wheel went to the left (+x).
    const glm::vec3 top = glm::inverse(w.object("Truck").world_rotation()) *
                          w.object("Truck.steering_wheel").world_rotation() * glm::vec3(0, 0, 1);
    EXPECT_GT(top.x, 0.2f);
    EXPECT_NEAR(top.x, std::sin(glm::radians(wheel_deg)), 0.01f);
    // The front wheel models steer with the rig's wheels: their axles turned as far.
    const glm::vec3 axle = w.object("Truck.wheel0").local_rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(std::atan2(-axle.z, axle.x), road, 1e-3f);
    const glm::vec3 rear_axle = w.object("Truck.wheel2").local_rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(rear_axle.x, 1.0f, 1e-4f) << "the driven wheels do not steer";

    w.input.keys = {.throttle = 0.3f};
    w.seconds(2.0);
    EXPECT_NEAR(std::remainder(turned_deg("Truck.steering_wheel", 1), 360.0f), 0.0f, 0.5f)
        << "back to the middle";
}

TEST_F(Rig, TheCabViewLooksThroughTheWindscreenOntoTheDashboard) {
    const auto shown = [&](const char* name) { return w.object(name).shown(); };
    EXPECT_TRUE(shown("Truck.glass"));
    EXPECT_FALSE(shown("Truck.cockpit"));
    EXPECT_FALSE(shown("Truck.inside"));
    w.object("Cab").show();
    w.frames(1);
    EXPECT_FALSE(shown("Truck.glass"));
    EXPECT_FALSE(shown("Truck.mid.glass"));
    EXPECT_TRUE(shown("Truck.cockpit"));
    EXPECT_TRUE(shown("Truck.inside"));
    EXPECT_TRUE(shown("Truck.speedometer.face"));
    for (const char* inside :
         {"Truck.speedometer.face", "Truck.steering_wheel.rim", "Truck.inside"})
        EXPECT_FALSE(w.component<MeshRenderer>(inside).casts_shadow) << inside;
    w.object("Cab").hide();
    w.frames(1);
    EXPECT_TRUE(shown("Truck.glass"));
    EXPECT_FALSE(shown("Truck.cockpit"));
}

}  // namespace
}  // namespace hr::test
