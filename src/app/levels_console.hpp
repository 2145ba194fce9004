#pragma once

namespace hr {

class Game;
class QaConsole;

// The QA console's commands of the driving scene and its part of `state`:
//   autopilot on|off                    the autopilot drives the level's route (or stops)
//   teleport start|pickup|destination   puts the truck (and what it has hitched) on the level's
//                                       start, the pick-up point or the destination, so the
//                                       real triggers fire
// and "level" in `state`: the level, the mode, whether hooked up and completing, and the
// autopilot's leg and progress along the route.
void add_levels_console(QaConsole& console, Game& game);

}  // namespace hr
