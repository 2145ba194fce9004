#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/config.hpp"
#include "app/frame_loop.hpp"
#include "app/options.hpp"
#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/settings_store.hpp"
#include "engine/shared_resources.hpp"
#include "levels/autopilot.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr {

// Every component class that scene files may name.
void register_components(ComponentRegistry& registry);

// Finds the assets folder: --assets, then $HAULROAD_ASSETS, then an "assets" folder next to the
// program or up to three folders above it (a build folder inside the source tree), then the
// working directory. Empty if none holds scenes/build.json.
std::filesystem::path find_assets(const std::string& given, const std::filesystem::path& program);

// The game's services and engine, wired from the command line. The same for windowed and headless
// runs; the windowed platform swaps in its audio backend and URL opener.
class Game {
  public:
    // Makes the audio device; nullptr (no device) falls back to silent audio.
    using AudioFactory = std::function<std::unique_ptr<AudioBackend>(Log&)>;

    // `more_components` registers classes beyond the game's own (tests and tools).
    Game(const Options& options, const std::filesystem::path& program,
         const std::function<void(ComponentRegistry&)>& more_components = {},
         const AudioFactory& make_audio = {});

    Engine& engine() { return *engine_; }
    Log& log() { return log_; }
    SettingsStore& store() { return *store_; }
    Device& device() { return device_; }
    AudioBackend& audio() { return *audio_; }
    Input& input() { return input_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    // The ad network for the life of the process (also in the engine's services as AdService).
    TestAdNetwork& ad_network() { return *ads_; }
    const GameConfig& config() const { return config_; }
    // The trucks and trailer kinds read from the assets folder at start (empty, with the reason,
    // if they could not be read; a scene with a truck then fails to load and says why).
    const TruckCatalog& catalog() const { return catalog_; }

    // Opens --scene, or the first scene of the build list. False if it cannot be loaded.
    bool open_first_scene();
    // The frame loop of headless runs (no window: the QA console steps it); the windowed game
    // runs the same loop with its window as the frontend.
    FrameLoop& headless_loop() { return headless_loop_; }

  private:
    Options options_;
    Log log_;
    std::filesystem::path assets_;
    std::filesystem::path data_dir_;
    std::unique_ptr<SettingsStore> store_;
    Random random_;
    Device device_;
    std::unique_ptr<AudioBackend> audio_;
    std::unique_ptr<PhysicsBackend> physics_;
    Input input_;
    ComponentRegistry registry_;
    // Declared before the engine so they outlive every scene that may still call them.
    GameConfig config_;
    AutopilotRequest autopilot_;
    TruckCatalog catalog_;
    SharedResources shared_;  ///< the truck paint the garage and the driving scene share
    std::unique_ptr<TestAdNetwork> ads_;
    std::unique_ptr<Engine> engine_;
    Frontend no_window_;
    FrameLoop headless_loop_{*this, no_window_};
};

}  // namespace hr
