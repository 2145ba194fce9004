/*
 * Finds the assets folder and wires the game's services and engine together. The constructor's
 * initialisers settle the folders, the settings store, the device, audio and physics; its body
 * then registers the component classes, makes the engine and puts the config, autopilot request,
 * truck catalog, shared resources and ad network into the engine's services. No scene is opened
 * until open_first_scene is called, when all of these are in place. A missing assets folder does
 * not stop construction: it is logged, and the engine gets an empty scene library.
 */
#include "app/game.hpp"

#include <cstdlib>

#include "ads/consent_options.hpp"
#include "engine/bullet_physics.hpp"
#include "engine/camera.hpp"
#include "engine/lighting.hpp"
#include "engine/mesh.hpp"
#include "engine/scenery.hpp"
#include "engine/terrain.hpp"
#include "engine/world_edge.hpp"
#include "frontend/frontend_components.hpp"
#include "levels/levels_components.hpp"
#include "vehicle/settings_reader.hpp"
#include "vehicle/vehicle_components.hpp"

namespace hr {

// The strings are the names scene files use, so renaming a C++ class must leave its string as it
// is.
void register_components(ComponentRegistry& registry) {
    registry.add<RigidBody>("RigidBody");
    registry.add<TriggerVolume>("TriggerVolume");
    registry.add<AudioSource>("AudioSource");
    registry.add<Camera>("Camera");
    registry.add<MeshRenderer>("MeshRenderer");
    registry.add<Terrain>("Terrain");
    registry.add<Road>("Road");
    registry.add<Scenery>("Scenery");
    registry.add<WorldEdge>("WorldEdge");
    register_ads_components(registry);
    register_frontend_components(registry);
    registry.add<Light>("Light");
    registry.add<Sky>("Sky");
    register_vehicle_components(registry);
    register_levels_components(registry);
}

std::filesystem::path find_assets(const std::string& given, const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    // The error_code overload turns a failed lookup into false instead of an exception.
    auto holds_scenes = [](const fs::path& p) {
        std::error_code ec;
        return !p.empty() && fs::is_regular_file(p / "scenes" / "build.json", ec);
    };
    // A folder given by the caller is final: if it holds no scenes the answer is empty, with no
    // search elsewhere. A wrong environment variable, by contrast, falls through to the places
    // below.
    if (!given.empty()) return holds_scenes(given) ? fs::path(given) : fs::path();
    if (const char* env = std::getenv("HAULROAD_ASSETS"); env && *env && holds_scenes(env)) {
        return env;
    }
    std::error_code ec;
    // For /src/build/bin/game the loop tries assets in /src/build/bin, /src/build, /src and then
    // /. If the path cannot be resolved, dir is empty and the loop is skipped.
    fs::path dir = fs::weakly_canonical(program, ec).parent_path();
    for (int up = 0; up <= 3 && !dir.empty(); ++up) {
        if (holds_scenes(dir / "assets")) return dir / "assets";
        dir = dir.parent_path();
    }
    if (holds_scenes(fs::current_path(ec) / "assets")) return fs::current_path(ec) / "assets";
    return {};
}

namespace {
// An assets folder without vehicles (menus only, as some test data) is no error until a scene
// asks for a truck; one whose vehicle files are wrong is, at once.
TruckCatalog load_catalog(const std::filesystem::path& assets, Log& log) {
    std::error_code ec;
    // Both folders must be absent to count as menus only; with just one of them the catalog is
    // still read.
    if (assets.empty() || (!std::filesystem::exists(assets / "trucks", ec) &&
                           !std::filesystem::exists(assets / "trailers", ec))) {
        return TruckCatalog::failed("the assets folder has no trucks/ or trailers/");
    }
    try {
        return TruckCatalog::from_folder(assets);
    } catch (const SettingsError& e) {
        // The reason is logged at once and also kept in the catalog, and construction goes on.
        log.error(e.what());
        return TruckCatalog::failed(e.what());
    }
}

// A negative option means none was given; 0 is used as a real size.
int device_memory(const Options& o) {
    return o.device_memory_mb >= 0 ? o.device_memory_mb : Device::system_memory_mb();
}
// Any other text, the empty one included, means Player, and no error is raised here.
ConsentScript consent_script(const std::string& s) {
    if (s == "ok") return ConsentScript::Accept;
    if (s == "decline") return ConsentScript::Decline;
    if (s == "update-error") return ConsentScript::UpdateError;
    if (s == "form-error") return ConsentScript::FormError;
    return ConsentScript::Player;
}
}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// log has to come before the store, device and audio that take it, and data_dir_ before the store
// opened inside it.
Game::Game(const Options& options, const std::filesystem::path& program,
           const std::function<void(ComponentRegistry&)>& more_components,
           const AudioFactory& make_audio)
    : options_(options),
      log_(true),
      assets_(find_assets(options.assets, program)),
      data_dir_(options.data_dir.empty() ? default_data_dir()
                                         : std::filesystem::path(options.data_dir)),
      store_(SqliteStore::open(data_dir_ / kSettingsFileName, log_)),
      random_(options.seed_given ? options.seed : 0x4861756cULL),
      device_(device_memory(options), log_),
      audio_(make_audio ? make_audio(log_) : nullptr),
      physics_(std::make_unique<BulletPhysics>()) {
    // The engine below is handed *audio_, so a null left by a missing or failing factory must be
    // replaced before that.
    if (!audio_) audio_ = std::make_unique<SilentAudio>();
    register_components(registry_);
    if (more_components) more_components(registry_);
    // Joined to an empty path, "scenes" would mean a folder in the working directory, hence the
    // test first; the config below is guarded likewise.
    SceneLibrary library =
        assets_.empty() ? SceneLibrary() : SceneLibrary::from_folder(assets_ / "scenes");
    if (assets_.empty()) log_.error("no assets folder found (give one with --assets DIR)");
    engine_ = std::make_unique<Engine>(
        EngineServices{*store_, log_, random_, device_, *audio_, *physics_, input_},
        std::move(library), registry_);
    engine_->set_deterministic(options.headless);
    if (!assets_.empty()) config_ = load_game_config(assets_ / "config.json", log_);
    engine_->services().put(config_.links);
    autopilot_.on = options.autopilot;
    engine_->services().put(autopilot_);
    catalog_ = load_catalog(assets_, log_);
    engine_->services().put(catalog_);
    engine_->services().put(shared_);
    // Takes config_.ads, so the config must have been loaded by now.
    ads_ = std::make_unique<TestAdNetwork>(*engine_, log_, config_.ads, device_.memory_mb(),
                                           data_dir_ / kConsentFileName,
                                           consent_script(options.consent));
    ads_->set_deterministic(options.headless);
    // The explicit type registers the network under its interface, not its own class.
    engine_->services().put<AdService>(*ads_);
    if (!options.headless) device_.set_url_opener(open_url_with_desktop);
}

// A named scene that fails to open returns false; it does not fall back to the first one.
bool Game::open_first_scene() {
    if (!options_.scene.empty()) return engine_->open(options_.scene);
    return engine_->open(0);
}

}  // namespace hr
