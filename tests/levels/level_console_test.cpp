// The QA console in the driving scene: teleports that make the real triggers fire, the
// autopilot switched on and off, the level's part of `state`, and what is refused.
#include <gtest/gtest.h>

#include "frontend/game_run.hpp"
#include "state/progress.hpp"

namespace hr::test {
namespace {

GameRun driving(int level, int mode) {
    GameRun::Setup s;
    s.scene = "GamePlay";
    s.store = [level, mode](SettingsStore& st) {
        st.set_int(keys::Level, level);
        st.set_int(keys::DoubleModeCheck, mode);
    };
    s.first_frames = 2;
    return GameRun(s);
}

TEST(LevelConsole, TeleportsFireTheRealTriggersAndTheRigKeepsItsShape) {
    GameRun r = driving(4, 1);
    nlohmann::json s = r.run("teleport pickup\nwait 3.2\nstate\n");
    EXPECT_EQ(s["level"]["hooked_up"], true) << "3 s on the pick-up point hooks up";
    EXPECT_EQ(s["truck"]["trailers"], 2);
    s = r.run("teleport start\nframes 30\nstate\n");
    EXPECT_EQ(s["truck"]["trailers"], 2) << "the road train came along, still hitched";
    EXPECT_LT(s["truck"]["hitch_gap_m"].get<double>(), 0.05);
    s = r.run("teleport destination\nwait 8.2\nstate\n");
    EXPECT_EQ(s["level"]["completing"], true);
    EXPECT_EQ(s["fields"]["Player_Manager"]["CompletePnl"], true);
    EXPECT_EQ(s["store"]["TotalCoins"], 1700) << "level 4's prize";
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

TEST(LevelConsole, TheAutopilotIsSwitchedOnAndOffAndReportsItsWay) {
    GameRun r = driving(1, 0);
    nlohmann::json s = r.run("autopilot on\nwait 5\nstate\n");
    const nlohmann::json& pilot = s["level"]["autopilot"];
    EXPECT_EQ(pilot["on"], true);
    EXPECT_EQ(pilot["leg"], "to pick-up");
    EXPECT_GT(pilot["done_m"].get<double>(), 10.0) << "on its way";
    EXPECT_GT(pilot["route_m"].get<double>(), pilot["done_m"].get<double>());
    s = r.run("autopilot off\nstate\n");
    EXPECT_EQ(s["level"]["autopilot"]["on"], false);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

TEST(LevelConsole, WhatCannotBeDoneIsRefusedWithAReason) {
    GameRun r = driving(2, 0);
    r.run("teleport moon\nteleport\nautopilot maybe\nautopilot\n");
    ASSERT_EQ(r.errors.size(), 4u);
    GameRun menu;  // no level is being driven in the consent gate
    menu.run("teleport pickup\nautopilot on\n");
    ASSERT_EQ(menu.errors.size(), 2u);
    EXPECT_NE(menu.errors[0].find("no level"), std::string::npos) << menu.errors[0];
    EXPECT_EQ(menu.state()["level"], nullptr);
}

}  // namespace
}  // namespace hr::test
