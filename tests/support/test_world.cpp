/*
 * Backs the engine tests with components that leave a trace and a world to run them in. A
 * TestWorld turns scene and prefab texts into a library, registers the component types and builds
 * an engine over its own fakes. As frames run, the components' hooks write lines to the Journal,
 * which a test then searches for what happened, in which order and at which frame. The Journal and
 * the count of destroyed probes are static, so they belong to the TestWorld built last.
 */
#include "support/test_world.hpp"

#include "engine/camera.hpp"
#include "engine/mesh.hpp"
#include "engine/scenery.hpp"
#include "engine/terrain.hpp"

#include <algorithm>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr::test {

// With no clock set the frame is written as -1. A start of object "A" at frame 2 gives
// "start:A@2".
void Journal::add(const std::string& what, const SceneObject& o) {
    lines.push_back(what + ":" + o.name() + "@" + std::to_string(clock ? clock->frame() : -1));
}
// Matches the whole line, frame number included; use index_of when the frame is not known.
bool Journal::has(const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
int Journal::index_of(const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // starts-with test. An empty prefix matches the first line.
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

void Probe::reflect(Reflect<Probe>& r) {
    r.field("log_updates", &Probe::log_updates);
}
void Probe::start() {
    Journal::add("start", object());
}
void Probe::update() {
    if (log_updates) Journal::add("update", object());
}
void Probe::on_shown() {
    Journal::add("shown", object());
}
void Probe::on_hidden() {
    Journal::add("hidden", object());
}
// The other object goes in the brackets and the probe's own after the colon:
// "enter[Truck]:Gate@5".
void Probe::on_trigger_enter(SceneObject& other) {
    Journal::add("enter[" + other.name() + "]", object());
}
void Probe::on_trigger_exit(SceneObject& other) {
    Journal::add("exit[" + other.name() + "]", object());
}

// The routine's name must stay equal to the one that start() and stop_wait() pass, and "ping" to
// the one in invoke_ping().
void Waiter::reflect(Reflect<Waiter>& r) {
    r.field("secs", &Waiter::secs, {0, 86400, "s"})
        .field("secs2", &Waiter::secs2, {0, 86400, "s"})
        .field("next", &Waiter::next)
        .handler("stop_wait", &Waiter::stop_wait)
        .handler("hide_self", &Waiter::hide_self)
        .handler("load_next", &Waiter::load_next)
        .handler("load_next_background", &Waiter::load_next_background)
        .handler("ping", &Waiter::ping)
        .handler("invoke_ping", &Waiter::invoke_ping)
        .routine("Wait", &Waiter::Wait);
}

Routine Waiter::Wait() {
    Journal::add("wait-begin", object());
    co_await seconds(secs);
    Journal::add("wait-end", object());
    // Read only after the first wait is over, so a value changed during that wait still counts. At
    // the default of 0 the routine ends after "wait-end".
    if (secs2 > 0) {
        co_await seconds(secs2);
        Journal::add("wait-end2", object());
    }
}

void Shower::reflect(Reflect<Shower>& r) {
    r.field("target", &Shower::target).field("in_update", &Shower::in_update);
}
void Shower::start() {
    Journal::add("start", object());
    if (!in_update) target->show();
}
void Shower::update() {
    // The check keeps the call and its journal line from repeating each frame while the target is
    // shown; if something hides the target, the next update shows it again.
    if (in_update && !target->shown_self()) {
        Journal::add("show-in-update", object());
        target->show();
    }
}

// optional() takes no name and qualifies the field just before it, here "maybe", so keep the two
// together when adding fields.
void AllFields::reflect(Reflect<AllFields>& r) {
    r.field("obj", &AllFields::obj)
        .field("objs", &AllFields::objs)
        .field("count", &AllFields::count, {-1000000, 1000000})
        .field("ratio", &AllFields::ratio, {-1000000, 1000000})
        .field("flag", &AllFields::flag)
        .field("text", &AllFields::text)
        .field("label", &AllFields::label)
        .field("material", &AllFields::material)
        .field("materials", &AllFields::materials)
        .field("texture", &AllFields::texture)
        .field("textures", &AllFields::textures)
        .field("sound", &AllFields::sound)
        .field("offset", &AllFields::offset, {-1000000, 1000000, "m"})
        .field("source", &AllFields::source)
        .field("maybe", &AllFields::maybe)
        .optional()
        .handler("poke", &AllFields::poke);
}

void Horn::reflect(Reflect<Horn>& r) {
    r.field("sounding", &Horn::sounding)
        .field("presses", &Horn::presses, {0, 1000000})
        .field("releases", &Horn::releases, {0, 1000000})
        .handler("horn_pointer_down", &Horn::horn_pointer_down)
        .handler("horn_pointer_up", &Horn::horn_pointer_up);
}

// "to" and "paint" are the optional ones. The picked value is not listed, so tests read it from
// the component itself.
void Refs::reflect(Reflect<Refs>& r) {
    r.field("to", &Refs::to)
        .optional()
        .field("others", &Refs::others)
        .field("count", &Refs::count, {-1000000, 1000000})
        .field("text", &Refs::text)
        .field("paint", &Refs::paint)
        .optional()
        .field("offset", &Refs::offset, {-1000000, 1000000, "m"})
        .handler("pick_1", &Refs::pick_1)
        .handler("pick_2", &Refs::pick_2)
        .handler("pick_3", &Refs::pick_3);
}

// The strings are the type names that scene texts use for components; renaming one breaks the
// texts that mention it.
void register_test_components(ComponentRegistry& r) {
    r.add<Horn>("Horn");
    r.add<Probe>("Probe");
    r.add<Waiter>("Waiter");
    r.add<Shower>("Shower");
    r.add<AllFields>("AllFields");
    r.add<Refs>("Refs");
    r.add<RigidBody>("RigidBody");
    r.add<TriggerVolume>("TriggerVolume");
    r.add<AudioSource>("AudioSource");
    r.add<Camera>("Camera");
    r.add<MeshRenderer>("MeshRenderer");
    r.add<Terrain>("Terrain");
    r.add<Road>("Road");
    r.add<Scenery>("Scenery");
}

namespace {
// Scenes enter the build list in the order given, while prefabs are added to the library but stay
// off that list.
SceneLibrary library_of(const TestWorld::Texts& scenes, const TestWorld::Texts& prefabs) {
    SceneLibrary lib;
    std::vector<std::string> build;
    for (auto& [name, text] : scenes) {
        build.push_back(name);
        lib.add_text(name, text);
    }
    for (auto& [name, text] : prefabs)
        lib.add_prefab_text(name, text);
    lib.set_build_list(build);
    return lib;
}
}  // namespace

TestWorld::TestWorld(const Texts& scenes, const Texts& prefabs)
    : TestWorld(library_of(scenes, prefabs)) {}

TestWorld::TestWorld(SceneLibrary lib) {
    // Done before the engine is built, as the engine is handed this registry.
    register_test_components(registry);
    engine =
        std::make_unique<Engine>(EngineServices{store, log, random, device, audio, physics, input},
                                 std::move(lib), registry);
    engine->set_deterministic(true);
    // The resets come after the engine is built, so whatever was recorded up to then, by an
    // earlier world too, is dropped and each test starts from an empty journal.
    Journal::clear();
    Journal::clock = &engine->clock();
    Probe::destroyed = 0;
}

// Every frame gets the same time step, so results do not depend on the speed of the machine. Zero
// or a negative count runs nothing.
void TestWorld::frames(int n) {
    for (int i = 0; i < n; ++i)
        engine->frame(kHeadlessFrameNs);
}

// Copies the texts of error entries only, in log order; the result is empty when there are none.
std::vector<std::string> TestWorld::errors() const {
    std::vector<std::string> out;
    for (auto& l : log.peek()) {
        if (l.level == Log::Level::Error) out.push_back(l.text);
    }
    return out;
}

}  // namespace hr::test
