// The game's own world and its sixteen levels, placed as the driving scene places them: every
// level holds together, and a headless run loads the world with its colliders.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/geometric.hpp>
#include <memory>
#include <string>

#include "app/game.hpp"
#include "engine/audio.hpp"
#include "engine/bullet_physics.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/road.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/scenery.hpp"
#include "engine/settings_store.hpp"
#include "engine/time.hpp"
#include "levels/level_check.hpp"
#include "levels/level_route.hpp"

namespace hr::test {
namespace {

constexpr int kLevels = 16;

// The world and the levels as the driving scene places them: "World", and "Level0" to
// "Level15" from level_00 to level_15.
std::string world_scene_text() {
    std::string objects = R"({"name": "World", "prefab": "world"})";
    for (int n = 0; n < kLevels; ++n) {
        char file[16];
        std::snprintf(file, sizeof file, "level_%02d", n);
        objects += R"(, {"name": "Level)" + std::to_string(n) + R"(", "prefab": ")" + file + "\"}";
    }
    return R"({"objects": [)" + objects + "]}";
}

// The game's engine on its real physics and every component it registers, headless.
struct WorldRun {
    MemoryStore store;
    Log log{false};
    Random random{7};
    Device device{8000, log};
    SilentAudio audio;
    BulletPhysics physics;
    Input input;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    WorldRun() {
        register_components(registry);
        SceneLibrary lib =
            SceneLibrary::from_folder(std::filesystem::path(HR_ASSETS_DIR) / "scenes");
        lib.add_text("WorldCheck", world_scene_text());
        lib.set_build_list({"WorldCheck"});
        engine = std::make_unique<Engine>(
            EngineServices{store, log, random, device, audio, physics, input}, std::move(lib),
            registry);
        engine->set_deterministic(true);
        if (!engine->open("WorldCheck")) throw std::runtime_error(engine->last_load_error());
    }
    Scene& scene() { return *engine->active_scene(); }
};

TEST(GameWorld, EveryLevelHoldsTogether) {
    WorldRun run;
    const std::vector<std::string> problems = check_levels(run.scene());
    std::string report;
    for (const std::string& p : problems)
        report += p + "\n";
    EXPECT_EQ(report, "");
    // What each level's way is like, for whoever reads the test's output.
    for (int n = 0; n < kLevels; ++n) {
        const SceneObject* o = run.scene().find("Level" + std::to_string(n));
        ASSERT_NE(o, nullptr) << n;
        const LevelRoute* level = o->get_component<LevelRoute>();
        ASSERT_NE(level, nullptr) << n;
        const RouteSummary s = summarize(level->route());
        std::printf(
            "Level%-2d %6.0f m, climb %.2f m over 7 m, steepest %.1f %%, tightest %.0f m, "
            "ascent %.0f m\n",
            n, s.length_m, s.climb_m, 100.0 * s.steepest_grade, s.tightest_radius_m, s.ascent_m);
    }
}

// Where a ray from `from` to `to` first meets something in the physics world; NaN for nothing.
float first_hit(BulletPhysics& physics, glm::vec3 from, glm::vec3 to) {
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback ray(a, b);
    physics.world().rayTest(a, b, ray);
    return ray.hasHit() ? ray.m_closestHitFraction * glm::distance(from, to) : std::nanf("");
}

TEST(GameWorld, AHeadlessRunHasTheGroundAndEveryCollidersOfTheWorld) {
    WorldRun run;
    run.engine->frame(kHeadlessFrameNs);
    // Every shown scenery's collider parts are solid: a ray at a third of its height, from 6 m
    // beyond the circle around it, meets the first collider of each.
    int sceneries = 0;
    for (const auto& c : run.scene().components()) {
        const auto* scenery = dynamic_cast<const Scenery*>(c.get());
        if (!scenery || !scenery->object().shown()) continue;
        const std::vector<Scenery::Collider> colliders = scenery->colliders();
        if (colliders.empty()) continue;
        ++sceneries;
        const Scenery::Collider& first = colliders.front();
        const glm::vec3 at = first.centre - glm::vec3(0, first.size.y / 6.0f, 0);
        const float off = 0.5f * std::hypot(first.size.x, first.size.z) + 6.0f;
        const float hit = first_hit(run.physics, at - glm::vec3(off, 0, 0), at);
        EXPECT_FALSE(std::isnan(hit)) << scenery->object().name();
        EXPECT_LT(hit, off) << scenery->object().name();
    }
    EXPECT_GT(sceneries, 10);
    // The ground lies just under every road, where the physics world has it too.
    for (const auto& c : run.scene().components()) {
        const auto* road = dynamic_cast<const Road*>(c.get());
        if (!road) continue;
        const glm::vec3 p = road->centre_line()[road->centre_line().size() / 2];
        const float down = first_hit(run.physics, p + glm::vec3(0, 20, 0), p - glm::vec3(0, 20, 0));
        EXPECT_NEAR(20.0f - down, -0.05f, 0.1f) << road->object().name();
    }
}

}  // namespace
}  // namespace hr::test
