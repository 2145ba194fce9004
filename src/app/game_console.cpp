/*
 * Builds the QA console and adds the ad, vehicle and level parts; the level part keeps a reference
 * to the game, which must outlive the console.
 */
#include "app/game_console.hpp"

#include "app/ads_console.hpp"
#include "app/game.hpp"
#include "app/levels_console.hpp"
#include "app/vehicle_console.hpp"

namespace hr {

std::unique_ptr<QaConsole> make_game_console(Game& game, std::ostream& out) {
    auto console = std::make_unique<QaConsole>(game, out);
    add_ads_console(*console, game.ad_network());
    add_vehicle_console(*console, game);
    add_levels_console(*console, game);
    return console;
}

}  // namespace hr
