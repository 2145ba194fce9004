#pragma once

namespace hr {

class Game;
class QaConsole;

// The QA console's driving commands and state sections:
//   drive THROTTLE STEER BRAKE   driving input, each -1 to 1, kept until changed; while set it
//                                drives alone (touch controls and keys are not read)
//   drive off                    hands the driving back to the touch controls and keys
//   hitch KIND 1|2               in the proving ground: one trailer of kind 0..5, or a road train
// and the "truck" and "camera" parts of `state`.
void add_vehicle_console(QaConsole& console, Game& game);

}  // namespace hr
