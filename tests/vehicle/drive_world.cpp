#include "vehicle/drive_world.hpp"

#include <cmath>
#include <sstream>

#include "support/test_world.hpp"
#include "vehicle/vehicle_components.hpp"

namespace hr::test {

DriveWorld::DriveWorld(const std::string& objects_json, const std::string& resources_json) {
    register_test_components(registry);
    register_vehicle_components(registry);
    SceneLibrary lib;
    lib.add_text("Drive", "{" + (resources_json.empty() ? "" : resources_json + ", ") +
                              "\"objects\": [" + objects_json + "]}");
    lib.set_build_list({"Drive"});
    engine =
        std::make_unique<Engine>(EngineServices{store, log, random, device, audio, physics, input},
                                 std::move(lib), registry);
    engine->set_deterministic(true);
    engine->services().put(catalog);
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
    const float cz = length * 0.5f * c + thick * 0.5f * s;
    const float cy = length * 0.5f * s - thick * 0.5f * c;
    return R"({"name": "Ramp", "position": )" + vec(0, cy, cz) + R"(, "rotation": )" +
           vec(-angle, 0, 0) +
           R"(, "components": [{"type": "RigidBody", "fields": {"mass": 0, "size": )" +
           vec(30, thick, length) + R"(, "friction": 0.9}}]})";
}

std::string truck_json(float x, float y, float z, float pitch_deg, const std::string& extra) {
    return R"({"name": "Truck", "position": )" + vec(x, y, z) + R"(, "rotation": )" +
           vec(pitch_deg, 0, 0) + R"(, "components": [
        {"type": "RigidBody"},
        {"type": "Truck", "fields": {"build_model": false}})" +
           (extra.empty() ? "" : ", " + extra) + "]}";
}

std::string trailer_json(const std::string& name, int kind, const std::string& leader, float z,
                         bool hidden, float y, float pitch_deg) {
    return R"({"name": ")" + name + R"(", "hidden": )" + (hidden ? "true" : "false") +
           R"(, "position": )" + vec(0, y, z) + R"(, "rotation": )" + vec(pitch_deg, 0, 0) +
           R"(, "components": [
        {"type": "RigidBody"},
        {"type": "Trailer", "fields": {"kind": )" +
           std::to_string(kind) + R"(, "build_model": false)" +
           (leader.empty() ? "" : R"(, "leader": ")" + leader + "\"") + "}}]}";
}

}  // namespace hr::test

namespace hr::test {
std::string touch_controls_json() {
    return R"({"name": "Controls", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
      "components": [{"type": "VehicleControls", "fields": {"scheme": 0,
        "wheel_set": "WheelSet", "buttons_set": "ButtonsSet", "tilt_set": "TiltSet",
        "joystick_set": "JoystickSet", "wheel": "Wheel", "left": "LeftBtn", "right": "RightBtn",
        "tilt": "TiltHint", "joystick": "Stick", "gas": "Gas", "brake": "Brake"}}],
      "children": [
        {"name": "WheelSet", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
         "children": [{"name": "Wheel", "ui": {"type": "image", "anchor": "bottom_left",
           "pos": [60, -60], "size": [380, 380], "image": "steering_wheel"},
           "components": [{"type": "SteeringWheel"}]}]},
        {"name": "ButtonsSet", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
         "children": [
           {"name": "LeftBtn", "ui": {"type": "image", "anchor": "bottom_left", "pos": [60, -80],
             "size": [220, 220], "image": "arrow_left"}, "components": [{"type": "PedalButton"}]},
           {"name": "RightBtn", "ui": {"type": "image", "anchor": "bottom_left", "pos": [320, -80],
             "size": [220, 220], "image": "arrow_right"}, "components": [{"type": "PedalButton"}]}]},
        {"name": "TiltSet", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
         "children": [{"name": "TiltHint", "ui": {"type": "image", "anchor": "bottom_left",
           "pos": [60, -80], "size": [320, 180], "image": "tilt"},
           "components": [{"type": "TiltSteer"}]}]},
        {"name": "JoystickSet", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
         "children": [{"name": "Stick", "ui": {"type": "image", "anchor": "bottom_left",
           "pos": [60, -60], "size": [360, 360], "image": "joystick"},
           "components": [{"type": "Joystick"}]}]},
        {"name": "Gas", "ui": {"type": "image", "anchor": "bottom_right", "pos": [-60, -60],
          "size": [200, 320], "image": "pedal_gas"}, "components": [{"type": "PedalButton"}]},
        {"name": "Brake", "ui": {"type": "image", "anchor": "bottom_right", "pos": [-300, -60],
          "size": [220, 220], "image": "pedal_brake"}, "components": [{"type": "PedalButton"}]}]})";
}
}  // namespace hr::test
