#pragma once

#include <filesystem>
#include <string>

#include "ads/test_ad_network.hpp"
#include "frontend/main_manager.hpp"

namespace hr {

class Log;

// What the game's owner sets in assets/config.json.
struct GameConfig {
    MenuLinks links;
    AdSettings ads;
};

// Reads the config file. A missing or malformed file, or a value of the wrong kind, keeps the
// defaults for what it could not read and logs one error line for each problem.
GameConfig load_game_config(const std::filesystem::path& file, Log& log);

}  // namespace hr
