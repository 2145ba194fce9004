/*
 * Adds the autopilot and teleport commands and the level part of the state report to the QA
 * console. The handlers keep only a reference to the game and look up the active scene's
 * components each time they run, so a scene change leaves no stale pointers behind. A command
 * returns an empty text when it worked, otherwise a message saying why it did not.
 */
#include "app/levels_console.hpp"

#include <glm/gtc/quaternion.hpp>
#include <string>

#include "app/game.hpp"
#include "app/qa_console.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "levels/autopilot.hpp"
#include "levels/game_manager.hpp"
#include "levels/player_manager.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr {

namespace {

// Returns the first component that is a T or derives from it, in the scene's own order. A null
// scene gives nullptr, so callers need only check the result. The scene keeps ownership.
template <class T>
T* find_in(Scene* scene) {
    if (!scene) return nullptr;
    for (const auto& c : scene->components()) {
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

// Moves the truck, and whatever it has hitched, so that the truck stands at `pose`: the whole
// rig keeps its shape (a hitch would otherwise tear the trailers after it).
void move_rig(Truck& truck, const SceneObject& pose) {
    SceneObject& t = truck.object();
    // The rotation that takes the truck's old heading to the new one. It and from describe the old
    // pose, so both are taken before anything moves.
    const glm::quat turn = pose.world_rotation() * glm::inverse(t.world_rotation());
    const glm::vec3 from = t.world_position();
    const glm::vec3 to = pose.world_position() + glm::vec3(0.0f, 0.05f, 0.0f);
    for (Trailer* trailer : truck.train()) {
        SceneObject& o = trailer->object();
        // Each trailer's offset from the truck is turned with the rig. With a quarter turn about
        // y, a trailer 5 units along z from the truck ends up 5 units along x from the new
        // position.
        o.set_world_position(to + turn * (o.world_position() - from));
        o.set_world_rotation(turn * o.world_rotation());
    }
    t.set_world_position(to);
    t.set_world_rotation(pose.world_rotation());
}

}  // namespace

void add_levels_console(QaConsole& console, Game& game) {
    console.add_command("autopilot", [&game](const QaConsole::Args& a) -> std::string {
        if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return "autopilot takes on or off";
        Autopilot* pilot = find_in<Autopilot>(game.engine().active_scene());
        if (!pilot) return "autopilot: there is no level being driven";
        // Only switching on needs a route; off is accepted without one.
        if (a[0] == "on" && !pilot->has_route()) return "autopilot: this level has no route";
        pilot->set_on(a[0] == "on");
        return {};
    });
    console.add_command("teleport", [&game](const QaConsole::Args& a) -> std::string {
        const std::string usage = "teleport takes start, pickup or destination";
        if (a.size() != 1) return usage;
        Scene* scene = game.engine().active_scene();
        Game_Manager* set_up = find_in<Game_Manager>(scene);
        Truck* truck = find_in<Truck>(scene);
        if (!set_up || !truck) return "teleport: there is no level being driven";
        // The rig is moved only once the truck's object is shown.
        if (!truck->object().shown()) return "teleport: the truck is not placed yet";
        const SceneObject* target = nullptr;
        if (a[0] == "start") {
            // A negative level number becomes a huge unsigned value here, so the one size check
            // below refuses both -1 and a number past the end.
            const auto level = static_cast<std::size_t>(set_up->LevelNumber);
            if (level < set_up->TruckPoint.size()) target = set_up->TruckPoint[level];
        } else if (a[0] == "pickup") {
            target = set_up->TrailerPickUpPoint;
        } else if (a[0] == "destination") {
            target = set_up->SimulationArea;
        } else {
            return usage;
        }
        // Reached with null for a level number out of range as well as for a point the level
        // leaves unset.
        if (!target) return "teleport: this level has no such point";
        move_rig(*truck, *target);
        return {};
    });
    console.add_section([&game](nlohmann::json& state) {
        Scene* scene = game.engine().active_scene();
        const Player_Manager* run = find_in<Player_Manager>(scene);
        const Autopilot* pilot = find_in<Autopilot>(scene);
        if (!run && !pilot) {
            // The key is written as null outside a level, so it is present in either case.
            state["level"] = nullptr;
            return;
        }
        nlohmann::json level;
        // Either component may be there without the other, so the keys vary: without a
        // Player_Manager there is no number, and without an Autopilot no autopilot object.
        if (run) {
            level["number"] = run->LevelNumber;
            level["double"] = run->ModeCheck == 1;
            level["hooked_up"] = run->isLoaded;
            level["completing"] = run->CompleteCheck;
        }
        if (pilot) {
            level["autopilot"] = {{"on", pilot->on},
                                  {"leg", Autopilot::leg_name(pilot->leg())},
                                  {"done_m", pilot->done_m()},
                                  {"route_m", pilot->route_m()}};
        }
        state["level"] = std::move(level);
    });
}

}  // namespace hr
