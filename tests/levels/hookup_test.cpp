// The hook-up as a player meets it: the truck driven into the pick-up volume from any side and at
// the speeds the volume lets it stop in, then set onto the point with its trailers shown; no
// body of the rig rolls over, jumps or flies off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "level_world.hpp"
#include "levels/route_follower.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

float up_of(const SceneObject& o) {
    return (o.world_rotation() * glm::vec3(0, 1, 0)).y;
}

struct Approach {
    int trailers;  // one, or a road train
    float kmh;     // speed as it runs into the volume
};

class HookUp : public ::testing::TestWithParam<Approach> {};

TEST_P(HookUp, FromTwentyFourSidesNoBodyRollsJumpsOrFliesOff) {
    const Approach& a = GetParam();
    float lowest_up = 1.0f, highest_m = 0.0f, worst_gap = 0.0f, worst_at = 0.0f;
    int approaches = 0;
    for (int side = 0; side < 24; ++side) {
        const float heading = 15.0f * static_cast<float>(side);
        // Level 1 waits with trailer 0 at a pick-up turned by 10 degrees.
        LevelWorld w(playing(1, a.trailers == 2 ? 1 : 0));
        w.frames(1);
        SceneObject& truck = w.object("Truck");
        const SceneObject& pickup = w.object("PickUp");
        const glm::quat turn = glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0));
        const glm::vec3 forward = turn * glm::vec3(0, 0, 1);
        // Waiting trailers stand in a bay 12 m to the pick-up's side: a way in through them is
        // no way in. (Their footprints, 13 m along their axes, against the straight way in.)
        const glm::vec3 start = pickup.world_position() - forward * 40.0f;
        float clearance = 1e9f;
        for (const char* name : {"Waiting1_0", "Waiting2_0"}) {
            const SceneObject& o = w.object(name);
            if (!o.shown()) continue;
            const glm::vec3 axis = o.world_rotation() * glm::vec3(0, 0, 1);
            for (float s2 = -6.5f; s2 <= 6.5f; s2 += 0.5f) {
                const glm::vec3 q = o.world_position() + axis * s2;
                const float t = std::clamp(glm::dot(q - start, forward), 0.0f, 40.0f);
                const glm::vec3 d = q - (start + forward * t);
                clearance = std::min(clearance, std::hypot(d.x, d.z));
            }
        }
        if (clearance < 4.0f) continue;
        ++approaches;
        // Running in as a player would: up to speed, then braking to a stop on the point.
        std::vector<glm::vec3> line;
        for (float d = 0.0f; d <= 40.0f; d += 5.0f)
            line.push_back(start + forward * d);
        RouteFollower driver(line);
        DrivingStyle style;
        style.cruise_kmh = a.kmh;
        style.braking_ms2 = 3.0f;
        truck.set_world_rotation(turn);
        truck.set_world_position(start + glm::vec3(0, 0.05f, 0));
        std::vector<SceneObject*> rig = {&truck};
        float fastest = 0.0f;
        for (int f = 0; f < 30 * 60; ++f) {
            const TruckPose pose{truck.world_position(),
                                 truck.world_rotation() * glm::vec3(0, 0, 1),
                                 w.component<Truck>("Truck").speed_kmh()};
            fastest = std::max(fastest, pose.speed_kmh);
            w.input.scripted =
                w.run().isLoaded ? DriveInput{} : driver.drive(pose, line.size() - 1, style);
            w.frames(1);
            if (w.run().isLoaded && rig.size() == 1) {
                rig.push_back(&w.object("Hitched0"));
                if (a.trailers == 2) rig.push_back(&w.object("Second0"));
            }
            for (const SceneObject* o : rig) {
                if (!o->shown()) continue;
                if (up_of(*o) < lowest_up) {
                    lowest_up = up_of(*o);
                    worst_at = heading;
                }
                highest_m = std::max(highest_m, o->world_position().y);
            }
            for (const char* t : {"Hitched0", "Second0"}) {
                const auto& tr = w.component<Trailer>(t);
                if (tr.hitched()) worst_gap = std::max(worst_gap, tr.hitch_error_m());
            }
            if (w.run().isLoaded && f > 8 * 60) break;
        }
        EXPECT_GT(fastest, a.kmh - 3.0f) << "it ran in at speed, at " << heading << " degrees";
        ASSERT_TRUE(w.run().isLoaded)
            << "came in at " << heading << " degrees: hooked up; ended at "
            << truck.world_position().x << ", " << truck.world_position().z << " vs pick-up "
            << pickup.world_position().x << ", " << pickup.world_position().z;
        EXPECT_EQ(w.component<Truck>("Truck").train().size(), static_cast<std::size_t>(a.trailers));
    }
    EXPECT_GE(approaches, 16)
        << "of the 24 sides, only those through the waiting trailers left out";
    EXPECT_GT(lowest_up, 0.9f) << "worst coming in at " << worst_at << " degrees";
    EXPECT_LT(highest_m, 1.0f) << "nothing jumped or flew off";
    EXPECT_LT(worst_gap, 0.05f);
    RecordProperty("lowest_up_y", std::to_string(lowest_up));
    RecordProperty("highest_m", std::to_string(highest_m));
}

INSTANTIATE_TEST_SUITE_P(Speeds, HookUp,
                         ::testing::Values(Approach{1, 5.0f}, Approach{1, 15.0f},
                                           Approach{1, 25.0f}, Approach{2, 5.0f},
                                           Approach{2, 15.0f}, Approach{2, 25.0f}),
                         [](const auto& p) {
                             return std::to_string(p.param.trailers) + "Trailers" +
                                    std::to_string(static_cast<int>(p.param.kmh)) + "Kmh";
                         });

}  // namespace
}  // namespace hr::test
