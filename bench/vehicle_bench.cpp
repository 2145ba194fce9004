// One physics step of the rig: the truck with two hitched trailers on a 257 x 257 terrain, parked
// and driving a circle; and how the step grows with more rigs (waiting trailers) in the world.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/bullet_physics.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/mesh.hpp"
#include "engine/random.hpp"
#include "engine/settings_store.hpp"
#include "engine/terrain.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"
#include "vehicle/truck_catalog.hpp"
#include "vehicle/vehicle_components.hpp"

namespace hr {
namespace {

std::string v3(float x, float y, float z) {
    std::ostringstream s;
    s << "[" << x << ", " << y << ", " << z << "]";
    return s.str();
}

// The game's trailer prefab; mass, box and centre of mass come from the kind's settings.
std::string trailer(const std::string& name, int kind, const std::string& leader, float x, float z,
                    bool hidden) {
    return R"({"name": ")" + name + R"(", "prefab": "trailer", "hidden": )" +
           (hidden ? "true" : "false") + R"(, "position": )" + v3(x, 0.1f, z) +
           R"(, "set": {"Trailer.build_model": false, "Trailer.kind": )" + std::to_string(kind) +
           (leader.empty() ? "" : R"(, "Trailer.leader": ")" + leader + "\"") + "}}";
}

// Flat ground of 257 x 257 heights (flat so that a long run never drives off a hill), and the
// game's truck prefab.
std::string scene(int waiting) {
    std::string s = R"({"objects": [
        {"name": "Ground", "components": [{"type": "Terrain", "fields": {"size": 1024,
            "resolution": 257, "max_height": 0, "roads": []}}]},
        {"name": "Truck", "prefab": "truck", "position": [0, 0.05, 0],
         "set": {"Truck.build_model": false}})";
    s += ", " + trailer("First", 0, "Truck", 0, -11, true);
    s += ", " + trailer("Second", 1, "First", 0, -24, true);
    for (int i = 0; i < waiting; ++i) {
        s += ", " + trailer("Waiting" + std::to_string(i), i % 6, "",
                            -200.0f + 8.0f * static_cast<float>(i % 40),
                            200.0f + 20.0f * static_cast<float>(i / 40), false);
    }
    return s + "]}";
}

struct Rig {
    MemoryStore store;
    Log log{false};
    Random random{7};
    Device device{8000, log};
    SilentAudio audio;
    BulletPhysics physics;
    Input input;
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;

    explicit Rig(int waiting, bool driving) {
        registry.add<RigidBody>("RigidBody");
        registry.add<Terrain>("Terrain");
        registry.add<MeshRenderer>("MeshRenderer");
        register_vehicle_components(registry);
        SceneLibrary lib =
            SceneLibrary::from_folder(std::filesystem::path(HR_ASSETS_DIR) / "scenes");
        lib.add_text("Bench", scene(waiting));
        engine = std::make_unique<Engine>(
            EngineServices{store, log, random, device, audio, physics, input}, std::move(lib),
            registry);
        engine->set_deterministic(true);
        engine->services().put(catalog);
        engine->open("Bench");
        engine->frame(kHeadlessFrameNs);
        engine->active_scene()->find("First")->show();
        engine->active_scene()->find("Second")->show();
        // A steady circle at a walking pace keeps the rig on the ground however long it runs.
        input.keys = driving ? DriveInput{0.5f, 0.0f, 0.6f} : DriveInput{};
        for (int i = 0; i < 240; ++i)
            engine->frame(kHeadlessFrameNs);
    }
};

void BM_RigStep(benchmark::State& state) {
    Rig rig(0, state.range(0) != 0);
    std::vector<TriggerEvent> events;
    for (auto _ : state) {
        events.clear();
        rig.physics.step(1.0 / 120.0, events);
    }
    auto* truck = rig.engine->active_scene()->find("Truck")->get_component<Truck>();
    state.counters["speed_kmh"] = truck->speed_kmh();
    state.counters["trailers"] = static_cast<double>(truck->train().size());
    state.SetLabel(state.range(0) ? "driving a circle" : "parked");
}
BENCHMARK(BM_RigStep)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StepWithMoreRigs(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), true);
    std::vector<TriggerEvent> events;
    for (auto _ : state) {
        events.clear();
        rig.physics.step(1.0 / 120.0, events);
    }
    state.counters["bodies"] = static_cast<double>(rig.physics.body_count());
}
BENCHMARK(BM_StepWithMoreRigs)->Arg(0)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hr
