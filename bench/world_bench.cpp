// Loading the driving world, as the driving scene does: its terrain levelled to its roads, the
// roads' centre lines, the scenery's copies and colliders, and the physics world they join.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game.hpp"
#include "engine/audio.hpp"
#include "engine/bullet_physics.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/settings_store.hpp"
#include "levels/level_check.hpp"

namespace hr {
namespace {

struct WorldLoad {
    MemoryStore store;
    Log log{false};
    Random random{7};
    Device device{8000, log};
    SilentAudio audio;
    BulletPhysics physics;
    Input input;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    explicit WorldLoad(const std::string& scene_text) {
        register_components(registry);
        SceneLibrary lib =
            SceneLibrary::from_folder(std::filesystem::path(HR_ASSETS_DIR) / "scenes");
        lib.add_text("WorldLoad", scene_text);
        lib.set_build_list({"WorldLoad"});
        engine = std::make_unique<Engine>(
            EngineServices{store, log, random, device, audio, physics, input}, std::move(lib),
            registry);
        engine->set_deterministic(true);
    }
};

std::string world_and_levels(bool levels) {
    std::string objects = R"({"name": "World", "prefab": "world"})";
    for (int n = 0; levels && n < 16; ++n) {
        char file[16];
        std::snprintf(file, sizeof file, "level_%02d", n);
        objects += R"(, {"name": "Level)" + std::to_string(n) + R"(", "prefab": ")" + file + "\"}";
    }
    return R"({"objects": [)" + objects + "]}";
}

// The scene load itself: read the files, build the objects, and show them (the terrain's heights
// and the scenery's colliders are made as they join the physics world).
void BM_LoadWorld(benchmark::State& state) {
    const std::string text = world_and_levels(state.range(0) != 0);
    for (auto _ : state) {
        WorldLoad w(text);
        if (!w.engine->open("WorldLoad")) {
            state.SkipWithError(w.engine->last_load_error().c_str());
            break;
        }
        benchmark::DoNotOptimize(w.engine->active_scene());
    }
}
BENCHMARK(BM_LoadWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The check of all sixteen levels on the loaded world (their routes included).
void BM_CheckLevels(benchmark::State& state) {
    const std::string text = world_and_levels(true);
    for (auto _ : state) {
        state.PauseTiming();
        WorldLoad w(text);
        if (!w.engine->open("WorldLoad")) {
            state.SkipWithError(w.engine->last_load_error().c_str());
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(check_levels(*w.engine->active_scene()));
    }
}
BENCHMARK(BM_CheckLevels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hr
