// The level run's on-screen controls on the small driving scene: horn, camera view, pause and
// resume (the routines run on), and next, restart and home.
#include <gtest/gtest.h>

#include "engine/audio.hpp"
#include "level_world.hpp"
#include "state/progress.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

int clicks(const LevelWorld& w) {
    return w.plays_of("click");
}

bool sounding(LevelWorld& w, const std::string& horn) {
    return w.component<AudioSource>(horn).playing();
}

// Each round holds the button, checks that one horn alone is shown and sounding, then lets go and
// checks that all three are hidden and silent.
TEST(LevelControls, FourHornPressesSoundTheFirstSecondThirdAndFirstHornWhileHeld) {
    LevelWorld w(playing(1));
    w.frames(1);
    const char* expected[] = {"Horn1", "Horn2", "Horn3", "Horn1"};
    for (const char* horn : expected) {
        SCOPED_TRACE(horn);
        ASSERT_TRUE(w.engine->hold("horn_pointer_down", true));
        w.frames(1);
        for (const char* h : {"Horn1", "Horn2", "Horn3"}) {
            EXPECT_EQ(w.shown(h), std::string(h) == horn) << h;
            EXPECT_EQ(sounding(w, h), std::string(h) == horn) << h;
        }
        // Half a minute of nothing is not needed: 30 more frames show that the sound outlasts the
        // press itself.
        w.frames(30);
        EXPECT_TRUE(sounding(w, horn)) << "for as long as it is held";
        ASSERT_TRUE(w.engine->hold("horn_pointer_down", false));
        w.frames(1);
        for (const char* h : {"Horn1", "Horn2", "Horn3"}) {
            EXPECT_FALSE(w.shown(h)) << h;
            EXPECT_FALSE(sounding(w, h)) << h;
        }
    }
    // Horn1 counts two, for the first and fourth presses, so holding the button starts the sound
    // once and not again in each frame.
    EXPECT_EQ(w.plays_of("horn1"), 2);
    EXPECT_EQ(w.plays_of("horn2"), 1);
    EXPECT_EQ(w.plays_of("horn3"), 1);
    EXPECT_EQ(w.run().horn_num, 1);
    EXPECT_EQ(clicks(w), 0) << "the horn plays no click";
}

TEST(LevelControls, TheCameraButtonGoesInsideFirstAndTheCompletionForcesTheOutsideView) {
    LevelWorld w(playing(2));
    w.frames(1);
    struct Step {
        bool cab, chase, camcheck;
    };
    // camcheck is true while the cab is the chosen view. Three presses end inside, which the
    // arrival below relies on.
    const Step presses[] = {{true, false, true}, {false, true, false}, {true, false, true}};
    int n = 0;
    for (const Step& s : presses) {
        ASSERT_TRUE(w.press("oncamerachange"));
        EXPECT_EQ(clicks(w), ++n);
        EXPECT_EQ(w.shown("Cameras/Cab"), s.cab) << n;
        EXPECT_EQ(w.shown("Cameras/Chase"), s.chase) << n;
        EXPECT_EQ(w.run().camcheck, s.camcheck) << n;
    }
    // Inside when the truck arrives: the completion shows the outside and camcheck stays.
    w.teleport_truck("Destination");
    // The completion switches the cameras but leaves camcheck alone, so from here the flag and the
    // view shown disagree.
    w.frames(1);
    EXPECT_FALSE(w.shown("Cameras/Cab"));
    EXPECT_TRUE(w.shown("Cameras/Chase"));
    EXPECT_TRUE(w.run().camcheck);
    w.frames(kEightSeconds);
    EXPECT_TRUE(w.run().camcheck);
    // Because camcheck is still true, this press picks the outside view that is already showing
    // and only the flag changes. It takes another press to get back into the cab.
    ASSERT_TRUE(w.press("oncamerachange"));  // camcheck set: the outside view, and it flips
    EXPECT_FALSE(w.shown("Cameras/Cab"));
    EXPECT_TRUE(w.shown("Cameras/Chase"));
    EXPECT_FALSE(w.run().camcheck);
}

TEST(LevelControls, PauseFreezesOnlyTheTruckAndTheRoutinesRunOn) {
    struct Case {
        const char* volume;
        const char* done;  // what shows once the routine has run on to its end
        int frames;
    };
    // Frame counts run from the frame in which the truck's arrival is noticed.
    const Case cases[] = {{"PickUp", "Hitched2", kThreeSeconds},
                          {"Destination", "CompletePnl", kEightSeconds}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        LevelWorld w(playing(3));
        w.frames(1);
        // These references are kept across the pause; no scene is loaded in this test, so the
        // objects stay the same.
        auto& body = w.component<RigidBody>("Truck");
        auto& truck = w.component<Truck>("Truck");
        w.teleport_truck(c.volume);
        w.frames(1);
        // Pausing 60 frames in catches the routine part-way, before its result shows.
        w.frames(60);
        ASSERT_TRUE(w.press("pause_btn"));
        EXPECT_TRUE(w.shown("PausePnl"));
        // The truck is held by a kinematic body and a stopped engine, not by the clock, whose time
        // scale stays at 1. That is why the routines go on.
        EXPECT_TRUE(body.kinematic);
        EXPECT_FALSE(truck.engine_running());
        EXPECT_EQ(clicks(w), 1);
        EXPECT_EQ(w.engine->clock().time_scale(), 1.0) << "the clock runs on";
        // The remainder of the routine's time, all of it spent paused: 60 frames before the pause
        // and c.frames - 60 after it make up the full wait.
        w.frames(c.frames - 60);
        EXPECT_TRUE(w.shown(c.done)) << "the routine ran on to its end while paused";
        EXPECT_TRUE(w.shown("PausePnl"));
        ASSERT_TRUE(w.press("resume_btn"));
        EXPECT_FALSE(w.shown("PausePnl"));
        EXPECT_FALSE(body.kinematic);
        EXPECT_TRUE(truck.engine_running());
        EXPECT_EQ(clicks(w), 2);
    }
}

TEST(LevelControls, NextRestartAndHomeLoadTheRightSceneWithTheRightLevel) {
    struct Case {
        int level;
        const char* press;
        const char* scene;  // loaded by the end of the frame
        int stored_level;   // "Level" afterwards
    };
    // Next stores the level plus one, except at 15, the last, which goes to the menu and leaves 15
    // stored. Restart and home leave the number as it was.
    const Case cases[] = {
        {14, "next_btn", "GamePlay", 15}, {15, "next_btn", "MainMenu", 15},
        {0, "next_btn", "GamePlay", 1},   {7, "restart_btn", "GamePlay", 7},
        {7, "home_btn", "MainMenu", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.press);
        LevelWorld w(playing(c.level, 1));
        w.frames(1);
        w.teleport_truck("Destination");
        // One frame for the arrival to be noticed, then the whole completion sequence; the
        // complete panel must be up before its buttons are pressed.
        w.frames(1 + kEightSeconds);
        ASSERT_TRUE(w.shown("CompletePnl"));
        // Read before the press, to compare with what the reloaded scene takes up.
        const int mode = w.store.get_int(keys::DoubleModeCheck);
        ASSERT_TRUE(w.press(c.press));
        EXPECT_EQ(clicks(w), 1);
        // The level is stored during the press itself, ahead of the load, so the new scene finds
        // the right number when it starts.
        EXPECT_EQ(w.store.get_int(keys::Level), c.stored_level);
        EXPECT_EQ(w.scene_name(), "GamePlay") << "a load takes effect at the frame's end";
        w.frames(1);
        EXPECT_EQ(w.scene_name(), c.scene);
        if (std::string(c.scene) == "GamePlay") {
            // The load took effect at the end of the last frame, so the new scene gets a frame of
            // its own before its fields are read. The menu has no run to look at, hence the
            // condition.
            w.frames(1);
            EXPECT_FALSE(w.shown("CompletePnl")) << "the scene starts over";
            EXPECT_FALSE(w.run().CompleteCheck);
            EXPECT_EQ(w.set_up().LevelNumber, c.stored_level);
            EXPECT_EQ(w.run().ModeCheck, mode) << "in the mode played";
        }
        EXPECT_TRUE(w.errors().empty()) << w.errors().front();
    }
}

}  // namespace
}  // namespace hr::test
