// The autopilot as a scene component: to the pick-up, waiting there for the hook-up, on to the
// destination; off, the player drives again.
#include "levels/autopilot.hpp"

#include <gtest/gtest.h>

#include "vehicle/drive_world.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

// The steps build on each other in one world: each leg starts from where the truck stopped in the
// one before, so their order matters.
TEST(Autopilot, DrivesToThePickUpWaitsForTheHookUpThenDeliversAndHandsBackWhenOff) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + R"(,
        {"name": "Pickup", "position": [0, 0, 100]},
        {"name": "Pilot", "components": [{"type": "Autopilot",
            "fields": {"truck": "Truck", "pickup": "Pickup"}}]})"};
    auto& pilot = w.component<Autopilot>("Pilot");
    std::vector<glm::vec3> route;
    // Points lie 5 m apart from 0 to 250 m, so index 20 is 20 * 5 = 100 m, the spot where "Pickup"
    // stands. No destination object is named; the last point, at 250 m, serves as one.
    for (float z = 0; z <= 250.0f; z += 5.0f)
        route.emplace_back(0.0f, 0.0f, z);
    pilot.set_route(route, 20);  // the pick-up 100 m on
    SceneObject& truck = w.object("Truck");
    w.seconds(0.5);
    EXPECT_FALSE(w.input.scripted) << "off: nothing scripted";

    pilot.set_on(true);
    w.seconds(40.0);
    EXPECT_EQ(pilot.leg(), Autopilot::Leg::Waiting);
    EXPECT_NEAR(truck.world_position().z, 100.0f, RouteFollower::stop_tolerance_m);
    // Taken once the truck has stopped, so the 0.1 m limit below measures only creep while
    // waiting, not the stopping error.
    const glm::vec3 waiting_at = truck.world_position();
    w.seconds(5.0);
    EXPECT_LT(glm::length(truck.world_position() - waiting_at), 0.1f) << "it waits, held";
    EXPECT_GE(w.component<Truck>("Truck").gear(), 1) << "with no pedal: not backing away";

    // No trailer exists in this world: hiding the pick-up is the whole signal that ends the wait.
    w.object("Pickup").hide();  // hooked up
    w.seconds(60.0);
    EXPECT_EQ(pilot.leg(), Autopilot::Leg::Arrived);
    EXPECT_NEAR(truck.world_position().z, 250.0f, RouteFollower::stop_tolerance_m);
    EXPECT_NEAR(pilot.done_m(), pilot.route_m(), RouteFollower::stop_tolerance_m);

    pilot.set_on(false);
    EXPECT_FALSE(w.input.scripted) << "the player drives again";
    // From a standstill the brake key means reverse, so z must fall.
    w.input.keys = {.brake = 1.0f};
    w.seconds(3.0);
    EXPECT_LT(truck.world_position().z, 249.0f) << "the keys back it up now";
}

}  // namespace
}  // namespace hr::test
