// The chase, cab and orbit cameras around a truck on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "vehicle/cameras.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/truck.hpp"
#include "vehicle/units.hpp"

namespace hr::test {
namespace {

const std::string kCameras = R"(,
    {"name": "Chase", "components": [{"type": "Camera"},
        {"type": "ChaseCamera", "fields": {"target": "Truck"}}]},
    {"name": "Cab", "components": [{"type": "Camera"},
        {"type": "CabCamera", "fields": {"target": "Truck"}}]},
    {"name": "Orbit", "hidden": true, "components": [{"type": "Camera"},
        {"type": "OrbitCamera", "fields": {"target": "Truck", "radius": 14, "height": 5}}]})";

struct Cameras : ::testing::Test {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + kCameras};
    ChaseCamera& chase = w.component<ChaseCamera>("Chase");
    Cameras() { w.frames(2); }
    float distance_to_look_point(const std::string& cam) {
        const glm::vec3 look = w.object("Truck").world_position() + glm::vec3(0, chase.height, 0);
        return glm::length(w.object(cam).world_position() - look);
    }
};

TEST_F(Cameras, ChaseDistanceFollowsTheSwingOnlyWhileTheAdjustmentIsOn) {
    struct Case {
        bool on;
        float distance, largest, swing_deg, expected;
    } cases[] = {
        {false, 16, 16, 0, 16},        {false, 16, 16, 90, 16},  // off: the distance as set
        {true, 27, 27, 0, 27},         {true, 27, 27, 180, 27},  // behind or in front: all of it
        {true, 27, 27, 90, 27 * 0.6f},                           // from the side: closer
        {true, 16, 9, 0, 9},           {true, 16, 9, 45, 9 * (1 - 0.4f * 0.70710678f)},  // capped
    };
    for (const Case& c : cases) {
        chase.set_values(18.0f, c.distance, 3.0f);
        chase.set_distance_adjustment(c.on, c.largest);
        chase.set_swing_deg(c.swing_deg);
        EXPECT_NEAR(chase.wanted_distance(), c.expected, 1e-3f)
            << c.on << " " << c.distance << " " << c.largest << " " << c.swing_deg;
        if (c.on) {
            EXPECT_LE(chase.wanted_distance(), c.largest);
        }
    }
}

TEST_F(Cameras, ChaseSitsBehindAndAboveLookingAtTheTruckAndSwingsWithADrag) {
    chase.set_values(18.0f, 27.0f, 3.0f);
    chase.snap();
    w.frames(1);
    const glm::vec3 cam = w.object("Chase").world_position();
    EXPECT_LT(cam.z, -20.0f) << "behind (the truck faces +Z)";
    EXPECT_NEAR(cam.y, 3.0f + 27.0f * std::sin(18.0f * 3.14159265f / 180.0f), 0.3f);
    EXPECT_NEAR(distance_to_look_point("Chase"), 27.0f, 0.3f);
    const glm::vec3 view = w.object("Chase").world_rotation() * glm::vec3(0, 0, -1);
    EXPECT_GT(view.z, 0.9f) << "looking forward at the truck";

    w.input.view_drag = {300.0f, 0.0f};  // swing it round by dragging
    w.frames(1);
    EXPECT_NEAR(chase.swing_deg(), 300.0f * chase.swing_deg_per_px, 1e-3f);
    const float x0 = w.object("Chase").world_position().x;
    EXPECT_LT(std::abs(x0), 8.0f) << "smooth: not there in one frame";
    w.seconds(0.5);
    EXPECT_GT(std::abs(w.object("Chase").world_position().x), 8.0f) << "moved round";
    w.seconds(3.0);
    EXPECT_LT(std::abs(w.object("Chase").world_position().x), 1.5f) << "and drifted back behind";
}

// However far an angle has run (a swing dragged on and on, a yaw far from zero), the camera wraps
// it to the same direction within half a turn either way, and stays in place behind the truck.
TEST_F(Cameras, AnAngleHoweverLargeWrapsToTheSameDirection) {
    for (const float deg : {0.0f, 190.0f, -190.0f, 720.5f, 1e11f, -4.2e17f, 1e30f, -3.4e38f}) {
        const float wrapped = wrap_deg(deg);
        // The exact remainder, in doubles, which hold every float exactly.
        double exact = std::fmod(static_cast<double>(deg), 360.0);
        if (exact > 180.0) exact -= 360.0;
        if (exact < -180.0) exact += 360.0;
        EXPECT_NEAR(wrapped, exact, 1e-3) << deg;
        EXPECT_LE(std::abs(wrapped), 180.0f) << deg;
    }

    chase.set_swing_deg(1e30f);
    w.input.view_drag = {1.0f, 0.0f};
    w.frames(1);
    EXPECT_LE(std::abs(chase.swing_deg()), 180.0f);
    const glm::vec3 cam = w.object("Chase").world_position();
    EXPECT_TRUE(std::isfinite(cam.x) && std::isfinite(cam.y) && std::isfinite(cam.z));
    EXPECT_LT(glm::length(cam - w.object("Truck").world_position()), 40.0f);
}

TEST_F(Cameras, NeverGoesThroughTheGroundOrAWallBehindTheTruck) {
    DriveWorld walled{flat_ground() + ", " + truck_json(0, 0.05f, 0) + kCameras + R"(,
        {"name": "Wall", "position": [0, 5, -12], "components": [{"type": "RigidBody",
            "fields": {"mass": 0, "size": [40, 10, 1]}}]})"};
    auto& c = walled.component<ChaseCamera>("Chase");
    c.set_values(5.0f, 27.0f, 1.0f);
    c.snap();
    walled.frames(1);
    EXPECT_GT(walled.object("Chase").world_position().z, -11.5f) << "pulled in short of the wall";

    c.set_values(-30.0f, 20.0f, 0.5f);  // pitched up would put it under the ground
    c.snap();
    walled.frames(1);
    EXPECT_GE(walled.object("Chase").world_position().y, 0.3f);
}

TEST_F(Cameras, CabViewSitsInTheSeatAndOrbitCirclesTheTruck) {
    const glm::vec3 seat = w.object("Cab").world_position();
    EXPECT_NEAR(seat.y, 0.05f + 2.9f, 0.3f);
    EXPECT_GT((w.object("Cab").world_rotation() * glm::vec3(0, 0, -1)).z, 0.95f) << "looks ahead";

    w.object("Orbit").show();
    w.frames(1);
    auto& orbit = w.component<OrbitCamera>("Orbit");
    const float a0 = orbit.angle_deg();
    w.seconds(1.0);
    EXPECT_NEAR(std::remainder(orbit.angle_deg() - a0, 360.0f), orbit.speed_deg_s, 1.0f);
    const glm::vec3 p = w.object("Orbit").world_position() - w.object("Truck").world_position();
    EXPECT_NEAR(std::hypot(p.x, p.z), 14.0f, 0.1f);
}

// Whether the straight line from `from` to `to` passes through a box of `half` extents around
// `centre` in the frame of `o` (slab test).
bool line_hits_box(const SceneObject& o, glm::vec3 centre, glm::vec3 half, glm::vec3 from,
                   glm::vec3 to) {
    const glm::quat inv = glm::inverse(o.world_rotation());
    const glm::vec3 a = inv * (from - o.world_position()) - centre;
    const glm::vec3 d = inv * (to - o.world_position()) - centre - a;
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < 1e-6f) {
            if (std::abs(a[k]) > half[k]) return false;
            continue;
        }
        float lo = (-half[k] - a[k]) / d[k], hi = (half[k] - a[k]) / d[k];
        if (lo > hi) std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
        if (t0 > t1) return false;
    }
    return true;
}

// With the level's values after a hook-up, looking over the cab: the cab is in view and the road
// ahead of it is seen over the trailer, for one trailer and for a road train. Measured from the
// truck's origin instead, with one trailer the container's box stands in the line of sight.
TEST(ChaseOverTheCab, ShowsTheCabAndTheRoadAheadOverTheTrailers) {
    const struct {
        int trailers;
        float pitch, distance;
    } cases[] = {{1, 12.0f, 16.0f}, {2, 18.0f, 27.0f}};
    for (const auto& c : cases) {
        for (const bool over_cab : {true, false}) {
            std::string scene = flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " +
                                trailer_json("First", 0, "Truck", -11.0f, true) + ", " +
                                trailer_json("Second", 0, "First", -24.0f, true) + kCameras;
            DriveWorld w{scene};
            w.frames(1);
            w.object("First").show();
            if (c.trailers == 2) w.object("Second").show();
            w.object("Cab").hide();
            auto& chase = w.component<ChaseCamera>("Chase");
            chase.over_cab = over_cab;
            chase.set_values(c.pitch, c.distance, 3.0f);
            chase.set_distance_adjustment(true, c.distance);
            chase.snap();
            w.frames(2);
            const SceneObject& cam = w.object("Chase");
            const glm::vec3 eye = cam.world_position();
            const glm::vec3 view = cam.world_rotation() * glm::vec3(0, 0, -1);
            const SceneObject& truck = w.object("Truck");
            const glm::vec3 cab =
                truck.world_position() +
                truck.world_rotation() * w.component<Truck>("Truck").cab_front_top();
            const glm::vec3 road = cab + truck.world_rotation() * glm::vec3(0, 0, 20) -
                                   glm::vec3(0, cab.y, 0);  // 20 m ahead of the cab, on the ground
            // A container trailer's box: 2.5 m wide, 4.3 m tall from the ground, 13 m long.
            const glm::vec3 box_centre(0, 2.15f, 0), box_half(1.25f, 2.15f, 6.5f);
            bool blocked = false;
            for (const char* t : {"First", "Second"}) {
                if (w.object(t).shown())
                    blocked |= line_hits_box(w.object(t), box_centre, box_half, eye, road);
            }
            const float cab_off_deg =
                std::acos(std::clamp(glm::dot(view, glm::normalize(cab - eye)), -1.0f, 1.0f)) *
                57.29578f;
            if (over_cab) {
                EXPECT_FALSE(blocked) << c.trailers << " trailer(s): the road ahead is in sight";
                EXPECT_LT(cab_off_deg, 25.0f)
                    << "the cab is within the view (30 degrees up or down)";
            } else if (c.trailers == 1) {
                EXPECT_TRUE(blocked) << "measured from the origin, the trailer's nose stands in "
                                     << "the line of sight";
            }
        }
    }
}

}  // namespace
}  // namespace hr::test
