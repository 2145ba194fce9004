#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.hpp"
#include "engine/physics.hpp"
#include "engine/scene.hpp"
#include "engine/scene_file.hpp"
#include "engine/time.hpp"
#include "engine/ui_input.hpp"

namespace hr {

class AudioBackend;
class Device;
class Log;
class Random;
class SettingsStore;

enum class LoadMode {
    Replace,     ///< a plain load
    Background,  ///< the file is read and parsed off the main thread while the old scene runs on
};

// Where scene files come from: a folder of NAME.json files with a build list, plus scenes given as
// text (tests, development tools); and the prefabs they place, from the `prefabs` folder beside
// the scenes' (assets/scenes/, assets/prefabs/) or given as text.
class SceneLibrary {
  public:
    SceneLibrary() = default;
    // Reads `folder/build.json` ({"scenes": ["NAME", ...]}) if there is one; prefabs come from
    // `folder/../prefabs`. A build list that cannot be read whole is no build list at all (a
    // list with an entry missing would shift every scene after it), and error() says why.
    static SceneLibrary from_folder(const std::filesystem::path& folder);
    // Why the build list could not be read, naming the file and the entry; empty if it was.
    const std::string& error() const { return error_; }

    void set_build_list(std::vector<std::string> names) { build_list_ = std::move(names); }
    void add_text(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }
    void add_prefab_text(std::string name, std::string text) {
        prefab_texts_[std::move(name)] = std::move(text);
    }

    const std::vector<std::string>& build_list() const { return build_list_; }
    int build_index_of(std::string_view name) const;
    // The file's text; nullopt if there is no such scene. Names are plain identifiers, never
    // paths, so a name cannot reach outside the scene folder.
    std::optional<std::string> text(std::string_view name) const;
    // A prefab's text, the same way: given texts first, then `NAME.json` in the prefab folder.
    std::optional<std::string> prefab_text(std::string_view name) const;
    static bool valid_name(std::string_view name) { return plain_file_name(name); }

  private:
    std::filesystem::path folder_;
    std::filesystem::path prefab_folder_;
    std::vector<std::string> build_list_;
    std::string error_;
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, std::string, std::less<>> prefab_texts_;
};

// Scene loading as components see it. A requested load takes effect at the end of the frame;
// when several are requested in one frame, the last one wins.
class SceneManager {
  public:
    virtual ~SceneManager() = default;
    virtual void load(std::string_view name, LoadMode mode = LoadMode::Replace) = 0;
    virtual void load(int build_index, LoadMode mode = LoadMode::Replace) = 0;
    virtual int active_build_index() const = 0;
    virtual std::string active_name() const = 0;
    virtual int build_count() const = 0;
};

struct EngineServices {
    SettingsStore& store;
    Log& log;
    Random& random;
    Device& device;
    AudioBackend& audio;
    PhysicsBackend& physics;
    Input& input;
};

// The engine: the scenes and one frame of the game, the same windowed and headless (the frame
// loop in app/ runs it between pumping events and presenting).
//
// Frame order: pending starts; input (fingers hold widgets, touch controls read them, the
// frame's driving input is resolved); per-frame updates; routines whose wait has elapsed; fixed
// physics steps with their trigger events; late updates (cameras); then a requested scene load
// takes effect, and game time advances by the frame's scaled length. The overlay scene runs
// after the active scene in each step and survives scene loads.
class Engine final : public SceneManager {
  public:
    Engine(EngineServices services, SceneLibrary library, const ComponentRegistry& registry);
    ~Engine() override;

    // Headless runs wait for background loads at the end of the frame that asked for them, so
    // that every run is repeatable.
    void set_deterministic(bool on) { deterministic_ = on; }

    // Opens the first scene at once (before the first frame). False, with the error logged, if
    // it cannot be loaded.
    bool open(std::string_view name);
    bool open(int build_index);

    // Runs one frame of `real_ns` unscaled length.
    void frame(Nanos real_ns);

    Scene* active_scene() const { return active_.get(); }
    Scene& overlay() const { return *overlay_; }
    Context& context() { return ctx_; }
    Clock& clock() { return clock_; }
    ServiceSet& services() { return services_; }
    const SceneLibrary& library() const { return library_; }
    // What a finger at a point of the layout (reference px) would touch: the overlay is drawn
    // over the active scene.
    UiHit hit_test(glm::vec2 ref) const;
    // A tap at a point, pressed and let go there at once: presses the button on top there (its
    // tap handler), if any, and says what was hit.
    UiHit tap(glm::vec2 ref);
    // Presses the shown button bound to `handler` as a finger would: at the point of it nearest
    // its centre that nothing covers (UiStack::press_point). Overlay first, then the active scene.
    UiPress press(std::string_view handler);
    // Holds down (or lets go of) the shown button bound to `handler` as its tap, down or up
    // handler, as a finger on it would: the QA console's `down` and `up`. A finger cannot go down
    // on a covered button; letting go always works. The button is null if none is shown.
    UiPress hold(std::string_view handler, bool down);
    // A navigation key (arrows, Enter, Escape; a gamepad's d-pad, A and B). False when the keys
    // do not work the UI now (a driving scene with nothing on the overlay to press).
    bool key(UiKey key);
    // The focused button while the focus is shown, for drawing it; a finger hides the focus.
    SceneObject* focused_button() const { return focus_.focused(active_.get(), *overlay_); }
    void hide_focus() { focus_.hide(); }

    // The last scene-load error, for the QA console.
    const std::string& last_load_error() const { return last_load_error_; }

    // SceneManager
    void load(std::string_view name, LoadMode mode = LoadMode::Replace) override;
    void load(int build_index, LoadMode mode = LoadMode::Replace) override;
    int active_build_index() const override;
    std::string active_name() const override;
    int build_count() const override { return static_cast<int>(library_.build_list().size()); }

  private:
    struct Request {
        std::string name;
        LoadMode mode;
        std::shared_future<nlohmann::json> parsed;  // background loads only
    };
    std::unique_ptr<Scene> make_scene(const std::string& name, const nlohmann::json* parsed);
    bool replace_with(const std::string& name, const nlohmann::json* parsed);
    void apply_pending_load();
    std::string no_scene_at(int build_index) const;
    void step_physics();

    Clock clock_;
    ServiceSet services_;
    EngineServices svc_;
    Context ctx_;
    SceneLibrary library_;
    const ComponentRegistry* registry_;
    std::unique_ptr<Scene> overlay_;
    std::unique_ptr<Scene> active_;
    std::optional<Request> pending_;
    bool deterministic_ = false;
    std::int64_t physics_steps_done_ = 0;
    Nanos physics_epoch_ = 0;
    std::vector<TriggerEvent> trigger_events_;
    WidgetHolds holds_;
    UiFocus focus_;
    std::string last_load_error_;
};

}  // namespace hr
