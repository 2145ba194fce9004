// The game's own world and its sixteen levels, placed as the driving scene places them: every
// level holds together, and a headless run loads the world with its colliders.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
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

}  // namespace
}  // namespace hr::test
