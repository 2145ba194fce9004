/*
 * Turns pieces of scene JSON into a running world that tests step frame by frame. The builder
 * functions return object texts, which the constructor wraps into one scene called "Drive", adds
 * to the library read from the assets folder and opens. Component types, the scene and the catalog
 * all have to be in place before that opening. Afterwards a test changes the input, steps the
 * frames and looks objects up by name; a failed load or an unknown name throws.
 */
#include "vehicle/drive_world.hpp"

#include <cmath>
#include <filesystem>
#include <sstream>

#include "app/game.hpp"
#include "support/test_world.hpp"

namespace hr::test {

DriveWorld::DriveWorld(const std::string& objects_json, const std::string& resources_json) {
    // Every component the game's scenes may name, and the tests' own probes.
    register_components(registry);
    register_test_components(registry);
    // The game's own prefabs: the rig the tests drive is the one the scenes place.
    SceneLibrary lib = SceneLibrary::from_folder(std::filesystem::path(HR_ASSETS_DIR) / "scenes");
    // With no resources the text is just {"objects": [...]}; otherwise they go in front, followed
    // by the comma that joins the two.
    lib.add_text("Drive", "{" + (resources_json.empty() ? "" : resources_json + ", ") +
                              "\"objects\": [" + objects_json + "]}");
    lib.set_build_list({"Drive"});
    engine =
        std::make_unique<Engine>(EngineServices{store, log, random, device, audio, physics, input},
                                 std::move(lib), registry);
    engine->set_deterministic(true);
    engine->services().put(catalog);
    // The journal is static and so shared by all worlds in the process. Clearing it before the
    // scene opens drops an earlier world's lines but keeps what this load writes.
    Journal::clear();
    Journal::clock = &engine->clock();
    if (!engine->open("Drive")) throw std::runtime_error(engine->last_load_error());
}

SceneObject& DriveWorld::object(const std::string& name) {
    SceneObject* o = scene().find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
}

void DriveWorld::frames(int n) {
    for (int i = 0; i < n; ++i) {
        engine->frame(kHeadlessFrameNs);
        // Closing the input after each single frame, not once after the loop, makes n steps equal
        // n separate frames.
        input.end_frame();
    }
}

namespace {
std::string vec(float x, float y, float z) {
    std::ostringstream s;
    s << "[" << x << ", " << y << ", " << z << "]";
    return s.str();
}
}  // namespace

std::string flat_ground() {
    return R"({"name": "Ground", "components": [{"type": "Terrain", "fields":
        {"size": 800, "resolution": 17, "max_height": 0, "roads": []}}]})";
}

std::string ramp_json(float grade) {
    const float angle = std::atan(grade) * 180.0f / 3.14159265f;
    const float length = 400.0f, thick = 2.0f;
    // The slab's top face passes through the origin; its centre lies half a length up the slope
    // and half a thickness below the surface.
    const float c = std::cos(std::atan(grade)), s = std::sin(std::atan(grade));
    // At a grade of 0.1 the cosine is 0.995 and the sine 0.0995, so the centre lies at z = 199.1
    // and y = 18.9.
    const float cz = length * 0.5f * c + thick * 0.5f * s;
    const float cy = length * 0.5f * s - thick * 0.5f * c;
    return R"({"name": "Ramp", "position": )" + vec(0, cy, cz) + R"(, "rotation": )" +
           vec(-angle, 0, 0) +
           R"(, "components": [{"type": "RigidBody", "fields": {"mass": 0, "size": )" +
           vec(30, thick, length) + R"(, "friction": 0.9}}]})";
}

std::string truck_json(float x, float y, float z, float pitch_deg, const std::string& extra) {
    return R"({"name": "Truck", "prefab": "truck", "position": )" + vec(x, y, z) +
           R"(, "rotation": )" + vec(pitch_deg, 0, 0) + R"(, "set": {"Truck.build_model": false})" +
           (extra.empty() ? "" : R"(, "components": [)" + extra + "]") + "}";
}

std::string trailer_json(const std::string& name, int kind, const std::string& leader, float z,
                         bool hidden, float y, float pitch_deg) {
    // An empty leader leaves the field out altogether instead of writing an empty name.
    return R"({"name": ")" + name + R"(", "prefab": "trailer", "hidden": )" +
           (hidden ? "true" : "false") + R"(, "position": )" + vec(0, y, z) + R"(, "rotation": )" +
           vec(pitch_deg, 0, 0) + R"(, "set": {"Trailer.kind": )" + std::to_string(kind) +
           R"(, "Trailer.build_model": false)" +
           (leader.empty() ? "" : R"(, "Trailer.leader": ")" + leader + "\"") + "}}";
}

std::string touch_controls_json() {
    return R"({"name": "Controls", "prefab": "touch_controls"})";
}

}  // namespace hr::test
