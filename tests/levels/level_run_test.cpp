// The level run on the small driving scene with real physics: the hook-up at the pick-up point
// and its 3 s wait, the completion sequence at the destination with its 3 s + 5 s, the prize and
// the unlock number, and the start-up's camera, flags and banners. The truck reaches the
// trigger volumes by being set inside them (its body follows on the next physics step); a volume
// is left by setting the truck, or the volume, elsewhere.
#include <gtest/gtest.h>

#include <climits>

#include "level_world.hpp"
#include "state/progress.hpp"
#include "vehicle/cameras.hpp"
#include "vehicle/touch_controls.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

// A world playing `level` in `mode`, its set-up done.
struct OnLevel {
    // The world is built with the level and mode already in its store, because the constructor
    // applies that writer before it opens the scene.
    LevelWorld w;
    explicit OnLevel(int level, int mode = 0, LevelScene scene = {})
        : w(LevelWorld::Setup{scene, playing(level, mode)}) {
        // This frame runs the scene's start-up. Whatever a test writes to the store after building
        // OnLevel therefore replaces the start-up's values instead of being overwritten by them.
        w.frames(1);
    }
    Player_Manager& pm() { return w.run(); }
    ChaseCamera& chase() { return w.component<ChaseCamera>("Cameras/Chase"); }
    Truck& truck() { return w.component<Truck>("Truck"); }
    RigidBody& body() { return w.component<RigidBody>("Truck"); }
    // Sets the truck inside a volume and runs the frame whose physics step reports the entry.
    void enter(const std::string& volume) {
        // Moving the truck reports nothing by itself; a test that needs the entry must run at
        // least one frame after it. Waits counted after enter() start from the frame that reported
        // the entry.
        w.teleport_truck(volume);
        w.frames(1);
    }
    // The destination volume comes to the truck: a trailer behind it stays hitched.
    void reach_destination() {
        w.object("Destination").set_world_position(w.object("Truck").world_position());
        w.frames(1);
    }
    // Takes the truck back to the running level's own start point. In the small scene that point
    // lies 80 m short of the trailer point and 190 m short of the destination point, so the truck
    // is outside both volumes.
    void leave_to_start() {
        w.teleport_truck("TruckPoint" + std::to_string(pm().LevelNumber));
        w.frames(1);
    }
};

// Uses a bare LevelWorld, since OnLevel would already have run the start-up frame before the flags
// could be set.
TEST(LevelRun, StartUpClearsTheRewardRequestsNarrowsTheChaseCameraAndTakesDownTheBanners) {
    for (const bool banners_up : {true, false}) {
        LevelWorld w(playing(3, 0));
        // These flags are global and the world's constructor resets them, so they are set after it
        // and before the first frame, where the start-up reads and clears them.
        Player_ManagerFlags::DoubleCoinsCheck = true;
        Player_ManagerFlags::SkipLevelCheck = true;
        Main_ManagerFlags::MainMenuCheck = banners_up;
        w.frames(1);
        EXPECT_FALSE(Player_ManagerFlags::DoubleCoinsCheck);
        EXPECT_FALSE(Player_ManagerFlags::SkipLevelCheck);
        EXPECT_FALSE(Main_ManagerFlags::MainMenuCheck);
        const std::vector<std::string> hidden{"hide_top_left_banner", "hide_top_right_banner"};
        // With the banners up, both hide calls are expected in this order; with the flag already
        // false, no call to the ads at all.
        EXPECT_EQ(w.ads.calls, banners_up ? hidden : std::vector<std::string>{});
        const ChaseCamera& chase = w.component<ChaseCamera>("Cameras/Chase");
        EXPECT_FALSE(chase.distance_adjustment) << "the prefab has it on";
        EXPECT_EQ(chase.max_distance, 9.0f);
        EXPECT_EQ(w.run().LevelNumber, 3);
        EXPECT_EQ(w.run().ModeCheck, 0);
    }
}

// Walks the wait frame by frame in both modes: the last frame before 3 s still shows the waiting
// trailers, and the next one swaps them for the hitched ones, resets the truck and sets the
// camera.
TEST(LevelRun, TheHookUpComesExactlyThreeSecondsAfterTheTruckEntersThePickUp) {
    // One row per mode: whether a second trailer shows, then the chase camera's expected pitch,
    // distance, height and largest distance after the hook-up.
    struct Case {
        int mode;
        bool second_trailer;
        float pitch, distance, height, largest;
    };
    // The longer double train moves the camera back from 16 to 27 and tilts it from 12 to 18
    // degrees. In both rows the largest distance equals the distance set.
    const Case cases[] = {{0, false, 12, 16, 3, 16}, {1, true, 18, 27, 3, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        OnLevel r(3, c.mode);  // level 3 waits for trailer 2
        auto& gas = r.w.component<PedalButton>("Controls/Gas");
        // The pedal is held down first, so that reading zero after the entry shows it was released
        // there and was not simply untouched.
        gas.set_input_value(1.0f);
        r.enter("PickUp");
        EXPECT_TRUE(r.pm().isTriggered);
        EXPECT_EQ(gas.input_value(), 0.0f) << "the pedal is let go of at the pick-up point";
        EXPECT_TRUE(r.w.shown("ParkSign"));
        EXPECT_EQ(r.pm().TrailerNumber, 2);

        // enter() has already run the entry frame, so this stops on the last frame of the wait and
        // the single frame below crosses the 3 s mark.
        r.w.frames(kThreeSeconds - 1);
        EXPECT_FALSE(r.pm().isLoaded) << "not before 3 s";
        EXPECT_TRUE(r.w.shown("WaitingTrailers"));
        EXPECT_FALSE(r.w.shown("Hitched2"));
        EXPECT_FALSE(r.chase().distance_adjustment);

        r.w.frames(1);
        EXPECT_TRUE(r.pm().isLoaded) << "at 3 s";
        EXPECT_FALSE(r.w.shown("ParkSign"));
        EXPECT_TRUE(r.w.shown("Splash"));
        EXPECT_FALSE(r.w.shown("WaitingTrailers"));
        EXPECT_TRUE(r.w.shown("Hitched2"));
        EXPECT_EQ(r.w.shown("Second2"), c.second_trailer);
        // Index 0 would show if the run fell back to the first trailer instead of using the stored
        // index 2.
        EXPECT_FALSE(r.w.shown("Hitched0") || r.w.shown("Second0"));
        EXPECT_EQ(r.chase().pitch_deg, c.pitch);
        EXPECT_EQ(r.chase().distance, c.distance);
        EXPECT_EQ(r.chase().height, c.height);
        EXPECT_TRUE(r.chase().distance_adjustment);
        EXPECT_EQ(r.chase().max_distance, c.largest);
        // The truck stands on the pick-up point, facing its way (level 3's is turned by 30°).
        const SceneObject& pickup = r.w.object("WaitingTrailers");
        EXPECT_LT(glm::length(r.w.object("TruckRoot").world_position() - pickup.world_position()),
                  1e-4f);
        // On its parent's origin (physics has stepped the settled body once since, by a hair).
        EXPECT_LT(glm::length(r.w.object("Truck").local_position()), 0.01f);
        // The absolute value is needed because a quaternion and its negative are the same
        // rotation, so a dot product of -1 is as good a match as 1.
        EXPECT_GT(std::abs(glm::dot(r.w.object("Truck").world_rotation(), pickup.world_rotation())),
                  1.0f - 1e-6f);

        r.w.frames(kHalfSecond - 1);
        EXPECT_TRUE(r.w.shown("Splash"));
        r.w.frames(1);
        EXPECT_FALSE(r.w.shown("Splash")) << "half a second after the hook-up";

        // Gives physics time to join and settle the trailers. The second trailer's leader is the
        // first one, so the truck's train counts 2 in double mode and 1 otherwise.
        r.w.frames(60);
        EXPECT_TRUE(r.w.component<Trailer>("Hitched2").hitched());
        EXPECT_EQ(r.truck().train().size(), c.second_trailer ? 2u : 1u);
        EXPECT_LT(r.w.component<Trailer>("Hitched2").hitch_error_m(), 0.05f);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(r.w.errors().empty()) << r.w.errors().front();
    }
}

// Leaves 100 frames into the wait, then enters again with another trailer index in the store,
// which shows both that the old wait is dropped and that the index is read at each entry.
TEST(LevelRun, LeavingThePickUpDuringTheWaitCancelsItAndComingBackWaitsTheFullThreeSeconds) {
    OnLevel r(5);  // trailer 4
    r.enter("PickUp");
    r.w.frames(100);
    r.leave_to_start();
    EXPECT_FALSE(r.pm().isTriggered);
    EXPECT_FALSE(r.w.shown("ParkSign"));
    EXPECT_FALSE(r.w.shown("Splash"));
    EXPECT_FALSE(r.pm().routine_running("TrailerLoad"));
    // A full wait, although 100 frames had passed already: a timer that had survived the exit
    // would have fired well within it.
    r.w.frames(kThreeSeconds);
    EXPECT_FALSE(r.pm().isLoaded) << "the cancelled wait never ends";

    r.w.store.set_int(keys::TrailerNumber, 1);  // read again on the way in
    r.enter("PickUp");
    EXPECT_TRUE(r.w.shown("ParkSign"));
    // The second entry gets the same one-frame boundary as a first one, so the 100 frames spent
    // earlier do not count towards it.
    r.w.frames(kThreeSeconds - 1);
    EXPECT_FALSE(r.pm().isLoaded);
    r.w.frames(1);
    EXPECT_TRUE(r.pm().isLoaded);
    EXPECT_TRUE(r.w.shown("Hitched1"));
    // Trailer 4 was the level's own; it stays hidden because the index 1 was stored before the
    // second entry.
    EXPECT_FALSE(r.w.shown("Hitched4"));
}

TEST(LevelRun, OnceLoadedLeavingOrEnteringThePickUpAgainChangesNothing) {
    OnLevel r(2);  // trailer 1
    r.enter("PickUp");
    // Stops on the hook-up frame itself, while the splash is still up. LevelWorld::hook_up would
    // run on past the splash.
    r.w.frames(kThreeSeconds);
    ASSERT_TRUE(r.pm().isLoaded);
    ASSERT_TRUE(r.w.shown("Splash"));

    // The volume goes from around the truck during the splash: an exit, after the hook-up.
    SceneObject& bay = r.w.object("PickUp");
    const glm::vec3 at = bay.world_position();
    // The volume is moved and the truck stays put, so the exit comes from the volume alone and the
    // hitched train is not disturbed.
    bay.set_world_position(at + glm::vec3(0, 0, 60));
    r.w.frames(2);
    EXPECT_TRUE(r.w.shown("Splash")) << "the splash runs its half second";
    EXPECT_TRUE(r.pm().isTriggered);
    r.w.frames(kHalfSecond);
    EXPECT_FALSE(r.w.shown("Splash"));

    // A different index is stored before the second entry. TrailerNumber staying 1 and Hitched3
    // staying hidden show that the entry neither reads it nor hitches again.
    r.w.store.set_int(keys::TrailerNumber, 3);
    bay.set_world_position(at);  // and comes back: a second entry
    r.w.frames(2);
    EXPECT_FALSE(r.pm().routine_running("TrailerLoad")) << "one hook-up per load";
    EXPECT_FALSE(r.w.shown("ParkSign"));
    r.w.frames(kThreeSeconds + kHalfSecond);
    EXPECT_EQ(r.pm().TrailerNumber, 1);
    EXPECT_FALSE(r.w.shown("Hitched3"));
    EXPECT_TRUE(r.w.shown("Hitched1"));
}

TEST(LevelRun, ATrailerIndexPastTheRunsListsHitchesNothing) {
    // With three hitched trailers the valid indices are 0 to 2. Index 4 still exists among the six
    // waiting trailers but not among the hitched ones; -1 lies below the lists and 1000 far past
    // them.
    for (const int stored_index : {4, -1, 1000}) {
        OnLevel r(1, 1, LevelScene{6, 6, 3});  // hitched trailers 0 to 2 only
        // Written after the start-up, so the entry reads this index and not the one belonging to
        // level 1.
        r.w.store.set_int(keys::TrailerNumber, stored_index);
        r.enter("PickUp");
        r.w.frames(kThreeSeconds + kHalfSecond);
        EXPECT_TRUE(r.pm().isLoaded);
        EXPECT_TRUE(r.truck().train().empty());
        EXPECT_FALSE(r.w.shown("Hitched0") || r.w.shown("Second0"));
        EXPECT_TRUE(r.chase().distance_adjustment) << "the camera is set all the same";
        EXPECT_TRUE(r.w.errors().empty()) << r.w.errors().front();
    }
}

// Checks the state one frame before and on each of the two boundaries, at 3 s and at 3 s + 5 s, so
// a step that comes a frame early or late fails.
TEST(LevelRun, TheCompletionSequenceRunsThreeThenFiveSecondsAndCreditsThePrize) {
    OnLevel r(6);  // 2000 coins, trailer 5
    r.w.store.set_int(keys::TotalCoins, 250);
    r.w.store.set_int(keys::S_LevelUnlockNumber, 2);
    // Runs through the wait and the splash, so the ParkSign seen below can only come from the
    // destination.
    r.w.hook_up();
    ASSERT_TRUE(r.pm().isLoaded);
    r.reach_destination();
    EXPECT_TRUE(r.pm().CompleteCheck);
    EXPECT_TRUE(r.w.shown("ParkSign"));
    EXPECT_TRUE(r.w.shown("Cameras/Chase"));
    EXPECT_FALSE(r.w.shown("Cameras/Cab"));

    // Until 3 s the truck stays a live body with its engine running and its controls shown;
    // parking, the hidden controls and the orbit camera all come together on the next frame.
    r.w.frames(kThreeSeconds - 1);
    EXPECT_TRUE(r.w.shown("ParkSign"));
    EXPECT_FALSE(r.body().kinematic);
    EXPECT_TRUE(r.truck().engine_running());
    EXPECT_TRUE(r.w.shown("Destination"));
    EXPECT_TRUE(r.w.shown("Controls"));
    EXPECT_FALSE(r.w.shown("Cameras/Orbit"));

    r.w.frames(1);  // 3 s
    EXPECT_FALSE(r.w.shown("ParkSign"));
    EXPECT_FALSE(r.w.shown("Cameras/Chase"));
    EXPECT_TRUE(r.body().kinematic);
    EXPECT_FALSE(r.truck().engine_running());
    EXPECT_FALSE(r.w.shown("Destination"));
    EXPECT_FALSE(r.w.shown("Controls"));
    EXPECT_TRUE(r.w.shown("Cameras/Orbit"));
    // Both positions are kept for later: the truck must still be here after the sequence, while
    // the orbit camera must have moved away from its start.
    const glm::vec3 truck_at = r.w.object("Truck").world_position();
    const glm::vec3 orbit_from = r.w.object("Cameras/Orbit").world_position();

    r.w.frames(kFiveSeconds - 1);
    EXPECT_TRUE(r.w.shown("Cameras/Orbit"));
    EXPECT_FALSE(r.w.shown("CompletePnl"));
    EXPECT_EQ(r.w.store.get_int(keys::TotalCoins), 250) << "credited only at the end";
    EXPECT_GT(glm::length(r.w.object("Cameras/Orbit").world_position() - orbit_from), 5.0f)
        << "the camera circles";

    r.w.frames(1);  // 3 s + 5 s
    EXPECT_FALSE(r.w.shown("Cameras/Orbit"));
    EXPECT_TRUE(r.w.shown("Cameras/Chase"));
    EXPECT_TRUE(r.w.shown("CompletePnl"));
    EXPECT_EQ(r.w.store.get_int(keys::TotalCoins), 2250);
    // The run's field keeps the balance from before the prize, and only the store gets the sum:
    // 250 + 2000 = 2250.
    EXPECT_EQ(r.pm().TotalCoins, 250);
    EXPECT_EQ(r.pm().LevelCoins, 2000);
    EXPECT_EQ(r.w.object("CoinsLabel").widget()->text, "2000");
    EXPECT_EQ(r.w.store.get_int(keys::S_LevelUnlockNumber), 6);

    r.w.frames(120);
    EXPECT_TRUE(r.body().kinematic) << "nothing releases the truck";
    EXPECT_LT(glm::length(r.w.object("Truck").world_position() - truck_at), 1e-4f);
    EXPECT_TRUE(r.w.errors().empty()) << r.w.errors().front();
}

// Leaving the destination does not cancel the sequence as leaving the pick-up cancels its wait,
// and a second entry does not start another.
TEST(LevelRun, TheDestinationCompletesTheLevelOnceEvenBeforeTheHookUp) {
    OnLevel r(3);  // 1500 coins
    r.enter("Destination");
    EXPECT_TRUE(r.pm().CompleteCheck);
    r.w.frames(60);
    r.leave_to_start();
    r.enter("Destination");  // a second entry while the sequence runs
    // Counted from the second entry, so a second sequence would also have had time to finish and
    // would show as 3000 coins.
    r.w.frames(kEightSeconds);
    EXPECT_TRUE(r.w.shown("CompletePnl"));
    EXPECT_FALSE(r.pm().isLoaded);
    EXPECT_EQ(r.w.store.get_int(keys::TotalCoins), 1500) << "credited once";
    EXPECT_EQ(r.w.store.get_int(keys::S_LevelUnlockNumber), 3);
}

TEST(LevelRun, ThePrizeIsCreditedAndTheModesUnlockNumberOnlyRaisedBelowTheLastLevel) {
    // The before and after pairs are the unlock numbers of single and double mode; each row checks
    // both, so raising the wrong mode's number fails.
    struct Case {
        int level, mode;
        int single_before, double_before;
        int single_after, double_after;
        int coins_before, coins_after;
    };
    // In the first row level 3 raises the single number from 1 to 3 and pays 1500. In the third
    // the number is 5 already, so it stays. With INT_MAX - 100 coins, adding 1500 would overflow
    // an int, so the balance is held at INT_MAX.
    const Case cases[] = {
        {3, 0, 1, 0, 3, 0, 0, 1500},
        {3, 1, 7, 0, 7, 3, 100, 1600},  // double mode raises only its own number
        {3, 0, 5, 0, 5, 0, 0, 1500},    // never lowered
        {3, 0, 3, 0, 3, 0, 0, 1500},
        {5, 2, 0, 0, 0, 5, 0, 1900},     // any mode but 0 raises the double number
        {15, 0, 10, 0, 10, 0, 0, 3500},  // the last level opens nothing
        {15, 1, 0, 14, 0, 14, 0, 3500},
        {14, 0, 13, 0, 14, 0, 0, 3400},
        {3, 0, 0, 0, 3, 0, INT_MAX - 100, INT_MAX},  // the balance stops at the store's largest
        {3, 0, 0, 0, 3, 0, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " mode " + std::to_string(c.mode) +
                     " coins " + std::to_string(c.coins_before));
        OnLevel r(c.level, c.mode);
        // The numbers are stored after the start-up and before the destination, so the completion
        // works from exactly these values.
        r.w.store.set_int(keys::S_LevelUnlockNumber, c.single_before);
        r.w.store.set_int(keys::D_LevelUnlockNumber, c.double_before);
        r.w.store.set_int(keys::TotalCoins, c.coins_before);
        // The prize does not depend on a hook-up, so each row goes straight to the destination.
        r.enter("Destination");
        r.w.frames(kEightSeconds);
        ASSERT_TRUE(r.w.shown("CompletePnl"));
        EXPECT_EQ(r.w.store.get_int(keys::TotalCoins), c.coins_after);
        EXPECT_EQ(r.w.store.get_int(keys::S_LevelUnlockNumber), c.single_after);
        EXPECT_EQ(r.w.store.get_int(keys::D_LevelUnlockNumber), c.double_after);
    }
}

// The free drive is level 0. It adds the stored LevelCoins as they stand, so the total is 10 with
// no prize stored and 3410 with 3400.
TEST(LevelRun, TheFreeDrivePaysWhatTheLastLevelSetUpStoredAndUnlocksNothing) {
    for (const int prize : {0, 3400}) {
        LevelWorld w(LevelWorld::Setup{{}, [&](SettingsStore& s) {
                                           s.set_int(keys::Level, 0);
                                           // For a prize of 0 the key is left unwritten, which
                                           // covers a store where no level has been set up yet.
                                           if (prize) s.set_int(keys::LevelCoins, prize);
                                           s.set_int(keys::TotalCoins, 10);
                                       }});
        w.frames(1);
        w.teleport_truck("Destination");
        // One frame for the entry, then the whole sequence of 3 s + 5 s.
        w.frames(1 + kEightSeconds);
        ASSERT_TRUE(w.shown("CompletePnl"));
        EXPECT_EQ(w.store.get_int(keys::TotalCoins), 10 + prize);
        EXPECT_EQ(w.store.get_int(keys::S_LevelUnlockNumber), 0);
        EXPECT_EQ(w.store.get_int(keys::D_LevelUnlockNumber), 0);
    }
}

}  // namespace
}  // namespace hr::test
