// The QA console in the driving scene: teleports that make the real triggers fire, the
// autopilot switched on and off, the level's part of `state`, what is refused, the lights
// button and key, and what the cab view shows.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera.hpp"
#include "engine/resources.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "frontend/game_run.hpp"
#include "state/progress.hpp"
#include "vehicle/truck.hpp"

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

// The HUD's lights button and the keyboard's L (the console's `key L`) switch the truck's head,
// tail and marker lamps on and off, as its model shows them.
TEST(LevelConsole, TheLightsButtonAndTheLKeySwitchTheTrucksLamps) {
    GameRun r = driving(1, 0);
    const Scene& scene = *r.game->engine().active_scene();
    const auto head_glow = [&scene] {
        const Material* m = scene.find_material("truck.Truck.head_lamps");
        if (!m) throw std::runtime_error("the truck's model has no head lamps");
        return m->emission.r;
    };
    ASSERT_EQ(r.state()["fields"]["Truck"]["lights_on"], false);
    EXPECT_EQ(head_glow(), 0.0f) << "dark before any press";
    const struct {
        const char* command;
        bool on;
    } steps[] = {{"press toggle_lights", true},
                 {"key L", false},
                 {"key L", true},
                 {"press toggle_lights", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        const nlohmann::json s = r.run(std::string(step.command) + "\nframes 1\nstate\n");
        EXPECT_EQ(s["fields"]["Truck"]["lights_on"], step.on);
        if (step.on)
            EXPECT_GT(head_glow(), 0.5f);
        else
            EXPECT_EQ(head_glow(), 0.0f);
    }
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

// From the driver's seat both outside mirrors lie inside the view's width on a 16:9 screen (the
// narrowest the game is played on), the glass as well as its housing's outer edge.
TEST(LevelConsole, TheCabViewShowsBothOutsideMirrorsOnA16By9Screen) {
    GameRun r = driving(1, 0);
    r.run("press oncamerachange\nframes 2\n");
    const Scene& scene = *r.game->engine().active_scene();
    const Camera* view = active_camera(scene);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(&view->object(), scene.find("Cameras/Cab")) << "in the cab view";
    const float half_width = std::atan(std::tan(glm::radians(view->fov_deg) * 0.5f) * 16.0f / 9.0f);
    const SceneObject& truck = *scene.find("Truck");
    const SceneObject& eye = view->object();
    int mirrors = 0;
    for (const ModelPiece& piece : truck.get_component<Truck>()->tuning().model) {
        if (piece.name != "mirror_glass" && piece.name != "mirror_head") continue;
        ASSERT_TRUE(piece.mirror_x) << "a mirror each side";
        for (const float side : {1.0f, -1.0f}) {
            // The piece's outer edge, the farthest part of it from the middle of the view.
            const glm::vec3 at{side * (std::abs(piece.position_m.x) + piece.size_m.x * 0.5f),
                               piece.position_m.y, piece.position_m.z};
            const glm::vec3 world = truck.world_position() + truck.world_rotation() * at;
            const glm::vec3 local =
                glm::inverse(eye.world_rotation()) * (world - eye.world_position());
            ASSERT_LT(local.z, 0.0f) << piece.name << " ahead of the eye";
            EXPECT_LT(std::atan2(std::abs(local.x), -local.z), half_width)
                << piece.name << (side > 0 ? " on the left" : " on the right");
            ++mirrors;
        }
    }
    EXPECT_EQ(mirrors, 4);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

}  // namespace
}  // namespace hr::test
