// The autopilot's driving: a route followed with the player's own driving input, on real physics.
#include "levels/route_follower.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/drive_world.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

// Straight ahead for `straight_m`, a turn of `turn_deg` to the right on a circle of `radius_m`,
// and straight again: points 5 m apart, starting at the origin heading +Z.
std::vector<glm::vec3> bend_route(float straight_m, float radius_m, float turn_deg) {
    // The last point of one stretch is the first of the next, so each join is added only once.
    // This loop stops short of straight_m because the arc's step 0 already lies there: with 120 m
    // it ends at 115 and the arc begins at 120.
    std::vector<glm::vec3> pts;
    for (float s = 0.0f; s < straight_m; s += 5.0f)
        pts.emplace_back(0.0f, 0.0f, s);
    const float turn = turn_deg * 3.14159265f / 180.0f;
    const glm::vec3 centre(-radius_m, 0.0f, straight_m);  // the truck's right is -X
    // Rounding down leaves arc steps slightly over 5 m: radius 20 through 90 degrees is 31.4 m, so
    // 6 steps of about 5.2 m. The minimum of two keeps a middle point on a very short arc.
    const int steps = std::max(2, static_cast<int>(radius_m * turn / 5.0f));
    for (int i = 0; i <= steps; ++i) {
        const float a = turn * static_cast<float>(i) / static_cast<float>(steps);
        pts.emplace_back(centre.x + radius_m * std::cos(a), 0.0f,
                         centre.z + radius_m * std::sin(a));
    }
    const glm::vec3 end = pts.back();
    // The tangent where the arc ends, the derivative of (cos a, sin a) at the full turn. After 90
    // degrees it is (-1, 0, 0), straight along the truck's original right.
    const glm::vec3 dir(-std::sin(turn), 0.0f, std::cos(turn));
    for (float s = 5.0f; s <= straight_m; s += 5.0f)
        pts.push_back(end + dir * s);
    return pts;
}

// Shortest distance in the ground plane from p to any segment, ignoring height. It looks at the
// whole line, so it tells how far off the truck is but not how far along. Fewer than two points
// give 1e9.
float distance_to_route(const std::vector<glm::vec3>& pts, const glm::vec3& p) {
    float best = 1e9f;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const glm::vec3 a = pts[i], b = pts[i + 1];
        const glm::vec3 ab = b - a;
        // The projection is clamped so that p beyond an end is measured to that end, and the floor
        // on the divisor keeps two equal points from dividing by zero.
        const float t = std::clamp(
            ((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / std::max(ab.x * ab.x + ab.z * ab.z, 1e-6f),
            0.0f, 1.0f);
        best = std::min(best, std::hypot(a.x + ab.x * t - p.x, a.z + ab.z * t - p.z));
    }
    return best;
}

// The heading is the body's local +Z turned into world space, the direction in which bend_route
// starts.
TruckPose pose_of(const SceneObject& o, const Truck& t) {
    return {o.world_position(), o.world_rotation() * glm::vec3(0, 0, 1), t.speed_kmh()};
}

struct RouteCase {
    const char* what;
    int trailers;
    float radius_m, turn_deg;
};

class FollowsARoute : public ::testing::TestWithParam<RouteCase> {};

// Closed loop: the follower sees the pose left by the previous frame, its answer becomes the
// scripted input, and one frame of physics runs on it. The extremes are gathered after each frame,
// so a brief swerve or tilt fails the test even if the truck recovers.
TEST_P(FollowsARoute, OnTheLineAtCurveSpeedAndStopsAtTheEnd) {
    const RouteCase& c = GetParam();
    std::string scene = flat_ground() + ", " + truck_json(0, 0.05f, 0);
    if (c.trailers >= 1) scene += ", " + trailer_json("First", 0, "Truck", -11.0f, true);
    if (c.trailers >= 2) scene += ", " + trailer_json("Second", 3, "First", -24.0f, true);
    DriveWorld w{scene};
    w.frames(1);
    // The trailers are shown from the front backwards, since Second is coupled to First, and the
    // rig then gets a second to settle before it is driven.
    if (c.trailers >= 1) w.object("First").show();
    if (c.trailers >= 2) w.object("Second").show();
    w.seconds(1.0);
    const std::vector<glm::vec3> route = bend_route(120.0f, c.radius_m, c.turn_deg);
    RouteFollower follower(route);
    const DrivingStyle style;
    SceneObject& body = w.object("Truck");
    auto& truck = w.component<Truck>("Truck");
    float worst_off = 0.0f, fastest = 0.0f, lowest_up = 1.0f;
    int f = 0;
    // At most 7200 frames, two minutes of driving. Running out of time also ends the loop, so
    // arrival is checked again below.
    for (; f < 120 * 60; ++f) {
        w.input.scripted = follower.drive(pose_of(body, truck), route.size() - 1, style);
        w.frames(1);
        worst_off = std::max(worst_off, distance_to_route(route, body.world_position()));
        fastest = std::max(fastest, truck.speed_kmh());
        // The height of the body's up axis: 1 is upright, and the 0.97 limit below allows a tilt
        // of about 14 degrees.
        lowest_up = std::min(lowest_up, (body.world_rotation() * glm::vec3(0, 1, 0)).y);
        if (follower.at(route.size() - 1, pose_of(body, truck))) break;
    }
    EXPECT_TRUE(follower.at(route.size() - 1, pose_of(body, truck))) << c.what << ": it arrived";
    EXPECT_LT(worst_off, 2.0f) << c.what << ": on an 8 m road, in its lane";
    EXPECT_GT(fastest, 25.0f) << c.what << ": it did get going";
    EXPECT_LE(fastest, style.cruise_kmh + 3.0f);
    EXPECT_GT(lowest_up, 0.97f);
    // The input is worked out once and then left alone for two seconds, so this single answer at
    // the end point has to keep the truck still.
    w.input.scripted = follower.drive(pose_of(body, truck), route.size() - 1, style);
    w.seconds(2.0);
    EXPECT_LT(std::abs(truck.speed_kmh()), 0.5f) << "held there with no pedal";
    EXPECT_GE(truck.gear(), 1) << "and not in reverse";
    RecordProperty("seconds", std::to_string(f / 60.0));
    RecordProperty("worst_off_line_m", std::to_string(worst_off));
}

// The cases are named by index because test names cannot contain the spaces in `what`.
INSTANTIATE_TEST_SUITE_P(
    Rigs, FollowsARoute,
    ::testing::Values(RouteCase{"a lone tractor through a wide bend", 0, 40.0f, 90.0f},
                      RouteCase{"one trailer through a tight bend", 1, 20.0f, 90.0f},
                      RouteCase{"a road train through a hairpin", 2, 20.0f, 170.0f}),
    [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST(RouteFollower, StopsAtAMiddlePointThenGoesOnFromWhereItWasSet) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0)};
    w.seconds(0.5);
    const std::vector<glm::vec3> route = bend_route(80.0f, 30.0f, 60.0f);
    const std::size_t middle = 10;  // 50 m down the first straight
    RouteFollower follower(route);
    SceneObject& body = w.object("Truck");
    auto& truck = w.component<Truck>("Truck");
    // The target is the middle index, not the route's end, so the truck has to brake for a point
    // with road still ahead of it. The limit is 3600 frames, one minute.
    for (int f = 0; f < 60 * 60 && !follower.at(middle, pose_of(body, truck)); ++f) {
        w.input.scripted = follower.drive(pose_of(body, truck), middle, {});
        w.frames(1);
    }
    ASSERT_TRUE(follower.at(middle, pose_of(body, truck)));
    EXPECT_NEAR(body.world_position().z, route[middle].z, RouteFollower::stop_tolerance_m);
    EXPECT_LT(follower.distance_to(middle), RouteFollower::stop_tolerance_m);
    // Set a little further on (a hook-up moves the truck onto its point), then to the end.
    body.set_world_position(route[middle + 1]);
    // The body is moved first, 5 m on to z = 55, and the follower is then told the same place, so
    // its progress agrees with where the truck stands. Progress may not fall back before the
    // middle point.
    follower.restart_at(middle, route[middle + 1]);
    EXPECT_GE(follower.progress(), middle);
    for (int f = 0; f < 60 * 60 && !follower.at(route.size() - 1, pose_of(body, truck)); ++f) {
        w.input.scripted = follower.drive(pose_of(body, truck), route.size() - 1, {});
        w.frames(1);
    }
    EXPECT_TRUE(follower.at(route.size() - 1, pose_of(body, truck)));
}

}  // namespace
}  // namespace hr::test
