/*
 * Adds eleven component types to the registry, each under a string equal to its class name. The
 * string stands apart from the type: renaming a class leaves the registered name as it was, while
 * changing the string breaks scene files that use the old one.
 */
#include "levels/levels_components.hpp"

#include "engine/component.hpp"
#include "levels/autopilot.hpp"
#include "levels/game_manager.hpp"
#include "levels/hud.hpp"
#include "levels/level_guide.hpp"
#include "levels/level_route.hpp"
#include "levels/player_manager.hpp"
#include "levels/sound_while_shown.hpp"
#include "levels/truck_controller.hpp"

namespace hr {

void register_levels_components(ComponentRegistry& registry) {
    registry.add<Game_Manager>("Game_Manager");
    registry.add<Player_Manager>("Player_Manager");
    registry.add<TruckController>("TruckController");
    registry.add<SoundWhileShown>("SoundWhileShown");
    registry.add<LevelRoute>("LevelRoute");
    registry.add<LevelGuide>("LevelGuide");
    registry.add<Autopilot>("Autopilot");
    registry.add<Speedometer>("Speedometer");
    registry.add<GoalGuide>("GoalGuide");
    registry.add<RigWatch>("RigWatch");
    registry.add<TiltFallback>("TiltFallback");
}

}  // namespace hr
