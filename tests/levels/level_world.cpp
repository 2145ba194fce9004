/*
 * Builds a small flat driving scene as JSON text and runs it in a headless engine, so that level
 * tests can use real physics and real components. The text is put together from helpers that share
 * the counts in LevelScene, so the name lists given to the managers match the trailers created.
 * The world's constructor resets the global flags, registers components, adds the scenes, fills
 * the store and only then opens the level. After that, tests move objects by name and advance time
 * in fixed frames; a move is seen by the trigger volumes only once a frame has run.
 */
#include "level_world.hpp"

#include <filesystem>

#include "levels/levels_components.hpp"
#include "state/progress.hpp"
#include "support/test_world.hpp"
#include "vehicle/vehicle_components.hpp"

namespace hr::test {

namespace {
// Makes a JSON array of numbered names: names("Hitched", 3) gives ["Hitched0", "Hitched1",
// "Hitched2"], and a count of 0 gives [].
std::string names(const std::string& prefix, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ", \"" : "\"") + prefix + std::to_string(i) + "\"";
    return out + "]";
}
// Makes a JSON array of multiples counted from 0: numbers(16, 10) gives 0, 10, 20 and so on up to
// 150.
std::string numbers(int count, int step) {
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::to_string(i * step);
    return out + "]";
}
// Describes a row of hidden trailers as one repeated object, where {n} is both the name's number
// and the trailer's kind. A leader may contain {n} too: "Hitched{n}" makes Second2 follow
// Hitched2. An empty leader leaves the field out. The text ends in a comma, which the caller must
// remove if nothing follows.
std::string trailers(const std::string& prefix, int count, const std::string& leader,
                     const std::string& position) {
    // The range below runs from 0 to count - 1, so a count of 0 would give [0, -1]; no object is
    // written instead.
    if (count == 0) return "";
    return R"({"name": ")" + prefix + R"({n}", "prefab": "trailer", "hidden": true,
        "repeat": {"n": [0, )" +
           std::to_string(count - 1) + R"(]}, "position": )" + position +
           R"(, "set": {"Trailer.kind": "{n}", "Trailer.build_model": false)" +
           (leader.empty() ? "" : R"(, "Trailer.leader": ")" + leader + "\"") + "}},";
}

// Every level's own group and its three points.
std::string points_json() {
    // Indices 0 to 15 cover the free drive and the fifteen levels. Neighbouring points are 20 m
    // apart and each trailer point is turned 10 degrees more than the last, so level 3's is turned
    // by 30 degrees and a point taken from the wrong level shows in position or heading.
    return R"(
    {"name": "Level{n}", "repeat": {"n": [0, 15]}, "hidden": true},
    {"name": "TruckPoint{n}", "repeat": {"n": [0, 15]}, "position": [-150, 0.05, -40],
     "grid": {"step": [20, 0, 0]}},
    {"name": "TrailerPoint{n}", "repeat": {"n": [0, 15], "yaw": )" +
           numbers(16, 10) + R"(}, "position": [-150, 0.05, 40],
     "rotation": [0, "{yaw}", 0], "grid": {"step": [20, 0, 0]}},
    {"name": "DestPoint{n}", "repeat": {"n": [0, 15]}, "position": [-150, 0, 150],
     "grid": {"step": [20, 0, 0]}},)";
}

// The level set-up refers to objects by name. Its trailer lists name the waiting trailers, while
// the same-named fields of Player_Manager name the hitched ones.
std::string set_up_json(const LevelScene& s) {
    return R"(
    {"name": "Manager", "components": [{"type": "Game_Manager", "fields": {
        "TruckPosition": "TruckRoot", "TrailerPickUpPoint": "PickUp",
        "SimulationArea": "Destination",
        "PickupTrailer_1": )" +
           names("Waiting1_", s.waiting_first) + R"(, "PickupTrailer_2": )" +
           names("Waiting2_", s.waiting_second) +
           R"(,
        "LevelObj": )" +
           names("Level", 16) + R"(, "TruckPoint": )" + names("TruckPoint", 16) + R"(,
        "TrailerPoint": )" +
           names("TrailerPoint", 16) + R"(, "DestinationPoint": )" + names("DestPoint", 16) + R"(,
        "mobile_control_set": "Controls", "LevelNumbertext": "LevelLabel"}}]},)";
}

// The truck, hidden until the set-up shows it, with the level run and the slope assist.
std::string level_truck_json(const LevelScene& s) {
    // Truck is a child of TruckRoot, and both managers get the root as TruckPosition. After the
    // hook-up the truck is expected back on the root's origin, so the two must stay parent and
    // child. The hitched and second lists have equal length, so one index picks a pair.
    return R"(
    {"name": "TruckRoot", "hidden": true, "children": [
      {"name": "Truck", "prefab": "truck", "set": {"Truck.build_model": false},
       "components": [
        {"type": "Player_Manager", "fields": {
          "TruckPosition": "TruckRoot", "TrailerPickupPoint": "WaitingTrailers",
          "ParkSignImage": "ParkSign", "SplashImage": "Splash", "CompletePnl": "CompletePnl",
          "PausePnl": "PausePnl", "FailedPnl": "FailedPnl",
          "RotateCameraObject": "Cameras/Orbit", "DynCameraObject": "Cameras/Chase",
          "insideobj": "Cameras/Cab", "outsideobj": "Cameras/Chase", "UIControlBtns": "Controls",
          "SimulationArea": "Destination",
          "PickupTrailer_1": )" +
           names("Hitched", s.hitched) + R"(, "PickupTrailer_2": )" + names("Second", s.hitched) +
           R"(,
          "LevelCoinstext": "CoinsLabel", "horn1": "Horn1", "horn2": "Horn2", "horn3": "Horn3",
          "bg_music": "Music", "btnClickSound": "ClickSound", "Dynam_pos": "Cameras/Chase",
          "SliderReset": "Controls/Gas"}},
        {"type": "TruckController", "fields": {"FirstSlopCheckPoint": "Nose",
                                               "SecondSlopCheckPoint": "Tail"}}],
       "children": [{"name": "Nose", "position": [0, 1, 4]},
                    {"name": "Tail", "position": [0, 1, -4]}]}]},)";
}

// The HUD, signs and panels with their buttons, and the sounds.
std::string screens_json() {
    // The pause and complete panels are 800 wide and centred at -450 and 450, so they do not
    // overlap even if both are shown. The horns are numbered from 1 to match the fields horn1 to
    // horn3. This text comes last in the object list and so ends without a comma.
    return R"(
    {"name": "HUD", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
     "children": [
      {"name": "LevelLabel", "ui": {"type": "label", "anchor": "top", "size": [600, 80]}},
      {"name": "CameraBtn", "ui": {"type": "button", "anchor": "top_right", "pos": [-100, 100],
                                   "size": [120, 120], "handler": "oncamerachange"}},
      {"name": "PauseBtn", "ui": {"type": "button", "anchor": "top_left", "pos": [100, 100],
                                  "size": [120, 120], "handler": "pause_btn"}},
      {"name": "HornBtn", "ui": {"type": "button", "anchor": "right", "pos": [-100, 0],
                                 "size": [140, 140], "down": "horn_pointer_down",
                                 "up": "horn_pointer_up"}}]},
    {"name": "ParkSign", "hidden": true, "ui": {"type": "image", "size": [200, 200]}},
    {"name": "Splash", "hidden": true, "ui": {"type": "panel", "anchor": "stretch"}},
    {"name": "PausePnl", "hidden": true, "ui": {"type": "panel", "pos": [-450, 0],
                                                "size": [800, 600]}, "children": [
      {"name": "ResumeBtn", "ui": {"type": "button", "pos": [0, -150], "size": [300, 100],
                                   "handler": "resume_btn"}},
      {"name": "PauseRestartBtn", "ui": {"type": "button", "size": [300, 100],
                                         "handler": "restart_btn"}},
      {"name": "PauseHomeBtn", "ui": {"type": "button", "pos": [0, 150], "size": [300, 100],
                                      "handler": "home_btn"}}]},
    {"name": "CompletePnl", "hidden": true, "ui": {"type": "panel", "pos": [450, 0],
                                                   "size": [800, 600]},
     "children": [
      {"name": "CoinsLabel", "ui": {"type": "label", "pos": [0, -200], "size": [400, 80]}},
      {"name": "NextBtn", "ui": {"type": "button", "pos": [0, -50], "size": [300, 100],
                                 "handler": "next_btn"}},
      {"name": "RestartBtn", "ui": {"type": "button", "pos": [0, 100], "size": [300, 100],
                                    "handler": "restart_btn"}},
      {"name": "HomeBtn", "ui": {"type": "button", "pos": [0, 250], "size": [300, 100],
                                 "handler": "home_btn"}}]},
    {"name": "FailedPnl", "hidden": true, "ui": {"type": "panel", "size": [800, 600]}},
    {"name": "ClickSound", "components": [{"type": "AudioSource", "fields": {"clip": "click"}}]},
    {"name": "Music", "components": [{"type": "AudioSource",
        "fields": {"clip": "music", "loop": true, "play_on_start": true}}]},
    {"name": "Horn{n}", "repeat": {"n": [1, 3]}, "hidden": true, "components": [
        {"type": "AudioSource", "fields": {"clip": "horn{n}"}}, {"type": "SoundWhileShown"}]})";
}
}  // namespace

std::string level_scene_json(const LevelScene& s) {
    // Both rows become children of WaitingTrailers, so they move and turn with the pick-up point,
    // and hiding that one object hides them all.
    std::string waiting = trailers("Waiting1_", s.waiting_first, "", "[12, 0.1, 0]") +
                          trailers("Waiting2_", s.waiting_second, "", "[12, 0.1, -16]");
    // These trailers close their array, where JSON allows no trailing comma. With both counts 0
    // the string is empty, and pop_back on an empty string is undefined, hence the check.
    if (!waiting.empty()) waiting.pop_back();  // the last comma

    // The hitched trailers are parked about 300 m away from the origin until needed. Their final
    // comma stays, since the cameras follow them in the list.
    const std::string hitched = trailers("Hitched", s.hitched, "Truck", "[0, 0.1, -300]") +
                                trailers("Second", s.hitched, "Hitched{n}", "[0, 0.1, -330]");

    // Both volumes are 6 m high with their centre 3 m up, so each box reaches from its object's
    // origin to 6 m above it. PickUp and Destination have no position here; the set-up is given
    // both objects and the level's points.
    return R"({"sounds": {"click": {"synth": "click"}, "music": {"synth": "music"},
        "horn1": {"synth": "horn1"}, "horn2": {"synth": "horn2"}, "horn3": {"synth": "horn3"}},
      "objects": [
    {"name": "Ground", "components": [{"type": "Terrain", "fields":
        {"size": 800, "resolution": 17, "max_height": 0, "roads": []}}]},)" +
           points_json() + R"(
    {"name": "PickUp", "tag": "Trailer", "components": [
        {"type": "TriggerVolume", "fields": {"size": [8, 6, 14], "center": [0, 3, 0]}}],
     "children": [{"name": "WaitingTrailers", "children": [)" +
           waiting + R"(]}]},
    {"name": "Destination", "tag": "Finish", "components": [
        {"type": "TriggerVolume", "fields": {"size": [10, 6, 14], "center": [0, 3, 0]}}]},)" +
           level_truck_json(s) + set_up_json(s) + hitched + R"(
    {"name": "Cameras", "prefab": "truck_cameras",
     "set": {"Chase/ChaseCamera.target": "Truck", "Cab/CabCamera.target": "Truck",
             "Orbit/OrbitCamera.target": "Truck"}},
    {"name": "Controls", "prefab": "touch_controls"},)" +
           screens_json() + "]}";
}

// The order matters: components are registered and scenes added before the engine takes the
// library, and the services and the store are filled before the level opens and reads them.
LevelWorld::LevelWorld(const Setup& setup) : random(setup.seed) {
    // The flags are global and outlive a world, so values left by an earlier test would otherwise
    // reach this one. If opening the scene throws below, the destructor does not run, and this
    // reset in the next world does its work.
    reset_all_flags();
    register_test_components(registry);
    register_vehicle_components(registry);
    register_levels_components(registry);
    SceneLibrary lib = SceneLibrary::from_folder(std::filesystem::path(HR_ASSETS_DIR) / "scenes");
    lib.add_text("MainMenu", R"({"objects": [{"name": "MenuStandIn"}]})");
    lib.add_text("GamePlay",
                 setup.scene_json.empty() ? level_scene_json(setup.scene) : setup.scene_json);
    lib.set_build_list({"MainMenu", "GamePlay"});
    engine =
        std::make_unique<Engine>(EngineServices{store, log, random, device, audio, physics, input},
                                 std::move(lib), registry);
    engine->set_deterministic(true);
    engine->services().put(catalog);
    engine->services().put<AdService>(ads);
    if (setup.store) setup.store(store);
    // A scene that fails to load stops the test here with the engine's own message, instead of at
    // some later lookup.
    if (!engine->open("GamePlay")) throw std::runtime_error(engine->last_load_error());
}

LevelWorld::~LevelWorld() {
    reset_all_flags();
}

// Throws with the name when the object is missing, so a misspelt name fails the test clearly and
// callers need no null check.
SceneObject& LevelWorld::object(const std::string& name) {
    SceneObject* o = scene().find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
}

// Copies the text of the error lines in log order. The list is empty when there were none, so
// check that before calling front().
std::vector<std::string> LevelWorld::errors() const {
    std::vector<std::string> out;
    for (const Log::Line& l : log.peek()) {
        if (l.level == Log::Level::Error) out.push_back(l.text);
    }
    return out;
}

// Every frame has the same fixed length, so a number of frames stands for an exact game time. The
// input is closed after each frame, within the loop, so each frame has its own input step.
void LevelWorld::frames(int n) {
    for (int i = 0; i < n; ++i) {
        engine->frame(kHeadlessFrameNs);
        input.end_frame();
    }
}

void LevelWorld::teleport_truck(const std::string& name) {
    // The 5 cm lift puts the truck just above the object's origin, which for the two volumes is
    // inside the box and clear of its lower face. Only the position changes; the truck keeps its
    // rotation.
    object("Truck").set_world_position(object(name).world_position() + glm::vec3(0, 0.05f, 0));
}

void LevelWorld::hook_up() {
    teleport_truck("PickUp");
    // One frame reports the entry, then come the 3 s wait and the half second of the splash.
    // Success is not checked here, so a test that depends on it should assert isLoaded.
    frames(1 + kThreeSeconds + kHalfSecond);
}

// The returned function captures by value because it runs after this call has ended. Without a
// mode the key is left unwritten, which is not the same as storing 0.
std::function<void(SettingsStore&)> playing(int level, std::optional<int> mode) {
    return [=](SettingsStore& s) {
        s.set_int(keys::Level, level);
        if (mode) s.set_int(keys::DoubleModeCheck, *mode);
    };
}

}  // namespace hr::test
