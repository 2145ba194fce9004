#include "levels/game_manager.hpp"

#include <string>

#include "engine/audio.hpp"
#include "engine/context.hpp"
#include "engine/random.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "levels/level_table.hpp"
#include "state/progress.hpp"
#include "vehicle/touch_controls.hpp"

namespace hr {

namespace {
// Puts `target` where `point` stands, position first, then rotation. A missing point (a scene
// whose per-level list is short) leaves the target where it is.
void place_on(SceneObject& target, const SceneObject* point) {
    if (!point) return;
    target.set_world_position(point->world_position());
    target.set_world_rotation(point->world_rotation());
}
}  // namespace

void Game_Manager::reflect(Reflect<Game_Manager>& r) {
    r.field("TruckPosition", &Game_Manager::TruckPosition)
        .field("TrailerPickUpPoint", &Game_Manager::TrailerPickUpPoint)
        .field("SimulationArea", &Game_Manager::SimulationArea)
        .field("PickupTrailer_1", &Game_Manager::PickupTrailer_1)
        .field("PickupTrailer_2", &Game_Manager::PickupTrailer_2)
        .field("LevelObj", &Game_Manager::LevelObj)
        .field("TruckPoint", &Game_Manager::TruckPoint)
        .field("TrailerPoint", &Game_Manager::TrailerPoint)
        .field("DestinationPoint", &Game_Manager::DestinationPoint)
        .field("LevelNumber", &Game_Manager::LevelNumber, {0, 15})
        .field("modecheck", &Game_Manager::modecheck, {0, 1})
        .field("control_number", &Game_Manager::control_number, {0, 3})
        .field("music_number", &Game_Manager::music_number, {0, 1})
        .field("mobile_control_set", &Game_Manager::mobile_control_set)
        .field("LevelNumbertext", &Game_Manager::LevelNumbertext);
}

void Game_Manager::start() {
    ctx().clock.set_time_scale(1.0);
    const SettingsStore& store = ctx().store;
    LevelNumber = playable_level(store.get_int(keys::Level));
    modecheck = store.get_int(keys::DoubleModeCheck);
    control_number = store.get_int(keys::control);
    music_number = store.get_int(keys::music);
    Levels();
    Selected_conterols();
}

void Game_Manager::Levels() {
    LevelNumbertext->set_text("Level " + std::to_string(LevelNumber));
    show_entry(LevelObj, LevelNumber);
    place_on(*TruckPosition, entry_at(TruckPoint, LevelNumber));
    place_on(*TrailerPickUpPoint, entry_at(TrailerPoint, LevelNumber));
    place_on(*SimulationArea, entry_at(DestinationPoint, LevelNumber));
    // Shown only now that it stands on its point: the level run on the truck starts after this.
    TruckPosition->show();

    if (LevelNumber == kFreeDrive) {
        free_drive();
        return;
    }
    const std::optional<LevelRow> row = level_row(LevelNumber);
    if (!row) return;
    show_entry(PickupTrailer_1, row->trailer_index);
    if (modecheck == 1) show_entry(PickupTrailer_2, row->trailer_index);
    SettingsStore& store = ctx().store;
    store.set_int(keys::LevelCoins, row->coins);
    store.set_int(keys::TrailerNumber, row->trailer_index);
}

// The free drive draws its trailer from every waiting first trailer, and its trailer mode, and
// stores both over what the menu stored; it pays no prize of its own ("LevelCoins" stays).
void Game_Manager::free_drive() {
    LevelNumbertext->set_text("Free Mode");
    Random& random = ctx().random;
    SettingsStore& store = ctx().store;
    // With no waiting trailer there is nothing to draw from and nothing to show; the stored index
    // is the key's own default then.
    const int waiting = static_cast<int>(PickupTrailer_1.size());
    const int trailer_index = waiting > 0 ? random.range(0, waiting) : 0;
    const int mode = random.range(0, 2);
    if (waiting > 0) show_entry(PickupTrailer_1, trailer_index);
    store.set_int(keys::TrailerNumber, trailer_index);
    store.set_int(keys::DoubleModeCheck, mode);
    if (mode == 1 && waiting > 0) show_entry(PickupTrailer_2, trailer_index);
}

void Game_Manager::Selected_conterols() {
    mobile_control_set->set_scheme(control_scheme_from_setting(control_number));
    ctx().audio.set_master_volume(music_number == 0 ? 1.0f : 0.0f);
}

}  // namespace hr
