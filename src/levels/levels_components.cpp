#include "levels/levels_components.hpp"

#include "engine/component.hpp"
#include "levels/game_manager.hpp"
#include "levels/player_manager.hpp"
#include "levels/sound_while_shown.hpp"
#include "levels/truck_controller.hpp"

namespace hr {

void register_levels_components(ComponentRegistry& registry) {
    registry.add<Game_Manager>("Game_Manager");
    registry.add<Player_Manager>("Player_Manager");
    registry.add<TruckController>("TruckController");
    registry.add<SoundWhileShown>("SoundWhileShown");
}

}  // namespace hr
