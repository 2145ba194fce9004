/*
 * Turns scene names into JSON text, builds scenes from it, and drives the active scene and the
 * overlay through each frame. Opening a scene goes straight to replace_with, while load only
 * stores a request in pending_ that the end of the frame carries out through the same
 * replace_with. Component code that asks for a load therefore keeps its own scene until the
 * frame's work is done. Scene-building errors travel as exceptions up to replace_with, which logs
 * them and keeps the current scene.
 */
#include "engine/engine.hpp"

#include <fstream>
#include <sstream>

#include "engine/json_text.hpp"
#include "engine/log.hpp"

namespace hr {

using nlohmann::json;

namespace {

// The longest build list and build file read: a handful of scenes, written by hand.
constexpr std::size_t kMaxBuildScenes = 256;
constexpr std::streamsize kMaxBuildFileBytes = 64 * 1024;

// The scenes of a build file in order; throws std::runtime_error naming the entry that is wrong.
std::vector<std::string> read_build_list(const std::filesystem::path& folder) {
    std::ifstream in(folder / "build.json", std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    std::string text(static_cast<std::size_t>(kMaxBuildFileBytes) + 1, '\0');
    // Asks for one byte more than the limit: a file of exactly 65536 bytes passes, while a longer
    // one fills the extra byte and is refused without being read whole.
    in.read(text.data(), kMaxBuildFileBytes + 1);
    if (in.gcount() > kMaxBuildFileBytes) {
        throw std::runtime_error("larger than " + std::to_string(kMaxBuildFileBytes) + " bytes");
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    json doc;
    try {
        doc = parse_json_text(text);
    } catch (const JsonTextError& e) {
        // Rethrown as std::runtime_error because that is the type from_folder catches.
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    const char* shape = R"(needs {"scenes": ["NAME", ...]})";
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
        throw std::runtime_error(shape);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "scenes") throw std::runtime_error("unknown entry '" + it.key() + "'");
    }
    const json& scenes = doc["scenes"];
    if (scenes.empty() || scenes.size() > kMaxBuildScenes) {
        throw std::runtime_error("'scenes' holds 1 to " + std::to_string(kMaxBuildScenes) +
                                 " names, not " + std::to_string(scenes.size()));
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const std::string at = "'scenes' entry " + std::to_string(i);
        const json& n = scenes[i];
        if (!n.is_string() || !plain_file_name(n.get_ref<const std::string&>())) {
            // The replace handler keeps dump from throwing on text that is not valid UTF-8, so the
            // message still gets out.
            throw std::runtime_error(at + " (" +
                                     n.dump(-1, ' ', false, json::error_handler_t::replace) +
                                     ") is not a scene's name (a plain word)");
        }
        const std::string& name = n.get_ref<const std::string&>();
        std::error_code ec;
        // With the error_code overload, a lookup that fails counts as a missing file and gets this
        // message with the entry's position.
        if (!std::filesystem::is_regular_file(folder / (name + ".json"), ec))
            throw std::runtime_error(at + " names '" + name + "', which has no " + name + ".json");
        out.push_back(name);
    }
    return out;
}

}  // namespace

SceneLibrary SceneLibrary::from_folder(const std::filesystem::path& folder) {
    SceneLibrary lib;
    lib.folder_ = folder;
    // The sibling folder is worked out from the path text alone: assets/scenes gives
    // assets/prefabs. Nothing checks here that it exists.
    lib.prefab_folder_ = folder.parent_path() / "prefabs";
    // A folder of scenes without a build list opens its scenes by name only.
    std::error_code ec;
    if (!std::filesystem::exists(folder / "build.json", ec)) return lib;
    try {
        // Assigned only once the whole list has been read, so a throw leaves build_list_ empty and
        // build_count() at 0.
        lib.build_list_ = read_build_list(folder);
    } catch (const std::runtime_error& e) {
        lib.error_ = (folder / "build.json").string() + ": " + e.what();
    }
    return lib;
}

// Gives the first match if a name is listed twice, and -1 for a scene outside the list, which can
// still be opened by name.
int SceneLibrary::build_index_of(std::string_view name) const {
    for (std::size_t i = 0; i < build_list_.size(); ++i) {
        if (build_list_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

namespace {
// Given texts come first and hide a file of the same name; they are matched without the plain-name
// check, which guards only the path built below. An empty folder, as in a default-built library,
// means there are no files to look in.
std::optional<std::string> read_named(const std::map<std::string, std::string, std::less<>>& texts,
                                      const std::filesystem::path& folder, std::string_view name) {
    if (auto it = texts.find(name); it != texts.end()) return it->second;
    if (!plain_file_name(name) || folder.empty()) return std::nullopt;
    std::ifstream in(folder / (std::string(name) + ".json"), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::optional<std::string> SceneLibrary::text(std::string_view name) const {
    return read_named(texts_, folder_, name);
}

std::optional<std::string> SceneLibrary::prefab_text(std::string_view name) const {
    return read_named(prefab_texts_, prefab_folder_, name);
}

// ctx_ keeps references to clock_, services_ and this engine itself, so the engine must stay at
// one address while any scene lives. The overlay is made in the body, once ctx_ is complete.
Engine::Engine(EngineServices services, SceneLibrary library, const ComponentRegistry& registry)
    : svc_(services),
      ctx_{clock_,         services.store,   services.log, services.random, services.device,
           services.audio, services.physics, *this,        services_,       services.input},
      library_(std::move(library)),
      registry_(&registry) {
    overlay_ = std::make_unique<Scene>("Overlay", -1, ctx_);
    overlay_->activate();
    if (!library_.error().empty()) svc_.log.error(library_.error());
}

Engine::~Engine() {
    if (pending_ && pending_->parsed.valid()) pending_->parsed.wait();
    // The scenes are ended by hand because holds_ and focus_ are declared after them and would
    // otherwise be destroyed first.
    active_.reset();
    overlay_.reset();
}

// A null `parsed` means read and parse the text now; otherwise the caller's document is used and
// must last until the return. Throws on failure. Prefab texts are looked up here on the calling
// thread, even for a background load.
std::unique_ptr<Scene> Engine::make_scene(const std::string& name, const json* parsed) {
    json doc;
    if (!parsed) {
        auto text = library_.text(name);
        if (!text) throw SceneLoadError("scene '" + name + "': no such scene");
        doc = parse_scene_text(name, *text);
        parsed = &doc;
    }
    const PrefabSource prefabs = [this](std::string_view n) { return library_.prefab_text(n); };
    return build_scene(name, library_.build_index_of(name), *parsed, ctx_, *registry_, prefabs);
}

bool Engine::replace_with(const std::string& name, const json* parsed) {
    std::unique_ptr<Scene> next;
    try {
        next = make_scene(name, parsed);
    } catch (const std::exception& e) {
        // A scene that cannot load leaves the current one running, and says why.
        last_load_error_ = e.what();
        svc_.log.error(e.what());
        return false;
    }
    // The old scene ends before the new one comes alive: its routines end and its bodies leave
    // the physics world before the new scene's bodies arrive.
    if (active_) {
        // Both must let go of the old scene while it still exists, before the reset below.
        holds_.forget(*active_);
        focus_.forget(*active_);
    }
    active_.reset();
    active_ = std::move(next);
    // Runs after active_ is set, so code woken by activation already sees the new scene's name and
    // build index.
    active_->activate();
    return true;
}

bool Engine::open(std::string_view name) {
    return replace_with(std::string(name), nullptr);
}

bool Engine::open(int build_index) {
    if (build_index < 0 || build_index >= build_count()) {
        last_load_error_ = no_scene_at(build_index);
        svc_.log.error(last_load_error_);
        return false;
    }
    return open(library_.build_list()[static_cast<std::size_t>(build_index)]);
}

void Engine::load(std::string_view name, LoadMode mode) {
    Request r{std::string(name), mode, {}};
    // The text is fetched on the calling thread and moved into the task, so the worker never
    // touches library_. A missing scene or bad JSON throws inside the task, and the future carries
    // that to apply_pending_load.
    if (mode == LoadMode::Background) {
        // Reading and parsing happen on a worker; building the scene stays on the main thread.
        std::optional<std::string> text = library_.text(name);
        std::string n(name);
        r.parsed = std::async(std::launch::async, [text = std::move(text), n]() -> json {
                       if (!text) throw SceneLoadError("scene '" + n + "': no such scene");
                       return parse_scene_text(n, *text);
                   }).share();
    }
    // A newer request replaces the older one, but first lets its worker finish. A Replace request
    // has no valid future, so there is nothing to wait for.
    if (pending_ && pending_->parsed.valid()) pending_->parsed.wait();
    pending_ = std::move(r);
}

void Engine::load(int build_index, LoadMode mode) {
    if (build_index < 0 || build_index >= build_count()) {
        svc_.log.error(no_scene_at(build_index));
        // An earlier pending request stays in place when the index is out of range.
        return;
    }
    load(library_.build_list()[static_cast<std::size_t>(build_index)], mode);
}

std::string Engine::no_scene_at(int build_index) const {
    std::string why = "no scene at build index " + std::to_string(build_index);
    if (!library_.error().empty()) why += " (" + library_.error() + ")";
    return why;
}

int Engine::active_build_index() const {
    return active_ ? active_->build_index() : -1;
}
std::string Engine::active_name() const {
    return active_ ? active_->name() : std::string();
}

UiHit Engine::hit_test(glm::vec2 ref) const {
    return UiStack(active_.get(), *overlay_).at(ref);
}

UiHit Engine::tap(glm::vec2 ref) {
    focus_.hide();
    const UiHit hit = hit_test(ref);
    if (hit.button) press_button(*hit.button);
    return hit;
}

// Takes the first matching button with a free point. If all are covered, it reports the first of
// them with what covers it and leaves `pressed` unset. With A covered and B free, A is noted, then
// B is pressed and overwrites the result.
UiPress Engine::press(std::string_view handler) {
    UiPress out;
    const UiStack stack(active_.get(), *overlay_);
    for (SceneObject* b : shown_buttons_for(active_.get(), *overlay_, handler)) {
        const Widget& w = *b->widget();
        if (w.handler != handler || !w.method || !w.target) continue;
        if (stack.press_point(*b)) {
            focus_.hide();
            out.button = b;
            out.cover = nullptr;
            out.pressed = press_button(*b);
            return out;
        }
        if (!out.button) {
            out.button = b;
            out.cover = cover_of(stack.at(layout_rect(*b).center()).top, *b);
        }
    }
    return out;
}

UiPress Engine::hold(std::string_view handler, bool down) {
    UiPress out;
    const UiStack stack(active_.get(), *overlay_);
    for (SceneObject* b : shown_buttons_for(active_.get(), *overlay_, handler)) {
        // Letting go skips the cover test, so a button that became covered while held can still be
        // released.
        if (!down || stack.press_point(*b)) {
            holds_.set(*b, down);
            out.button = b;
            out.cover = nullptr;
            out.pressed = true;
            return out;
        }
        if (!out.button) {
            out.button = b;
            out.cover = cover_of(stack.at(layout_rect(*b).center()).top, *b);
        }
    }
    return out;
}

bool Engine::key(UiKey key) {
    return focus_.key(key, active_.get(), *overlay_);
}

void Engine::step_physics() {
    // Steps due by the end of this frame, counted from game time so the count never drifts:
    // with the headless frame and 120 Hz this is exactly two steps a frame.
    const int rate = svc_.physics.rate_hz();
    if (rate <= 0) return;
    // The delta is added because game time moves on only in end_frame, after this step.
    const Nanos t = clock_.now() + clock_.delta() - physics_epoch_;
    // Whole seconds and the remainder are scaled apart to keep the products small. At 120 Hz, t =
    // 1.5 s gives 120 + 60 = 180 steps.
    const std::int64_t due =
        (t / kNanosPerSecond) * rate + ((t % kNanosPerSecond) * rate) / kNanosPerSecond;
    std::int64_t steps = due - physics_steps_done_;
    // After a long stall (a debugger, a slow disk) run a bounded catch-up instead of freezing.
    constexpr std::int64_t kMaxStepsPerFrame = 8;
    if (steps > kMaxStepsPerFrame) {
        // Steps beyond the cap are dropped, not postponed. With due 100 and 80 done, 20 are owed:
        // the count jumps to 92 and 8 steps bring it to 100.
        physics_steps_done_ = due - kMaxStepsPerFrame;
        steps = kMaxStepsPerFrame;
    }
    const double dt = 1.0 / rate;
    for (std::int64_t i = 0; i < steps; ++i) {
        // Cleared for each step, so a step's events are delivered once, before the next step runs.
        // Events of bodies in other scenes are ignored.
        trigger_events_.clear();
        svc_.physics.step(dt, trigger_events_);
        ++physics_steps_done_;
        for (const TriggerEvent& e : trigger_events_) {
            Scene& s = e.body->scene();
            if (&s == active_.get() || &s == overlay_.get()) s.dispatch_trigger(e);
        }
    }
}

void Engine::apply_pending_load() {
    if (!pending_) return;
    // In deterministic mode this poll is skipped and get() below blocks until the parse is done.
    if (pending_->mode == LoadMode::Background && !deterministic_ &&
        pending_->parsed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;  // still reading: the current scene runs on
    }
    // Taken out of pending_ before the swap, so a load requested while the new scene comes alive
    // is kept for a later frame instead of being erased.
    Request r = std::move(*pending_);
    pending_.reset();
    if (r.mode == LoadMode::Background) {
        json doc;
        try {
            // Rethrows whatever the worker threw; the current scene then runs on.
            doc = r.parsed.get();
        } catch (const std::exception& e) {
            last_load_error_ = e.what();
            svc_.log.error(e.what());
            return;
        }
        replace_with(r.name, &doc);
    } else {
        replace_with(r.name, nullptr);
    }
}

void Engine::frame(Nanos real_ns) {
    clock_.begin_frame(real_ns);
    // These pointers hold for the whole frame because load only queues a request. The active one
    // is null when no scene is open.
    Scene* scenes[] = {active_.get(), overlay_.get()};
    for (Scene* s : scenes) {
        if (s) s->run_starts();
    }
    Input& input = svc_.input;
    holds_.track_fingers(input.touches, active_.get(), *overlay_);
    for (Scene* s : scenes) {
        if (s) s->run_input();
    }
    input.resolve_drive();
    for (Scene* s : scenes) {
        if (s) s->run_updates();
    }
    for (Scene* s : scenes) {
        if (s) s->run_routines();
    }
    step_physics();
    for (Scene* s : scenes) {
        if (s) s->run_late_updates();
    }
    // Must follow the last use of `scenes`, since the swap destroys the old active scene.
    apply_pending_load();
    clock_.end_frame();
}

}  // namespace hr
