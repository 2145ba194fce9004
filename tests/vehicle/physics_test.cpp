// The Bullet backend as the game sees it: trigger edges, ground from terrain heights, rays of the
// wheels over a trigger pad.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/physics.hpp"
#include "engine/terrain.hpp"
#include "support/test_world.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

int count_prefix(const std::string& prefix) {
    return static_cast<int>(
        std::count_if(Journal::lines.begin(), Journal::lines.end(),
                      [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::string gate(float z, float height) {
    return R"({"name": "Gate", "tag": "Finish", "position": [0, 0, )" + std::to_string(z) +
           R"(], "components": [{"type": "TriggerVolume", "fields": {"size": [10, )" +
           std::to_string(height) + R"(, 3], "center": [0, )" + std::to_string(height / 2) +
           R"(, 0]}}]})";
}
const std::string kProbe = R"({"type": "Probe", "fields": {"log_updates": false}})";

TEST(Triggers, DrivingThroughAVolumeEntersOnceAndLeavesOnce) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0, 0, kProbe) + ", " + gate(40, 5)};
    w.input.keys = {.throttle = 1.0f};
    w.seconds(6.0);
    w.input.keys = {.brake = 0.3f};  // slow, so it is well past but has not reached anything else
    w.seconds(2.0);
    ASSERT_GT(w.object("Truck").world_position().z, 50.0f) << "it got through the gate";
    EXPECT_EQ(count_prefix("enter[Gate]:Truck"), 1);
    EXPECT_EQ(count_prefix("exit[Gate]:Truck"), 1);
    EXPECT_LT(Journal::index_of("enter[Gate]"), Journal::index_of("exit[Gate]"));
}

TEST(Triggers, PutInsideDirectlyEntersOnceWhileItStandsThereAndOnceOutAgain) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0, 0, kProbe) + ", " + gate(40, 5)};
    w.seconds(0.5);
    SceneObject& truck = w.object("Truck");
    truck.set_world_position({0.0f, 0.05f, 40.0f});  // a teleport
    const long long frame = w.engine->clock().frame();
    w.frames(1);
    EXPECT_TRUE(Journal::has("enter[Gate]:Truck@" + std::to_string(frame)))
        << "the entry comes in the same frame";
    w.seconds(3.0);  // standing still inside: nothing more
    EXPECT_EQ(count_prefix("enter[Gate]"), 1);
    EXPECT_EQ(count_prefix("exit[Gate]"), 0);
    EXPECT_NEAR(truck.world_position().z, 40.0f, 0.05f) << "the body went there and stayed";
    truck.set_world_position({0.0f, 0.05f, 0.0f});
    w.frames(1);
    EXPECT_EQ(count_prefix("exit[Gate]:Truck"), 1);
    w.seconds(1.0);
    EXPECT_EQ(count_prefix("enter[Gate]"), 1);
}

TEST(Triggers, SwitchingKinematicInsideAVolumeIsNoNewCrossing) {
    // The level's completion freezes the truck inside the destination area; pausing and
    // resuming do the same anywhere.
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0, 0, kProbe) + ", " + gate(0, 5)};
    w.seconds(0.5);
    RigidBody& rb = w.component<RigidBody>("Truck");
    rb.set_kinematic(true);
    w.seconds(0.5);
    rb.set_kinematic(false);
    w.seconds(0.5);
    EXPECT_EQ(count_prefix("enter[Gate]:Truck"), 1);
    EXPECT_EQ(count_prefix("exit[Gate]"), 0);
}

TEST(Triggers, WheelsKeepTheGroundOverALowPadAndItIsNotSolid) {
    // A pad lower than the chassis: Bullet's own raycaster would put every wheel on its top.
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " + gate(0, 0.5f)};
    w.seconds(1.0);
    auto& truck = w.component<Truck>("Truck");
    ASSERT_NE(truck.rig(), nullptr);
    EXPECT_EQ(truck.rig()->wheels_on_ground(), 6);
    EXPECT_LT(w.object("Truck").world_position().y, 0.1f) << "it stands on the ground, not the pad";
    w.input.keys = {.throttle = 1.0f};
    w.seconds(2.0);
    EXPECT_GT(w.object("Truck").world_position().z, 3.0f) << "and drives off it";
}

TEST(Triggers, HiddenVolumeIsForgottenWithoutAnExit) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0, 0, kProbe) + ", " + gate(0, 5)};
    w.seconds(0.5);
    EXPECT_EQ(count_prefix("enter[Gate]:Truck"), 1);
    w.object("Gate").hide();
    w.seconds(0.5);
    EXPECT_EQ(count_prefix("exit[Gate]"), 0);
    w.object("Gate").show();
    w.seconds(0.5);
    EXPECT_EQ(count_prefix("enter[Gate]:Truck"), 2) << "shown again, it sees the truck anew";
}

TEST(Ground, HeightfieldMatchesTheTerrainHeightsEverywhere) {
    // Steep hills on coarse cells, placed off the origin: a ray straight down meets the ground
    // where Terrain::height_at says it is, off the grid points and on both sides of a cell's
    // diagonal (Bullet centres a heightfield on its height range and splits cells its own way
    // unless told).
    DriveWorld w{R"({"name": "Hills", "position": [5, -3, 2], "components": [
        {"type": "Terrain", "fields": {"size": 200, "resolution": 11, "max_height": 25,
         "feature_m": 30, "seed": 3, "roads": []}}]})"};
    w.frames(1);
    const auto& terrain = w.component<Terrain>("Hills");
    ASSERT_GT(terrain.max_sample() - terrain.min_height(), 8.0f) << "the fixture has relief";
    float worst = 0.0f;
    for (int i = 0; i < 60; ++i) {
        const float x = -95.0f + static_cast<float>((i * 37) % 190);
        const float z = -95.0f + static_cast<float>((i * 53 + 11) % 190);
        const btVector3 from(x + 5.0f, 100.0f, z + 2.0f), to(x + 5.0f, -100.0f, z + 2.0f);
        btCollisionWorld::ClosestRayResultCallback ray(from, to);
        w.physics.world().rayTest(from, to, ray);
        ASSERT_TRUE(ray.hasHit()) << x << ", " << z;
        const float ground = -3.0f + terrain.height_at(x, z);
        worst = std::max(worst, std::abs(ray.m_hitPointWorld.y() - ground));
    }
    EXPECT_LT(worst, 0.01f);
}

// A row of bollards across the road and a tree beside it, as scenery: the trunk and the bollards
// are solid, the crown is not; hidden, none of them is there.
const std::string kProps = R"({"name": "Props", "components": [{"type": "Scenery", "fields": {
    "parts": [
      {"shape": "cylinder", "size_m": [0.5, 3, 0.5], "position_m": [0, 1.5, 0],
       "material": "Post", "collider": true},
      {"shape": "sphere", "size_m": [5, 5, 5], "position_m": [0, 6, 0], "material": "Post"}],
    "placements": [[-3, 30, 0], [-1.5, 30, 0], [0, 30, 0], [1.5, 30, 0], [3, 30, 0],
                   [12, 10, 0]]}}]})";
const std::string kPostMaterial = R"("materials": {"Post": {"color": [1, 1, 1, 1]}})";

// Where a ray from `from` to `to` first meets something; nothing: NaN.
float first_hit(DriveWorld& w, glm::vec3 from, glm::vec3 to) {
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback ray(a, b);
    w.physics.world().rayTest(a, b, ray);
    return ray.hasHit() ? ray.m_closestHitFraction * glm::distance(from, to) : std::nanf("");
}

TEST(SceneryColliders, TrunksAreSolidCrownsAreNotAndHiddenPropsAreGone) {
    DriveWorld w{flat_ground() + ", " + kProps, kPostMaterial};
    w.frames(1);
    // Level with the trunk, a ray from 10 m west meets its bark 0.25 m short of its axis.
    EXPECT_NEAR(first_hit(w, {2, 1, 10}, {22, 1, 10}), 9.75f, 0.02f);
    // Through the crown, nothing.
    EXPECT_TRUE(std::isnan(first_hit(w, {2, 6, 10}, {22, 6, 10})));
    w.object("Props").hide();
    w.frames(1);
    EXPECT_TRUE(std::isnan(first_hit(w, {2, 1, 10}, {22, 1, 10})));
    w.object("Props").show();
    w.frames(1);
    EXPECT_NEAR(first_hit(w, {2, 1, 10}, {22, 1, 10}), 9.75f, 0.02f);
}

TEST(SceneryColliders, ATruckCannotDriveThroughARowOfBollards) {
    DriveWorld w{flat_ground() + ", " + kProps + ", " + truck_json(0, 0.05f, 0), kPostMaterial};
    w.input.keys = {.throttle = 1.0f};
    w.seconds(8.0);
    const glm::vec3 at = w.object("Truck").world_position();
    // The bumper (3.9 m ahead of the truck's origin) is held at the posts' faces at z = 29.75.
    EXPECT_LT(at.z, 29.75f - 3.5f);
    EXPECT_GT(at.z, 20.0f) << "it drove up to them";
}

}  // namespace
}  // namespace hr::test
