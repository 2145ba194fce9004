#pragma once

namespace hr {

class QaConsole;
class TestAdNetwork;

// The QA console's ad commands and the `ads` section of `state`:
//   ad fill on|off   whether the test network has ads to fill requests with
//   ad earn          the player watches the showing rewarded video to its end; returns once the
//                    network's thread has reported the reward
//   ad close         the player closes the showing full-screen ad
void add_ads_console(QaConsole& console, TestAdNetwork& network);

}  // namespace hr
