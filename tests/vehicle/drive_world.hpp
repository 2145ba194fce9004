#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/bullet_physics.hpp"
#include "engine/component.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr::test {

// An engine on fakes, but with real Bullet physics and the vehicle components: what the vehicle
// tests drive on. Scenes are built from the pieces below.
struct DriveWorld {
    MemoryStore store;
    Log log{false};
    Random random{7};
    Device device{8000, log};
    SilentAudio audio;
    BulletPhysics physics;
    Input input;
    // The game's own trucks and trailers, from the repository's assets folder.
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;

    // `resources_json`: scene entries before the objects, e.g. "\"materials\": {...}".
    explicit DriveWorld(const std::string& objects_json, const std::string& resources_json = "");
    Scene& scene() { return *engine->active_scene(); }
    SceneObject& object(const std::string& name);
    template <class T>
    T& component(const std::string& name) {
        T* c = object(name).get_component<T>();
        if (!c) throw std::runtime_error("no such component on " + name);
        return *c;
    }
    void frames(int n);
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
};

// Scene pieces (JSON objects, to join with commas inside "objects": [...]). The truck, the
// trailers and the touch controls are the game's prefabs (assets/prefabs/), placed.
std::string flat_ground();
// A static slab rising `grade` (0.1 for 10%) toward +Z from z = 0, its top surface at y = 0 there.
std::string ramp_json(float grade);
// The truck at (x, y, z), facing +Z, optionally pitched by `pitch_deg` about X (negative: nose
// up), with extra components added (JSON objects).
std::string truck_json(float x, float y, float z, float pitch_deg = 0.0f,
                       const std::string& extra = "");
// A trailer of `kind`; `leader` empty for a waiting trailer; `hidden` for hitched ones shown later.
std::string trailer_json(const std::string& name, int kind, const std::string& leader, float z,
                         bool hidden, float y = 0.1f, float pitch_deg = 0.0f);
// The on-screen controls of every scheme placed as "Controls" (VehicleControls on it; its
// pieces are "Controls/Gas" and so on).
std::string touch_controls_json();

}  // namespace hr::test
