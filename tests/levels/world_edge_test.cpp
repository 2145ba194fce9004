// The edge of the world, in the proving ground and in the driving scene alike: a wall the rig
// cannot drive through, and a rig that got below the world anyway put back on the ground,
// upright and at rest, still hitched.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/terrain.hpp"
#include "engine/world_edge.hpp"
#include "frontend/game_run.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

struct Driven {
    const char* scene;
    int level;  // the driving scene's level (and trailers with it); -1 for the proving ground
};

GameRun start(const Driven& d) {
    GameRun::Setup s;
    s.scene = d.scene;
    s.store = [d](SettingsStore& st) {
        st.set_int(keys::Level, std::max(d.level, 0));
        st.set_int(keys::DoubleModeCheck, 1);
    };
    s.first_frames = 2;
    return GameRun(s);
}

template <class T>
T& only(Scene& scene) {
    for (const auto& c : scene.components()) {
        if (auto* t = dynamic_cast<T*>(c.get())) return *t;
    }
    throw std::runtime_error("the scene has no such component");
}

struct Rig {
    Truck& truck;
    Terrain& ground;
    explicit Rig(GameRun& r)
        : truck(*r.game->engine().active_scene()->find("Truck")->get_component<Truck>()),
          ground(only<Terrain>(*r.game->engine().active_scene())) {}
    glm::vec3 position() const { return truck.object().world_position(); }
    float ground_at(const glm::vec3& p) const {
        const glm::vec3 c = ground.object().world_position();
        return c.y + ground.height_at(p.x - c.x, p.z - c.z);
    }
    // How far beyond the terrain's square the truck stands (negative: inside).
    float outside_m() const {
        const glm::vec3 c = ground.object().world_position(), p = position();
        return std::max(std::abs(p.x - c.x), std::abs(p.z - c.z)) - ground.size * 0.5f;
    }
    // Puts the truck (and what it has hitched, moved alike) at `to`, facing `yaw_deg`.
    void move_to(const glm::vec3& to, float yaw_deg) {
        const glm::vec3 from = position();
        const glm::quat turn = glm::angleAxis(glm::radians(yaw_deg), glm::vec3(0, 1, 0)) *
                               glm::inverse(truck.object().world_rotation());
        for (Trailer* t : truck.train()) {
            SceneObject& o = t->object();
            o.set_world_position(to + turn * (o.world_position() - from));
            o.set_world_rotation(turn * o.world_rotation());
        }
        truck.object().set_world_position(to);
        truck.object().set_world_rotation(turn * truck.object().world_rotation());
    }
};

class WorldEdgeTest : public testing::TestWithParam<Driven> {};

TEST_P(WorldEdgeTest, TheRigCannotDriveOffTheWorld) {
    GameRun r = start(GetParam());
    Rig rig(r);
    const glm::vec3 centre = rig.ground.object().world_position();
    // 40 m from the east edge, heading for it at full throttle.
    glm::vec3 near(centre.x + rig.ground.size * 0.5f - 40.0f, 0.0f, centre.z);
    near.y = rig.ground_at(near) + 0.1f;
    rig.move_to(near, 90.0f);
    r.run("frames 30\ndrive 1 0 0\nwait 25\n");
    EXPECT_LT(rig.outside_m(), 0.0f) << "the truck is at " << rig.position().x;
    EXPECT_GT(rig.position().y, rig.ground_at(rig.position()) - 1.0f) << "it did not fall";
    for (Trailer* t : rig.truck.train())
        EXPECT_LT(t->hitch_error_m(), 0.1f);
}

TEST_P(WorldEdgeTest, ARigBelowTheWorldIsPutBackOnTheGroundUprightAndAtRest) {
    GameRun r = start(GetParam());
    if (GetParam().level >= 0) r.run("teleport pickup\nwait 3.2\n");  // hooked up: a road train
    Rig rig(r);
    const std::size_t hitched = rig.truck.train().size();
    const WorldEdge& edge = only<WorldEdge>(*r.game->engine().active_scene());
    // Far below the floor and beyond the walls, turned over.
    const glm::vec3 centre = rig.ground.object().world_position();
    rig.move_to({centre.x + rig.ground.size, edge.floor_y() - 500.0f, centre.z}, 30.0f);
    rig.truck.object().set_world_rotation(glm::angleAxis(2.5f, glm::normalize(glm::vec3(1, 0, 1))));
    r.run("frames 2\n");
    EXPECT_LT(rig.outside_m(), 0.0f) << "inside the walls";
    EXPECT_NEAR(rig.position().y, rig.ground_at(rig.position()), 1.0f) << "on the ground";
    r.run("frames 120\n");
    const glm::vec3 up = rig.truck.object().world_rotation() * glm::vec3(0, 1, 0);
    EXPECT_GT(up.y, 0.99f) << "upright";
    EXPECT_LT(std::abs(rig.truck.speed_kmh()), 1.0f) << "at rest";
    EXPECT_NEAR(rig.position().y, rig.ground_at(rig.position()), 0.5f);
    EXPECT_EQ(rig.truck.train().size(), hitched) << "what was hitched still is";
    for (Trailer* t : rig.truck.train()) {
        EXPECT_LT(t->hitch_error_m(), 0.1f);
        EXPECT_GT((t->object().world_rotation() * glm::vec3(0, 1, 0)).y, 0.98f);
    }
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Scenes, WorldEdgeTest,
                         testing::Values(Driven{"ProvingGround", -1}, Driven{"GamePlay", 4}),
                         [](const testing::TestParamInfo<Driven>& row) {
                             return std::string(row.param.scene);
                         });

}  // namespace
}  // namespace hr::test
