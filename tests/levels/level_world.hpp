#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/fake_ad_service.hpp"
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
#include "levels/game_manager.hpp"
#include "levels/player_manager.hpp"
#include "levels/truck_controller.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr::test {

// Waits of the level run in headless frames (exactly 1/60 s rounded up each).
inline constexpr int kHalfSecond = 30;
inline constexpr int kThreeSeconds = 180;
inline constexpr int kFiveSeconds = 300;
inline constexpr int kEightSeconds = 480;

// What the small driving scene of these tests holds. Every level n (0 to 15) has its own points:
// the truck starts at x = -150 + 20n, z = -40 facing +Z; the pick-up point stands at z = 40 turned
// by 10n degrees; the destination at z = 150. The pick-up point carries the "Trailer" volume and,
// in a group of their own, the waiting trailers (kind = index), 12 m to its side; the hitched
// trailers of the level run wait hidden for the truck. The truck comes before the set-up in
// the file, so only its being hidden until the set-up shows it puts the level run's start second.
struct LevelScene {
    int waiting_first = 6;   ///< entries of the set-up's first-trailer list
    int waiting_second = 6;  ///< entries of the set-up's second-trailer list
    int hitched = 6;         ///< entries of each of the level run's trailer lists
};
std::string level_scene_json(const LevelScene& scene = {});

// The driving scene above as "GamePlay" (and a bare "MainMenu" to go home to), on real Bullet
// physics with the game's truck, trailer, camera and touch-control prefabs, the vehicle and level
// components, and a fake ad service. The store is written before the scene opens.
struct LevelWorld {
    struct Setup {
        LevelScene scene;
        std::function<void(SettingsStore&)> store;
        std::uint64_t seed = 7;    ///< of the random source
        std::string scene_json{};  ///< another "GamePlay" instead of the one above
    };

    MemoryStore store;
    Log log{false};
    Random random;
    Device device{8000, log};
    SilentAudio audio;
    BulletPhysics physics;
    Input input;
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);
    ComponentRegistry registry;
    FakeAdService ads;
    std::unique_ptr<Engine> engine;

    explicit LevelWorld(const Setup& setup);
    explicit LevelWorld(std::function<void(SettingsStore&)> store_setup = {})
        : LevelWorld(Setup{{}, std::move(store_setup)}) {}
    ~LevelWorld();

    Scene& scene() { return *engine->active_scene(); }
    std::string scene_name() { return engine->active_name(); }
    SceneObject& object(const std::string& name);
    bool shown(const std::string& name) { return object(name).shown_self(); }
    template <class T>
    T& component(const std::string& name) {
        T* c = object(name).get_component<T>();
        if (!c) throw std::runtime_error("no such component on " + name);
        return *c;
    }
    Game_Manager& set_up() { return component<Game_Manager>("Manager"); }
    Player_Manager& run() { return component<Player_Manager>("Truck"); }
    TruckController& assist() { return component<TruckController>("Truck"); }

    // Error lines logged so far (a failing hook or routine logs one).
    std::vector<std::string> errors() const;
    void frames(int n);
    // Puts the truck (and so its body, on the next physics step) at `name`'s place: how these
    // tests drive into and out of trigger volumes.
    void teleport_truck(const std::string& name);
    // Presses (or holds and lets go of) the shown button bound to a handler, as a finger would.
    bool press(const std::string& handler) { return static_cast<bool>(engine->press(handler)); }
    int plays_of(const std::string& clip) const { return audio.plays_of(clip); }
    // Drives the truck into the pick-up volume and waits out the hook-up (3 s and the splash).
    void hook_up();
};

// A store set-up that plays `level` (0 the free drive), optionally in trailer mode `mode`.
std::function<void(SettingsStore&)> playing(int level, std::optional<int> mode = std::nullopt);

}  // namespace hr::test
