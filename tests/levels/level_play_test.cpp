// Every level played from the menu to its end by the autopilot, on real physics through the
// headless game: the menu's press, the loading, the drive to the pick-up, the hook-up, the drive
// to the destination, the completion sequence and the coins and unlocks it leaves in the store.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "frontend/game_run.hpp"
#include "levels/level_table.hpp"
#include "state/progress.hpp"

namespace hr::test {
namespace {

struct Play {
    int level;  // 0 the free drive
    bool two;   // double mode (levels 1 to 15)
    friend void PrintTo(const Play& r, std::ostream* os) {
        *os << "level " << r.level << (r.two ? " with two trailers" : " with one trailer");
    }
};

class EveryLevel : public ::testing::TestWithParam<Play> {};

constexpr int kStartCoins = 1234;
constexpr int kUnlockedBefore = 5;  // levels 1 to 6 open in both modes

TEST_P(EveryLevel, TheAutopilotDeliversFromTheMenusPressToTheCompletePanel) {
    const Play& p = GetParam();
    GameRun::Setup setup;
    setup.scene = "MainMenu";
    setup.store = [](SettingsStore& s) {
        s.set_int(keys::TotalCoins, kStartCoins);
        // Every level open, so the menu can start any of them; the unlock number that the run
        // raises is checked against what it was.
        s.set_int(keys::S_LevelUnlockNumber, 14);
        s.set_int(keys::D_LevelUnlockNumber, 14);
    };
    setup.first_frames = 1;  // the menu's start, which opens the lists from the numbers above
    GameRun r(setup);
    if (p.level != 0) {
        r.game->store().set_int(keys::S_LevelUnlockNumber, kUnlockedBefore);
        r.game->store().set_int(keys::D_LevelUnlockNumber, kUnlockedBefore);
    }
    r.press("play_btn");
    if (p.level == 0) {
        r.press("open_world_btn");
    } else {
        // The lists' covers follow the unlock number as the menu read it at its start.
        r.press(p.two ? "double_trailer_btn" : "single_trailer_btn");
        r.press("Level_" + std::to_string(p.level));
    }
    r.seconds(9.0);  // the ad-loading and loading panels
    ASSERT_EQ(r.scene(), "GamePlay") << (r.errors.empty() ? "" : r.errors.back());
    r.console->execute("autopilot on");
    ASSERT_TRUE(r.errors.empty()) << r.errors.back();

    Scene& scene = *r.game->engine().active_scene();
    const SceneObject* complete = scene.find("Hud/Complete");
    ASSERT_NE(complete, nullptr);
    double waited = 0.0;
    while (!complete->shown() && waited < 900.0) {
        r.frames(300);
        waited += 5.0;
    }
    const nlohmann::json state = r.state();
    ASSERT_TRUE(complete->shown())
        << "delivered within 15 minutes of game time: " << state["level"].dump();
    const nlohmann::json& run = state["fields"]["Player_Manager"];
    EXPECT_EQ(run["isLoaded"], true) << "hooked up on the way";
    const SettingsStore& store = r.game->store();
    const int mode = store.get_int(keys::DoubleModeCheck);
    if (p.level == 0) {
        // The free drive credits whatever prize was stored last (none here) and unlocks nothing.
        EXPECT_EQ(store.get_int(keys::TotalCoins), kStartCoins + store.get_int(keys::LevelCoins));
        EXPECT_EQ(store.get_int(keys::S_LevelUnlockNumber), 14);
        EXPECT_EQ(store.get_int(keys::D_LevelUnlockNumber), 14);
    } else {
        EXPECT_EQ(mode, p.two ? 1 : 0);
        const LevelRow row = *level_row(p.level);
        EXPECT_EQ(store.get_int(keys::TotalCoins), kStartCoins + row.coins);
        EXPECT_EQ(store.get_int(keys::LevelCoins), row.coins);
        const int raised = p.level < 15 ? std::max(kUnlockedBefore, p.level) : kUnlockedBefore;
        EXPECT_EQ(store.get_int(p.two ? keys::D_LevelUnlockNumber : keys::S_LevelUnlockNumber),
                  raised);
        EXPECT_EQ(store.get_int(p.two ? keys::S_LevelUnlockNumber : keys::D_LevelUnlockNumber),
                  kUnlockedBefore)
            << "the other mode's unlock number is untouched";
        EXPECT_EQ(state["truck"]["trailers"], p.two ? 2 : 1);
    }
    RecordProperty("game_seconds", std::to_string(waited));
    RecordProperty("route_m", state["level"]["autopilot"]["route_m"].dump());
}

std::vector<Play> every_run() {
    std::vector<Play> runs{{0, false}};
    for (int level = 1; level <= 15; ++level) {
        runs.push_back({level, false});
        runs.push_back({level, true});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::ValuesIn(every_run()), [](const auto& i) {
    return (i.param.level == 0 ? std::string("FreeDrive")
                               : "Level" + std::to_string(i.param.level)) +
           (i.param.two ? "Double" : "Single");
});

}  // namespace
}  // namespace hr::test
