// The driving HUD's own parts: speed and gear, the guidance arrow, the restart offer for an upset
// rig, the tilt scheme's fallback where there is no accelerometer.
#include "levels/hud.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/touch_controls.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

constexpr const char* kHud = R"(
    {"name": "Pickup", "position": [0, 0, 200]},
    {"name": "Goal", "position": [-150, 0, 0]},
    {"name": "Hud", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
     "children": [
       {"name": "Speed", "ui": {"type": "label", "text": ""}},
       {"name": "Gear", "ui": {"type": "label", "text": ""}},
       {"name": "Arrow", "ui": {"type": "image", "image": "arrow"}},
       {"name": "GoalText", "ui": {"type": "label", "text": ""}},
       {"name": "Upset", "hidden": true, "ui": {"type": "panel"}},
       {"name": "Notice", "hidden": true, "ui": {"type": "label", "text": "No tilt sensor"}}],
     "components": [
       {"type": "Speedometer", "fields": {"truck": "Truck", "speed_txt": "Speed", "gear_txt": "Gear"}},
       {"type": "GoalGuide", "fields": {"truck": "Truck", "pickup": "Pickup",
          "destination": "Goal", "arrow": "Arrow", "goal_txt": "GoalText"}},
       {"type": "RigWatch", "fields": {"bodies": ["Truck"], "offer": "Upset"}},
       {"type": "TiltFallback", "fields": {"controls": "Controls", "notice": "Notice"}}]})";

struct Hud : ::testing::Test {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " + touch_controls_json() +
                 ", " + kHud};
    float arrow_deg() { return w.object("Arrow").widget()->rotation_deg; }
    std::string text(const char* name) { return w.object(name).widget()->text; }
};

TEST(GoalBearing, ClockwiseOnScreenFromStraightAhead) {
    const glm::vec3 here(0.0f), north(0, 0, 1);  // facing +Z; the truck's right is -X
    const struct {
        glm::vec3 target;
        float deg;
    } cases[] = {{{0, 0, 50}, 0.0f},
                 {{-50, 0, 0}, 90.0f},
                 {{50, 0, 0}, -90.0f},
                 {{-50, 0, 50}, 45.0f},
                 {{0, 0, -50}, 180.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(std::abs(GoalGuide::bearing_deg(here, north, c.target)), std::abs(c.deg), 1e-3f)
            << c.target.x << "," << c.target.z;
    EXPECT_GT(GoalGuide::bearing_deg(here, north, {-50, 0, 50}), 0.0f) << "right is clockwise";
    const glm::vec3 west(-1, 0, 0);  // facing -X, a target at +Z lies to its left
    EXPECT_NEAR(GoalGuide::bearing_deg(here, west, {0, 0, 50}), -90.0f, 1e-3f);
}

TEST_F(Hud, SpeedAndGearFollowTheTruck) {
    w.input.keys = {.throttle = 1.0f};
    w.seconds(6.0);
    const float kmh = w.component<Truck>("Truck").speed_kmh();
    EXPECT_EQ(text("Speed"), std::to_string(static_cast<int>(std::lround(kmh))));
    EXPECT_EQ(text("Gear"), "D" + std::to_string(w.component<Truck>("Truck").gear()));
    EXPECT_NE(text("Gear"), "D1") << "it shifted up on the way";
}

TEST_F(Hud, TheArrowPointsAtThePickUpThenAtTheDestinationOnceThePickUpIsGone) {
    w.frames(2);
    EXPECT_NEAR(arrow_deg(), 0.0f, 1.0f) << "the pick-up lies ahead";
    EXPECT_EQ(text("GoalText"), "PICK-UP 200 m");
    w.object("Pickup").hide();  // the hook-up hides it
    w.frames(1);
    EXPECT_NEAR(arrow_deg(), 90.0f, 1.0f) << "the destination lies to the right";
    EXPECT_EQ(text("GoalText"), "DELIVER 150 m");
    w.object("Goal").set_world_position({-5, 0, 5});  // the truck stands in the bay
    w.frames(1);
    EXPECT_EQ(arrow_deg(), 0.0f) << "there: it does not swing about";
    EXPECT_EQ(text("GoalText"), "DELIVERY HERE");
}

TEST(HudAtABay, AGoalWithATriggerVolumeIsHereOnlyOverItsGround) {
    // A bay 10 m across and 16 m along a road that runs along X; the truck faces +Z, across it.
    std::string hud = kHud;
    const std::string plain_goal = R"({"name": "Goal", "position": [-150, 0, 0]})";
    hud.replace(hud.find(plain_goal), plain_goal.size(), R"({"name": "Goal", "rotation": [0, 90, 0],
        "components": [{"type": "TriggerVolume",
                        "fields": {"size": [10, 5, 16], "center": [0, 2.5, 0]}}]})");
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " + touch_controls_json() +
                 ", " + hud};
    w.object("Pickup").hide();
    const struct {
        glm::vec3 bay;  // where the bay's centre is put, the truck standing at the origin
        const char* says;
    } cases[] = {
        {{0, 0, 9}, "DELIVER 10 m"},   // 4 m short of its near edge, though 9 m from its middle
        {{0, 0, 4}, "DELIVERY HERE"},  // 1 m inside its near edge
        {{7, 0, 0}, "DELIVERY HERE"},  // 7 m along the road from its middle, still on it
        {{9, 0, 0}, "DELIVER 10 m"},   // past its end
    };
    for (const auto& c : cases) {
        w.object("Goal").set_world_position(c.bay);
        w.frames(1);
        EXPECT_EQ(w.object("GoalText").widget()->text, c.says) << c.bay.x << "," << c.bay.z;
    }
}

TEST_F(Hud, AlongARouteTheArrowFollowsTheWayAheadAndTheDistanceIsAlongIt) {
    // 100 m ahead, then right along -X to the destination at (-150, 0, 100); the pick-up halfway.
    std::vector<glm::vec3> route;
    for (float z = 0; z <= 100.0f; z += 5.0f)
        route.emplace_back(0.0f, 0.0f, z);
    for (float x = -5.0f; x >= -150.0f; x -= 5.0f)
        route.emplace_back(x, 0.0f, 100.0f);
    w.object("Pickup").set_world_position({0, 0, 50});
    w.object("Goal").set_world_position({-150, 0, 100});
    w.component<GoalGuide>("Hud").set_route(route, 10);
    w.frames(2);
    EXPECT_NEAR(arrow_deg(), 0.0f, 1.0f);
    EXPECT_EQ(text("GoalText"), "PICK-UP 50 m");
    w.object("Pickup").hide();
    w.frames(1);
    // 25 m on along the route from the pick-up is still straight ahead, not across the field.
    EXPECT_NEAR(arrow_deg(), 0.0f, 1.0f);
    EXPECT_EQ(text("GoalText"), "DELIVER 200 m");
    // Driven along the route nearly to its end, then 40 m off the road beside the goal: the way
    // left along the route is nothing, but it is not there yet.
    for (std::size_t i = 11; i + 2 < route.size(); ++i) {
        w.object("Truck").set_world_position(route[i] + glm::vec3(0, 0.05f, 0));
        w.frames(1);
    }
    w.object("Truck").set_world_position({-140, 0.05f, 60});
    w.frames(2);
    EXPECT_EQ(text("GoalText"), "DELIVER 40 m");
}

TEST_F(Hud, AnUpsetRigIsOfferedARestartAfterTwoSeconds) {
    w.seconds(1.0);
    EXPECT_FALSE(w.object("Upset").shown());
    SceneObject& truck = w.object("Truck");
    truck.set_world_rotation(glm::angleAxis(1.5707963f, glm::vec3(0, 0, 1)));  // on its side
    truck.set_world_position(truck.world_position() + glm::vec3(0, 1.5f, 0));
    w.seconds(1.5);
    EXPECT_FALSE(w.object("Upset").shown()) << "a moment on its side is not yet upset";
    w.seconds(1.0);
    EXPECT_TRUE(w.object("Upset").shown());
}

TEST_F(Hud, TiltWithoutASensorFallsBackToTheWheelWithANoticeForAFewSeconds) {
    auto& controls = w.component<VehicleControls>("Controls");
    controls.set_scheme(ControlScheme::Tilt);
    w.frames(1);
    EXPECT_EQ(controls.current_scheme(), ControlScheme::SteeringWheel);
    EXPECT_TRUE(w.object("Notice").shown());
    w.seconds(5.5);
    EXPECT_FALSE(w.object("Notice").shown());
}

TEST(TiltFallbackWithASensor, TheTiltSchemeStays) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " + touch_controls_json() +
                 ", " + kHud};
    w.input.tilt = glm::vec3(0, -9.81f, 0);
    w.component<VehicleControls>("Controls").set_scheme(ControlScheme::Tilt);
    w.frames(2);
    EXPECT_EQ(w.component<VehicleControls>("Controls").current_scheme(), ControlScheme::Tilt);
    EXPECT_FALSE(w.object("Notice").shown());
}

}  // namespace
}  // namespace hr::test
