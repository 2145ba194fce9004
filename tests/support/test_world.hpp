#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/settings_store.hpp"

namespace hr::test {

// What happened, in order, as "what:object@frame" lines; shared by the probe components below.
struct Journal {
    static inline std::vector<std::string> lines;
    static inline const Clock* clock = nullptr;
    static void add(const std::string& what, const SceneObject& o);
    static bool has(const std::string& line);
    static int index_of(const std::string& prefix);  // first line starting with it, -1 if none
    static void clear() { lines.clear(); }
};

// Records every hook it gets.
class Probe : public Component {
  public:
    static void reflect(Reflect<Probe>& r);
    static inline int destroyed = 0;
    void start() override;
    void update() override;
    void on_shown() override;
    void on_hidden() override;
    void on_trigger_enter(SceneObject& other) override;
    void on_trigger_exit(SceneObject& other) override;
    ~Probe() override { ++destroyed; }
    bool log_updates = true;
};

// Starts a routine "Wait" in start(): records "wait-begin", waits `secs`, records "wait-end",
// waits `secs2` (when > 0) and records "wait-end2". Handlers: stop_wait, hide_self, load_next.
class Waiter : public Component {
  public:
    double secs = 3.0;
    double secs2 = 0.0;
    std::string next;
    static void reflect(Reflect<Waiter>& r);
    // Stands for a component that checks what its fields name beyond the scene once loaded.
    void loaded() override {
        if (next == "refused") throw FieldError("field 'next': 'refused' is not known");
    }
    void start() override { start_routine("Wait"); }
    Routine Wait();
    void stop_wait() { stop_routine("Wait"); }
    void hide_self() { object().hide(); }
    void load_next() { ctx().scenes.load(next); }
    void load_next_background() { ctx().scenes.load(next, LoadMode::Background); }
    void ping() { Journal::add("ping", object()); }
    void invoke_ping() { invoke("ping", 0.25); }
};

// The target of a press-and-hold button, as the driving scene's horn: sounding while held.
class Horn : public Component {
  public:
    bool sounding = false;
    int presses = 0;
    int releases = 0;
    static void reflect(Reflect<Horn>& r);
    void horn_pointer_down() {
        sounding = true;
        ++presses;
    }
    void horn_pointer_up() {
        sounding = false;
        ++releases;
    }
};

// Shows `target` from its start() (or from its first update when `in_update`).
class Shower : public Component {
  public:
    SceneObject* target = nullptr;
    bool in_update = false;
    static void reflect(Reflect<Shower>& r);
    void start() override;
    void update() override;
};

// A component with every kind of field, for loading tests.
class AllFields : public Component {
  public:
    SceneObject* obj = nullptr;
    std::vector<SceneObject*> objs;
    int count = 0;
    float ratio = 0.0f;
    bool flag = false;
    std::string text;
    Widget* label = nullptr;
    Material* material = nullptr;
    std::vector<Material*> materials;
    Texture* texture = nullptr;
    std::vector<Texture*> textures;
    SoundClip* sound = nullptr;
    glm::vec3 offset{0.0f};
    AudioSource* source = nullptr;
    SceneObject* maybe = nullptr;
    static void reflect(Reflect<AllFields>& r);
    void poke() { ++count; }
};

// Optional references and a few values, for prefab tests: what a placed copy points at and holds.
// Handlers pick_1 to pick_3 record which was pressed.
class Refs : public Component {
  public:
    SceneObject* to = nullptr;
    std::vector<SceneObject*> others;
    int count = 0;
    std::string text;
    Material* paint = nullptr;
    glm::vec3 offset{0.0f};
    int picked = 0;
    static void reflect(Reflect<Refs>& r);
    void pick_1() { picked = 1; }
    void pick_2() { picked = 2; }
    void pick_3() { picked = 3; }
};

void register_test_components(ComponentRegistry& r);

// An engine on fakes: memory store, silent audio, overlap physics, quiet log.
struct TestWorld {
    MemoryStore store;
    Log log{false};
    Random random{7};
    Device device{8000, log};
    SilentAudio audio;
    OverlapPhysics physics;
    Input input;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;

    using Texts = std::vector<std::pair<std::string, std::string>>;
    // The scenes, by name and text, in build order (and the prefabs they may place).
    explicit TestWorld(std::initializer_list<std::pair<std::string, std::string>> scenes = {})
        : TestWorld(Texts(scenes), Texts()) {}
    TestWorld(const Texts& scenes, const Texts& prefabs);
    explicit TestWorld(SceneLibrary library);
    Scene& scene() { return *engine->active_scene(); }
    void frames(int n);
    long long frame() const { return engine->clock().frame(); }
    std::vector<std::string> errors() const;
};

}  // namespace hr::test
