// The menu as a player reaches it, through the headless console's keys and taps: locked levels,
// the loading screens, a decline given in the settings, and presses of covered buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_input.hpp"
#include "game_run.hpp"

namespace hr::test {
namespace {

using nlohmann::json;

// Opens straight on the menu, past the consent gate. The unlock numbers are written before the
// first scene opens, so the menu finds them as it starts, and one frame is run before the test
// looks. A stored number n opens levels 1 to n + 1: 0 opens level 1 alone, 14 opens all fifteen.
GameRun::Setup in_menu(int single_unlocked, int twin_unlocked) {
    GameRun::Setup s;
    s.scene = "MainMenu";
    s.store = [=](SettingsStore& st) {
        st.set_int(keys::S_LevelUnlockNumber, single_unlocked);
        st.set_int(keys::D_LevelUnlockNumber, twin_unlocked);
    };
    s.first_frames = 1;
    return s;
}

// With the focus hidden this gives "(none)", which matches no button's name, so a walk that loses
// the focus shows up as an unexpected entry in the reached set.
std::string focused(GameRun& r) {
    const SceneObject* f = r.game->engine().focused_button();
    return f ? f->name() : std::string("(none)");
}

// Counts the entries instead of looking for one, so a load started twice reads as 2 and fails a
// check for 1.
int running(const json& state, const char* routine) {
    const json& names = state["routines"];
    return static_cast<int>(std::count(names.begin(), names.end(), routine));
}

struct Unlocked {
    const char* what;
    int single, twin;  // the stored unlock numbers
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // struct's bytes.
    friend void PrintTo(const Unlocked& u, std::ostream* os) { *os << u.what; }
};

class EveryFocusWalk : public ::testing::TestWithParam<Unlocked> {};

// Every button the arrows can reach in a level list, found by walking the focus from the first
// one in each direction; each walk starts afresh (a tap on free space hides the focus, the next
// arrow shows it on the first button again).
TEST_P(EveryFocusWalk, ReachesOnlyTheOpenLevelsAndEnterStartsTheOneShown) {
    const Unlocked& u = GetParam();
    for (const bool two : {false, true}) {
        SCOPED_TRACE(two ? "two trailers" : "one trailer");
        // A fresh game for each list, since the first pass ends by starting a level and storing
        // its number.
        GameRun r(in_menu(u.single, u.twin));
        const std::string list = two ? "D_" : "S_";
        // The main menu's PLAY, then the mode, by keys alone.
        r.run(std::string("key Right\nkey Enter\nkey Right\n") + (two ? "key Right\n" : "") +
              "key Enter\n");
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        ASSERT_EQ(r.menu()[two ? "double_trailer_pnl" : "single_trailer_pnl"], true);

        // A breadth-first search: path_to holds, for each button found, the keys that lead to it
        // from the list's first button, and queue holds the buttons still to be tried in the four
        // directions. Level 1 needs no keys.
        std::map<std::string, std::string> path_to{{list + "Level1", ""}};
        std::vector<std::string> queue{list + "Level1"};
        // Goes by index because the loop appends to the queue, which may move its elements.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            for (const char* dir : {"Right", "Left", "Up", "Down"}) {
                const std::string walk = path_to[queue[i]] + "key " + dir + "\n";
                // The tap and the first Right put the focus back on level 1 without moving it;
                // only the keys in walk move it. For the walk "key Right" the game therefore gets
                // two Rights and ends one step from level 1.
                r.run("tap 1900 1060\nkey Right\n" + walk);
                const std::string at = focused(r);
                // emplace succeeds only for a name not seen before, so a button is queued once,
                // the search ends, and the walk kept is the first one found.
                if (path_to.emplace(at, walk).second) queue.push_back(at);
            }
        }
        // The highest open level: stored 0 gives 1, 3 gives 4, and 14 gives 15, the last tile. The
        // min keeps a larger stored number from expecting a sixteenth.
        const int open = std::min(two ? u.twin : u.single, 14) + 1;
        std::set<std::string> expected{list + "Back"};
        for (int n = 1; n <= open; ++n)
            expected.insert(list + "Level" + std::to_string(n));
        std::set<std::string> reached;
        for (const auto& [name, walk] : path_to)
            reached.insert(name);
        // Set equality checks both ways: a locked level that takes the focus fails, and so does an
        // open level or Back that no arrow reaches.
        EXPECT_EQ(reached, expected);
        const json s = r.state();
        EXPECT_FALSE(s["store"].contains("Level")) << "no walk pressed a level";
        EXPECT_EQ(running(s, "LoadLevel"), 0);

        // Enter on the last open level starts that level and no other.
        const std::string last = list + "Level" + std::to_string(open);
        // Replays the recorded walk and adds Enter. No frames are run afterwards, so the load is
        // still among the running routines when it is counted below.
        r.run("tap 1900 1060\nkey Right\n" + path_to[last] + "key Enter\n");
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.game->store().get_int(keys::Level), open);
        EXPECT_EQ(running(r.state(), "LoadLevel"), 1);
    }
}

// Nothing, some and everything unlocked. The names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, EveryFocusWalk,
                         ::testing::Values(Unlocked{"EmptyStore", 0, 0},
                                           Unlocked{"ThreeUnlocked", 3, 3},
                                           Unlocked{"AllUnlocked", 14, 14}),
                         [](const auto& i) { return std::string(i.param.what); });

// The last two Rights show the focus on level 1 and then try to move to level 2. With 0 unlocked,
// level 2 is locked and the focus stays, so Enter starts level 1; with 1 or 3 unlocked it moves
// and Enter starts level 2.
TEST(MenuKeys, RightEnterRightEnterRightRightEnterStartsTheLevelTheFocusShows) {
    const struct {
        int unlocked;
        int level;
    } cases[] = {{0, 1}, {1, 2}, {3, 2}};
    for (const auto& c : cases) {
        GameRun r(in_menu(c.unlocked, 0));
        r.run("key Right\nkey Enter\nkey Right\nkey Enter\nkey Right\nkey Right\nkey Enter\n");
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.game->store().get_int(keys::Level), c.level) << c.unlocked << " unlocked";
        if (c.unlocked != 0) continue;
        r.seconds(8.05);
        ASSERT_EQ(r.scene(), "GamePlay");
        EXPECT_EQ(r.state()["labels"]["LevelNumbertext"], "Level 1") << "the one open level";
    }
}

// The steps share one game and run in order, each starting on the panel the one before ended on;
// moving or removing one changes what the next tests.
TEST(MenuKeys, EscapeGoesBackOnePanelAndOnTheMainPanelAsksToLeave) {
    GameRun r(in_menu(0, 0));
    const struct {
        const char* keys;  // from where the last step left off
        const char* shown;
    } steps[] = {
        {"press play_btn\npress single_trailer_btn\nkey Escape\n", "mode_pnl"},
        {"key Escape\n", "main_pnl"},
        {"key Escape\n", "exit_pnl"},
        {"key Escape\n", "main_pnl"},
        {"press setting_btn\nkey Escape\n", "main_pnl"},
        {"press garage_btn\nkey Escape\n", "main_pnl"},
    };
    for (const auto& st : steps) {
        r.run(st.keys);
        const json m = r.menu();
        for (const char* panel : {"main_pnl", "mode_pnl", "single_trailer_pnl", "setting_pnl",
                                  "garage_pnl", "exit_pnl"}) {
            // Compares all six panels, so the expected one must be shown and the other five
            // hidden.
            EXPECT_EQ(m[panel], std::string(panel) == st.shown) << st.keys << panel;
        }
    }
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_FALSE(r.game->device().quit_requested());
}

TEST(MenuLayout, EveryShownButtonOfEachScreenIsReachableAndNoTileTouchesAnother) {
    // With 14 unlocked in both modes no level is locked, so a level button reported as covered is
    // not just hidden behind its lock.
    GameRun r(in_menu(14, 14));
    Scene& menu = *r.game->engine().active_scene();
    const struct {
        const char* presses;
        const char* screen;
    } screens[] = {
        {"", "main_pnl"},
        {"press play_btn\n", "mode_pnl"},
        {"press single_trailer_btn\n", "single_trailer_pnl"},
        {"press level_to_mode\npress double_trailer_btn\n", "double_trailer_pnl"},
        {"press level_to_mode\npress mode_to_main\npress setting_btn\n", "setting_pnl"},
        {"press setting_to_main\npress garage_btn\n", "garage_pnl"},
        {"press garage_to_main\npress exit_btn\n", "exit_pnl"},
    };
    for (const auto& sc : screens) {
        r.run(sc.presses);
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        // Built anew after the presses, so that it describes the screen now open. The shown
        // buttons are then compared with those it lets the focus reach.
        const UiStack stack(&menu, r.game->engine().overlay());
        const auto& focusable = stack.focusable();
        int buttons = 0;
        for (SceneObject* o : shown_widgets(menu)) {
            if (o->widget()->kind != WidgetKind::Button) continue;
            ++buttons;
            EXPECT_NE(std::find(focusable.begin(), focusable.end(), o), focusable.end())
                << sc.screen << ": " << o->name() << " is covered";
        }
        // Without this a screen showing no buttons at all would pass the loop above.
        EXPECT_GT(buttons, 0) << sc.screen;
    }

    // The level lists, locked and open: every tile and Back apart, with room for a tile's raised
    // edge (10 px) between them, inside the layout and below the title.
    for (const int unlocked : {0, 14}) {
        GameRun lists(in_menu(unlocked, unlocked));
        Scene& m = *lists.game->engine().active_scene();
        for (const std::string list : {"S_", "D_"}) {
            std::vector<std::pair<std::string, UiRect>> tiles{
                {"Back", layout_rect(*m.find(list + "Back"))}};
            for (int n = 1; n <= 15; ++n) {
                const std::string level = list + "Level" + std::to_string(n);
                const std::string lock = list + "Lock" + std::to_string(n);
                tiles.push_back({level, layout_rect(*m.find(level))});
                if (n > 1) {
                    const UiRect cover = layout_rect(*m.find(lock));
                    // The lock must match the tile just added in both corner and size, as a strip
                    // left open would let a tap through to a locked level. Level 1 has no lock, so
                    // the check starts at 2.
                    EXPECT_EQ(cover.min, tiles.back().second.min) << lock << " covers its tile";
                    EXPECT_EQ(cover.size, tiles.back().second.size) << lock;
                }
            }
            const float title_bottom = layout_rect(*m.find(list + "Title")).min.y +
                                       layout_rect(*m.find(list + "Title")).size.y;
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const auto& [name, a] = tiles[i];
                EXPECT_GE(a.min.y, title_bottom) << name;
                EXPECT_LE(a.min.y + a.size.y + 10.0f, kReferenceScreen.y) << name;
                for (std::size_t j = i + 1; j < tiles.size(); ++j) {
                    const auto& [other, b] = tiles[j];
                    // Two tiles are apart if one ends before the other begins on either axis. Only
                    // the vertical test adds the 10 px edge: a tile from y 200 to 300 needs the
                    // next one to begin at 310 or lower, while side by side they may share a
                    // border.
                    const bool apart = a.min.x + a.size.x <= b.min.x ||
                                       b.min.x + b.size.x <= a.min.x ||
                                       a.min.y + a.size.y + 10.0f <= b.min.y ||
                                       b.min.y + b.size.y + 10.0f <= a.min.y;
                    EXPECT_TRUE(apart) << name << " and " << other << " touch";
                }
            }
        }
    }
}

// From the consent gate, with ads on; the app-open ad is closed and the gap after it waited out,
// so the next interstitial may show.
GameRun::Setup from_the_gate(const char* consent, std::function<void(SettingsStore&)> store = {}) {
    // The scene name stays empty, which makes the game start from the consent gate.
    GameRun::Setup s;
    s.consent = consent;
    s.store = std::move(store);
    return s;
}

void reach_the_menu(GameRun& r) {
    r.seconds(10);
    ASSERT_EQ(r.scene(), "MainMenu");
    r.run("ad close\n");
    // The gap comes from the game's own settings, so the wait follows a change made there.
    r.seconds(r.game->config().ads.min_full_screen_gap_s);
}

// A grid of taps over the whole layout, 12 by 9 points.
std::string tap_grid() {
    std::string taps;
    for (int y = 40; y <= 1040; y += 125) {
        for (int x = 40; x <= 1880; x += 160)
            taps += "tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    return taps;
}

TEST(LoadingScreens, TapsAllOverThemChangeNoKeyAndStartNoSecondLoad) {
    // All single-trailer levels are open, so a tap that got through to the level list could start
    // one and change the stored Level from 0.
    GameRun r(from_the_gate("ok", [](SettingsStore& st) {
        st.set_int(keys::DoubleModeCheck, 1);
        st.set_int(keys::S_LevelUnlockNumber, 14);
    }));
    reach_the_menu(r);
    r.run("press play_btn\npress open_world_btn\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const json store = r.state()["store"];
    ASSERT_EQ(store["Level"], 0);
    // Three looks: on the ad-loading panel, on the loading panel with the interstitial over it,
    // and on the loading panel once the ad is closed (a tap on its X may close it).
    for (const int frames : {0, 181, 60}) {
        // The waits add up: the second look comes 181 frames on, 180 for the 3 s ad-loading panel
        // and one for the change to the loading panel.
        r.frames(frames);
        ASSERT_EQ(r.menu()["mode_pnl"], true) << "the mode panel stays under the loading panels";
        r.run(tap_grid());
        const json s = r.state();
        EXPECT_EQ(s["store"], store) << "after " << frames << " frames";
        EXPECT_EQ(running(s, "LoadLevel"), 1);
        // At most one, as the first look comes before the interstitial was asked for; the exact
        // count is checked at the end.
        EXPECT_LE(s["ads"]["calls"].value("show_interstitial", 0), 1);
    }
    r.run("press single_trailer_btn\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(json::parse(r.errors[0])["error"],
              "the button bound to 'single_trailer_btn' ('SingleTrailerBtn') is covered by "
              "'loading_pnl'");
    r.seconds(8.0);
    ASSERT_EQ(r.scene(), "GamePlay");
    const json s = r.state();
    // (The free drive draws its own trailer mode as it starts.)
    EXPECT_EQ(s["store"]["Level"], 0);
    EXPECT_EQ(s["ads"]["calls"]["show_interstitial"], 1);
    EXPECT_EQ(s["labels"]["LevelNumbertext"], "Free Mode");
}

TEST(CoveredButtons, APressAnswersWithTheCoverAndPressesNothing) {
    GameRun r(in_menu(0, 0));
    r.run("press play_btn\npress single_trailer_btn\npress Level_2\npress Level_15\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(json::parse(r.errors[0])["error"],
              "the button bound to 'Level_2' ('S_Level2') is covered by 'S_Lock2'");
    EXPECT_EQ(json::parse(r.errors[1])["error"],
              "the button bound to 'Level_15' ('S_Level15') is covered by 'S_Lock15'");
    // Emptied so that the next check sees only what pressing the open level reports.
    r.errors.clear();
    r.run("press Level_1\n");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.game->store().get_int(keys::Level), 1);
}

// What the ads look like in a state: both banners, the ad on screen and how many came on screen.
json ads_seen(const json& state) {
    // The count of ads shown also catches one that came and went between two looks.
    return {state["ads"]["banners"], state["ads"]["on_screen"], state["ads"]["shown"]};
}

std::string ad_loading_text(GameRun& r) {
    return r.game->engine().active_scene()->find("ADLoadingText")->widget()->text;
}

TEST(PrivacyChoices, ADeclineTakesTheAdsDownForTheRunAndTheNextStart) {
    GameRun r(from_the_gate("ok"));
    reach_the_menu(r);
    ASSERT_EQ(r.state()["ads"]["banners"], json({{"top_left", true}, {"top_right", true}}));
    r.run("press setting_btn\npress privacy_options_btn\npress consent_decline\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const json declined = r.state();
    EXPECT_EQ(declined["ads"]["consent"], "declined");
    EXPECT_EQ(declined["ads"]["banners"], json({{"top_left", false}, {"top_right", false}}))
        << "down at once";
    // Later looks are compared with this snapshot and not with zero, since the app-open ad was
    // already counted before the decline.
    const json none = ads_seen(declined);
    EXPECT_EQ(none[1], nullptr);

    r.run("press setting_to_main\npress play_btn\npress single_trailer_btn\npress Level_1\n");
    EXPECT_EQ(ad_loading_text(r), "Loading\xE2\x80\xA6") << "no ad to wait for";
    r.seconds(9.0);
    ASSERT_EQ(r.scene(), "GamePlay");
    EXPECT_EQ(ads_seen(r.state()), none);
    r.run("autopilot on\n");
    const SceneObject* complete = r.game->engine().active_scene()->find("Hud/Complete");
    // Each turn runs 300 frames, 5 s of play, and the limit of 600 s ends the loop after 120 turns
    // if the level is never completed; the assertion after it then fails.
    for (double waited = 0; !complete->shown() && waited < 600; waited += 5) {
        r.frames(300);
        ASSERT_EQ(ads_seen(r.state()), none) << "at " << waited << " s of the level";
    }
    ASSERT_TRUE(complete->shown());
    r.seconds(5.0);
    EXPECT_EQ(ads_seen(r.state()), none) << "on the complete panel";
    r.run("press home_btn\n");
    r.seconds(2.0);
    ASSERT_EQ(r.scene(), "MainMenu");
    EXPECT_EQ(ads_seen(r.state()), none) << "back in the menu";
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();

    // The next start goes on as after a decline at the first one: no form, no ads.
    GameRun::Setup next;
    // Replaces the default "ok", so no answer is supplied and the decline stored in the first
    // run's folder has to decide. That folder belongs to r, which outlives this second game.
    next.consent = "";
    next.data_dir = r.dir.path.string();
    GameRun again(next);
    again.seconds(10);
    ASSERT_EQ(again.scene(), "MainMenu");
    const json s = again.state();
    EXPECT_EQ(s["ads"]["consent_form"], false);
    EXPECT_EQ(s["ads"]["enabled"], false);
    EXPECT_FALSE(s["ads"]["calls"].contains("initialize"));
    EXPECT_EQ(s["ads"]["banners"], json({{"top_left", false}, {"top_right", false}}));
    EXPECT_EQ(s["ads"]["on_screen"], nullptr);
}

TEST(PrivacyChoices, AnAcceptAfterADeclineAllowsAdsFromTheNextRequestOn) {
    GameRun r(from_the_gate("decline"));
    r.seconds(10);
    ASSERT_EQ(r.scene(), "MainMenu");
    EXPECT_EQ(r.state()["ads"]["banners"], json({{"top_left", false}, {"top_right", false}}));
    r.run("press setting_btn\npress privacy_options_btn\npress consent_accept\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.state()["ads"]["enabled"], true);
    r.run("press setting_to_main\npress play_btn\npress single_trailer_btn\npress Level_1\n");
    EXPECT_EQ(ad_loading_text(r), "Loading ad\xE2\x80\xA6");
    // Unlike reach_the_menu, this test closes no ad and waits out no gap first: ads were off until
    // the accept. The interstitial is due in the frame after the 180 of the ad-loading panel.
    r.frames(181);
    EXPECT_EQ(r.state()["ads"]["on_screen"], "interstitial");
}

}  // namespace
}  // namespace hr::test
