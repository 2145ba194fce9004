// The driving scene's set-up on a small scene of its own: the level table in both trailer modes,
// the free drive's draw, the start order with the level run, and stores the scene cannot vouch
// for.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <vector>

#include "level_world.hpp"
#include "state/progress.hpp"
#include "vehicle/touch_controls.hpp"

namespace hr::test {
namespace {

// Which of the entries `prefix`0 .. `prefix`(count-1) are shown, by index.
std::vector<int> shown_entries(LevelWorld& w, const std::string& prefix, int count) {
    // Reads each entry's own shown flag. The indices come out in ascending order, so comparing
    // with a one-element list also proves that the other entries are hidden.
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        if (w.shown(prefix + std::to_string(i))) out.push_back(i);
    }
    return out;
}

void expect_on(LevelWorld& w, const std::string& object, const std::string& point) {
    const SceneObject& o = w.object(object);
    const SceneObject& p = w.object(point);
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product. The limit allows a turn of roughly 0.16 degrees.
    EXPECT_LT(glm::length(o.world_position() - p.world_position()), 1e-4f) << object;
    EXPECT_GT(std::abs(glm::dot(o.world_rotation(), p.world_rotation())), 1.0f - 1e-6f) << object;
}

// Builds a fresh world for each of the 45 pairs of level and mode, so nothing shown or stored by
// one can pass for the result of another. The coins differ in every row, while trailer indices
// repeat (levels 4 and 5 both use 4), so the coins and the points are what tell such levels apart.
TEST(LevelSetUp, EveryNumberedLevelShowsItsTrailersStoresItsRowAndStandsOnItsPoints) {
    struct Row {
        int level, coins, trailer;
    };
    // The level table, as the game's levels are designed.
    const Row table[] = {{1, 500, 0},   {2, 1000, 1},  {3, 1500, 2},  {4, 1700, 4},  {5, 1900, 4},
                         {6, 2000, 5},  {7, 2500, 5},  {8, 2600, 0},  {9, 2800, 3},  {10, 2900, 1},
                         {11, 3000, 3}, {12, 3200, 2}, {13, 3300, 5}, {14, 3400, 0}, {15, 3500, 2}};
    for (const Row& row : table) {
        for (const int mode : {0, 1, 2}) {  // 2, like anything but 1, is one trailer
            SCOPED_TRACE("level " + std::to_string(row.level) + " mode " + std::to_string(mode));
            LevelWorld w(playing(row.level, mode));
            w.frames(1);
            const std::string n = std::to_string(row.level);
            EXPECT_EQ(w.object("LevelLabel").widget()->text, "Level " + n);
            EXPECT_EQ(shown_entries(w, "Level", 16), std::vector<int>{row.level});
            EXPECT_EQ(shown_entries(w, "Waiting1_", 6), std::vector<int>{row.trailer});
            // The second list shows the same index as the first, and only in mode 1. Level 9 in
            // mode 1 shows Waiting1_3 and Waiting2_3; in mode 0 or 2 it shows Waiting1_3 alone.
            EXPECT_EQ(shown_entries(w, "Waiting2_", 6),
                      mode == 1 ? std::vector<int>{row.trailer} : std::vector<int>{});
            EXPECT_EQ(w.store.get_int(keys::LevelCoins), row.coins);
            EXPECT_EQ(w.store.get_int(keys::TrailerNumber), row.trailer);
            EXPECT_EQ(w.store.get_int(keys::DoubleModeCheck), mode) << "the menu's mode stays";
            // Each level's points have their own place, so standing on a neighbour's point fails:
            // the truck of level 3 belongs at x = -90, that of level 4 at x = -70.
            expect_on(w, "TruckRoot", "TruckPoint" + n);
            expect_on(w, "PickUp", "TrailerPoint" + n);
            expect_on(w, "Destination", "DestPoint" + n);
            EXPECT_TRUE(w.shown("TruckRoot"));
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(w.errors().empty()) << w.errors().front();
        }
    }
}

// Predicts each draw with a second source of the same seed. This holds only while the set-up makes
// the first two draws from the world's source, trailer before mode; an earlier draw or a swapped
// order would put the two out of step.
TEST(LevelSetUp, TheFreeDriveDrawsTrailerAndModeFromTheRandomSourceAndKeepsThePrize) {
    std::set<int> indices, modes;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random twin(seed);  // the same source: first the trailer over all six, then the mode
        const int index = twin.range(0, 6);
        const int mode = twin.range(0, 2);
        indices.insert(index);
        modes.insert(mode);
        LevelWorld w(LevelWorld::Setup{{},
                                       [&](SettingsStore& s) {
                                           s.set_int(keys::Level, 0);
                                           // The opposite of the mode about to be drawn, so a
                                           // set-up that left the stored value alone would fail:
                                           // for a drawn 1 the store starts at 0.
                                           s.set_int(keys::DoubleModeCheck, 1 - mode);
                                           s.set_int(keys::LevelCoins, 2600);
                                       },
                                       seed});
        w.frames(1);
        EXPECT_EQ(w.object("LevelLabel").widget()->text, "Free Mode");
        EXPECT_EQ(shown_entries(w, "Level", 16), std::vector<int>{0});
        EXPECT_EQ(shown_entries(w, "Waiting1_", 6), std::vector<int>{index});
        EXPECT_EQ(shown_entries(w, "Waiting2_", 6),
                  mode == 1 ? std::vector<int>{index} : std::vector<int>{});
        EXPECT_EQ(w.store.get_int(keys::TrailerNumber), index);
        EXPECT_EQ(w.store.get_int(keys::DoubleModeCheck), mode) << "the menu's mode is replaced";
        EXPECT_EQ(w.store.get_int(keys::LevelCoins), 2600) << "the free drive pays no prize";
        EXPECT_EQ(w.set_up().modecheck, 1 - mode) << "the mode read before the draw";
        // The level run starts once the set-up has ended, so it plays the mode just drawn.
        EXPECT_TRUE(w.run().started());
        // The two components differ on purpose here: the set-up still holds the mode it read,
        // while the level run holds the drawn one. Equal values would mean that the run read the
        // store too early or the set-up too late.
        EXPECT_EQ(w.run().ModeCheck, mode);
        expect_on(w, "TruckRoot", "TruckPoint0");
    }
    // Guards the seeds themselves. Without both modes and several trailers among them, a draw that
    // gave a constant could pass the checks above.
    EXPECT_EQ(modes.size(), 2u);
    EXPECT_GE(indices.size(), 3u);
}

TEST(LevelSetUp, AFreeDriveWithOneWaitingTrailerAlwaysDrawsIt) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        // The first list has a single entry, so 0 is the only index in range. Six seeds make luck
        // unlikely: drawing from six entries would give 0 every time about once in 46,656 runs.
        LevelWorld w(LevelWorld::Setup{{1, 1, 6}, playing(0), seed});
        w.frames(1);
        EXPECT_EQ(shown_entries(w, "Waiting1_", 1), std::vector<int>{0});
        EXPECT_EQ(w.store.get_int(keys::TrailerNumber), 0);
    }
}

TEST(LevelSetUp, ADamagedLevelNumberPlaysTheFreeDrive) {
    // Valid levels are 0 to 15, so 16 is the first number past the end. The others cover negative
    // values and both ends of int.
    for (const int level : {16, 99, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(level);
        LevelWorld w(playing(level, 0));
        w.frames(1);
        EXPECT_EQ(w.object("LevelLabel").widget()->text, "Free Mode");
        EXPECT_EQ(shown_entries(w, "Level", 16), std::vector<int>{0});
        // Only the count is checked, because the free drive picks the trailer at random.
        EXPECT_EQ(shown_entries(w, "Waiting1_", 6).size(), 1u);
        expect_on(w, "TruckRoot", "TruckPoint0");
        // Both components must hold the corrected 0 and not the damaged number, or the set-up and
        // the level run would play different levels.
        EXPECT_EQ(w.set_up().LevelNumber, 0);
        EXPECT_EQ(w.run().LevelNumber, 0);
        EXPECT_TRUE(w.errors().empty()) << w.errors().front();
    }
}

TEST(LevelSetUp, ATrailerIndexPastTheListsShowsNothing) {
    // Level 4 waits for trailer 4; this scene has only trailers 0 to 2.
    LevelWorld w(LevelWorld::Setup{{3, 3, 3}, playing(4, 1)});
    w.frames(1);
    EXPECT_TRUE(shown_entries(w, "Waiting1_", 3).empty());
    EXPECT_TRUE(shown_entries(w, "Waiting2_", 3).empty());
    // The level's row is stored unclamped, as 4, although no waiting trailer has that index, and
    // the prize is stored as usual.
    EXPECT_EQ(w.store.get_int(keys::TrailerNumber), 4);
    EXPECT_EQ(w.store.get_int(keys::LevelCoins), 1700);
    EXPECT_TRUE(w.errors().empty()) << w.errors().front();
}

TEST(LevelSetUp, AFreeDriveWithNoWaitingTrailerShowsNone) {
    std::set<int> modes;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        // Only the first list is empty. The second keeps its six entries, so a second trailer
        // could appear if the set-up looked at that list alone.
        LevelWorld w(LevelWorld::Setup{{0, 6, 6}, playing(0, 0), seed});
        w.frames(1);
        modes.insert(w.store.get_int(keys::DoubleModeCheck));
        EXPECT_TRUE(shown_entries(w, "Waiting2_", 6).empty()) << "nor a second trailer";
        EXPECT_EQ(w.store.get_int(keys::TrailerNumber), 0);
        EXPECT_EQ(w.object("LevelLabel").widget()->text, "Free Mode");
        EXPECT_TRUE(w.errors().empty()) << w.errors().front();
    }
    // Seeing both modes also proves that the check on the second list ran at least once with mode
    // 1, the mode that would otherwise show a second trailer.
    EXPECT_EQ(modes, (std::set<int>{0, 1})) << "the mode is drawn all the same";
}

TEST(LevelSetUp, ControlSchemeAndMusicSettingReachTheControlsAndTheMasterVolume) {
    struct Case {
        int control, music;
        ControlScheme scheme;
        float volume;
    };
    // Control 0 and 1 have schemes of their own and any other number here, negative ones included,
    // gives tilt. Music is on only for 0; 1, 2 and -1 all mute it.
    const Case cases[] = {{0, 0, ControlScheme::SteeringWheel, 1.0f},
                          {1, 1, ControlScheme::Buttons, 0.0f},
                          {2, 0, ControlScheme::Tilt, 1.0f},
                          {5, 2, ControlScheme::Tilt, 0.0f},
                          {-1, -1, ControlScheme::Tilt, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " " + std::to_string(c.music));
        LevelWorld w([&](SettingsStore& s) {
            s.set_int(keys::Level, 2);
            s.set_int(keys::control, c.control);
            s.set_int(keys::music, c.music);
        });
        // Starts from the opposite volume, after the world is built but before its first frame, so
        // the expected value can only come from the set-up setting it.
        w.audio.set_master_volume(c.volume == 0.0f ? 1.0f : 0.0f);
        w.frames(1);
        EXPECT_EQ(w.component<VehicleControls>("Controls").current_scheme(), c.scheme);
        EXPECT_EQ(w.audio.master_volume(), c.volume);
        // The raw stored numbers are kept, 5 and -1 included. Only the scheme and volume derived
        // from them are brought into range.
        EXPECT_EQ(w.set_up().control_number, c.control);
        EXPECT_EQ(w.set_up().music_number, c.music);
    }
}

}  // namespace
}  // namespace hr::test
