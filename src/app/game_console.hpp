#pragma once

#include <memory>
#include <ostream>

#include "app/qa_console.hpp"

namespace hr {

class Game;

// The game's QA console, put together in this one place for the headless game, the end-to-end
// tests and the benchmarks: the core commands (frames, wait, press, down, up, store, state,
// quit) and each area's commands and part of `state` (ads; driving and the truck; the level
// being driven and its autopilot).
std::unique_ptr<QaConsole> make_game_console(Game& game, std::ostream& out);

}  // namespace hr
