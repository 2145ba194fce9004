// The main menu end to end on the real "MainMenu" scene: panels, level lists and their covers,
// settings, links, and the loading sequence into the driving scene.
#include <gtest/gtest.h>

#include <fstream>

#include "ads/fake_ad_service.hpp"
#include "engine/audio.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_input.hpp"
#include "frontend/main_manager.hpp"
#include "game_run.hpp"
#include "support/test_world.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr::test {
namespace {

using nlohmann::json;

GameRun::Setup in_menu(std::function<void(SettingsStore&)> store = {}) {
    GameRun::Setup s;
    s.scene = "MainMenu";
    s.store = std::move(store);
    s.first_frames = 1;  // the menu's start runs in the first frame
    return s;
}

int clicks(GameRun& r) {
    return dynamic_cast<SilentAudio&>(r.game->audio()).plays_of("click");
}

TEST(MainMenu, UnlockNumbersOpenTheirListUpToTheEndAndNoFurther) {
    struct Case {
        std::optional<int> single, twin;
        int single_open, twin_open;  // covers hidden from the front of each list
    };
    const Case cases[] = {
        {3, std::nullopt, 3, 0},  // levels 1 to 4 open in one list, only level 1 in the other
        {15, 15, 14, 14},         // past the last cover: the whole list, nothing read past it
        {14, -2, 14, 0},
        {std::nullopt, 1, 0, 1},
    };
    for (const Case& c : cases) {
        GameRun r(in_menu([&](SettingsStore& st) {
            if (c.single) st.set_int(keys::S_LevelUnlockNumber, *c.single);
            if (c.twin) st.set_int(keys::D_LevelUnlockNumber, *c.twin);
        }));
        const json m = r.menu();
        json s = all_shown(true), d = all_shown(true);
        for (int i = 0; i < c.single_open; ++i)
            s[i] = false;
        for (int i = 0; i < c.twin_open; ++i)
            d[i] = false;
        EXPECT_EQ(m["S_LevelUnlock"], s) << c.single.value_or(0);
        EXPECT_EQ(m["D_LevelUnlock"], d) << c.twin.value_or(0);
    }
}

TEST(MainMenu, EveryPanelIsReachedAndLeftWithAClickFirst) {
    struct Step {
        const char* press;
        const char* shown;   // the panel that must now show
        const char* hidden;  // the panel that must now be hidden
    };
    const Step steps[] = {
        {"play_btn", "mode_pnl", "main_pnl"},
        {"single_trailer_btn", "single_trailer_pnl", "mode_pnl"},
        {"level_to_mode", "mode_pnl", "single_trailer_pnl"},
        {"double_trailer_btn", "double_trailer_pnl", "mode_pnl"},
        {"level_to_mode", "mode_pnl", "double_trailer_pnl"},
        {"mode_to_main", "main_pnl", "mode_pnl"},
        {"setting_btn", "setting_pnl", "main_pnl"},
        {"setting_to_main", "main_pnl", "setting_pnl"},
        {"garage_btn", "garage_pnl", "main_pnl"},
        {"garage_to_main", "main_pnl", "garage_pnl"},
        {"exit_btn", "exit_pnl", "main_pnl"},
        {"exit_no_btn", "main_pnl", "exit_pnl"},
    };
    GameRun r(in_menu());
    int expected_clicks = 0;
    for (const Step& s : steps) {
        r.press(s.press);
        ++expected_clicks;
        const json m = r.menu();
        EXPECT_EQ(m[s.shown], true) << s.press;
        EXPECT_EQ(m[s.hidden], false) << s.press;
        EXPECT_EQ(clicks(r), expected_clicks) << s.press;
    }
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.game->store().get_int(keys::DoubleModeCheck), 1) << "the last list opened";
    r.press("exit_btn");
    r.press("exit_yes_btn");
    EXPECT_TRUE(r.game->device().quit_requested());
}

TEST(MainMenu, ChoosingLevel3StoresItAtOnceAndLoadsTheDrivingSceneEightSecondsLater) {
    for (const bool interstitial : {true, false}) {
        // From the consent gate, so the ad service is started; level 3 is open.
        GameRun::Setup open_to_3;
        open_to_3.store = [](SettingsStore& st) { st.set_int(keys::S_LevelUnlockNumber, 2); };
        GameRun r(open_to_3);
        r.seconds(10);
        ASSERT_EQ(r.scene(), "MainMenu");
        r.run("ad close\n");  // the app-open ad
        r.seconds(r.game->config().ads.min_full_screen_gap_s);
        if (!interstitial) r.run("ad fill off\n");
        r.press("play_btn");
        r.press("single_trailer_btn");
        r.press("Level_3");
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.game->store().get_int(keys::Level), 3) << "stored when loading begins";
        json m = r.menu();
        EXPECT_EQ(m["single_trailer_pnl"], false);
        EXPECT_EQ(m["double_trailer_pnl"], false);
        EXPECT_EQ(m["ADLoading_Pnl"], true);
        EXPECT_EQ(m["LevelNumber"], 3);

        r.frames(180);  // the 3 s wait resumes in the next frame's routine step
        m = r.menu();
        EXPECT_EQ(m["ADLoading_Pnl"], true);
        r.frames(1);
        m = r.menu();
        EXPECT_EQ(m["ADLoading_Pnl"], false);
        EXPECT_EQ(m["loading_pnl"], true);
        const json on_screen = r.state()["ads"]["on_screen"];
        EXPECT_EQ(on_screen, interstitial ? json("interstitial") : json(nullptr));

        r.frames(299);
        EXPECT_EQ(r.scene(), "MainMenu") << "interstitial " << interstitial;
        r.frames(1);
        ASSERT_EQ(r.scene(), "GamePlay") << "8 s after the press, interstitial " << interstitial;
        r.frames(1);
        const json s = r.state();
        // The driving scene plays what the menu stored: level 3 with one trailer.
        EXPECT_EQ(s["labels"]["LevelNumbertext"], "Level 3");
        EXPECT_EQ(s["fields"]["Player_Manager"]["ModeCheck"], 0);
        EXPECT_EQ(s["ads"]["on_screen"], interstitial ? json("interstitial") : json(nullptr))
            << "the ad stays up over the new scene";
        EXPECT_EQ(s["ads"]["banners"], json({{"top_left", false}, {"top_right", false}}));
    }
}

TEST(MainMenu, TheFreeDriveLeavesTheTrailerModeAsItWas) {
    for (const int mode : {0, 1}) {
        GameRun r(in_menu([mode](SettingsStore& st) {
            st.set_int(keys::DoubleModeCheck, mode);
            st.set_int(keys::Level, 9);
        }));
        r.press("play_btn");
        r.press("open_world_btn");
        EXPECT_EQ(r.game->store().get_int(keys::Level), 0);
        EXPECT_EQ(r.game->store().get_int(keys::DoubleModeCheck), mode);
        r.seconds(8.05);
        ASSERT_EQ(r.scene(), "GamePlay");
        EXPECT_EQ(r.state()["labels"]["LevelNumbertext"], "Free Mode");
    }
}

TEST(MainMenu, ControlSchemesWriteTheKeyAndMoveTheMark) {
    struct Case {
        const char* press;
        int control;
        bool str, btn, tilt;
    };
    const Case cases[] = {{"button_control", 1, false, true, false},
                          {"tilt_control", 2, false, false, true},
                          {"steering_control", 0, true, false, false}};
    GameRun r(in_menu());
    r.press("setting_btn");
    for (const Case& c : cases) {
        r.press(c.press);
        const json m = r.menu();
        EXPECT_EQ(r.game->store().get_int(keys::control), c.control) << c.press;
        EXPECT_EQ(m["Str_Select_Img"], c.str) << c.press;
        EXPECT_EQ(m["Btn_Select_Img"], c.btn) << c.press;
        EXPECT_EQ(m["Tilt_Select_Img"], c.tilt) << c.press;
    }
    GameRun odd(in_menu([](SettingsStore& st) { st.set_int(keys::control, 7); }));
    EXPECT_EQ(odd.menu()["Tilt_Select_Img"], true) << "any other value is tilt";
    EXPECT_EQ(odd.menu()["Str_Select_Img"], false);
}

TEST(MainMenu, MusicButtonsWriteTheKeyAndSetTheMasterVolumeAtOnce) {
    GameRun r(in_menu());
    r.press("setting_btn");
    r.press("music_on_btn_fun");
    json s = r.state();
    EXPECT_EQ(s["store"]["music"], 1);
    EXPECT_EQ(s["master_volume"], 0.0);
    EXPECT_EQ(s["fields"]["Main_Manager"]["Music_OFF_Btn"], true);
    EXPECT_EQ(s["fields"]["Main_Manager"]["Music_ON_Btn"], false);
    r.press("music_off_btn_fun");
    s = r.state();
    EXPECT_EQ(s["store"]["music"], 0);
    EXPECT_EQ(s["master_volume"], 1.0);
    EXPECT_EQ(s["fields"]["Main_Manager"]["Music_ON_Btn"], true);

    // The stored setting governs from the menu's start, not only from the buttons.
    GameRun off(in_menu([](SettingsStore& st) { st.set_int(keys::music, 1); }));
    s = off.state();
    EXPECT_EQ(s["master_volume"], 0.0);
    EXPECT_EQ(s["fields"]["Main_Manager"]["Music_OFF_Btn"], true);
}

TEST(MainMenu, StartRaisesTheBannerFlagAndWithdrawsEveryPendingRequest) {
    GameRun::Setup setup = in_menu();
    GameRun r(setup);
    // A level request left over from the driving scene, and a stale menu request.
    Player_ManagerFlags::DoubleCoinsCheck = true;
    Player_ManagerFlags::SkipLevelCheck = true;
    Main_ManagerFlags::CoinsRewardCheck = true;
    r.game->engine().load("MainMenu");
    r.frames(2);
    const json f = r.state()["flags"];
    EXPECT_EQ(f["Main_Manager.MainMenuCheck"], true);
    EXPECT_EQ(f["Main_Manager.CoinsRewardCheck"], false);
    EXPECT_EQ(f["Player_Manager.DoubleCoinsCheck"], false);
    EXPECT_EQ(f["Player_Manager.SkipLevelCheck"], false);
}

TEST(MainMenu, StoreAndPrivacyPagesOpenTheConfiguredWebAddresses) {
    GameRun r(in_menu());
    r.press("rate_us_btn");
    r.press("privacy_btn");
    const GameConfig& c = r.game->config();
    EXPECT_EQ(r.game->device().opened_urls(),
              (std::vector<std::string>{c.links.store_url, c.links.privacy_url}));
}

TEST(MainMenu, AddressesThatAreNotWebPagesAreNeverHandedToTheSystem) {
    std::ifstream in(std::string(HR_ASSETS_DIR) + "/scenes/MainMenu.json");
    std::stringstream text;
    text << in.rdbuf();
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);  // the garage's truck
    TestWorld w(with_game_prefabs({{"MainMenu", text.str()}}));
    w.engine->services().put(catalog);
    register_components(w.registry);
    FakeAdService ads;
    w.engine->services().put<AdService>(ads);
    MenuLinks links{"file:///etc/passwd", "javascript:alert(1)"};
    w.engine->services().put(links);
    ASSERT_TRUE(w.engine->open("MainMenu"));
    w.frames(1);
    EXPECT_TRUE(w.engine->press("rate_us_btn"));
    EXPECT_TRUE(w.engine->press("privacy_btn"));
    EXPECT_TRUE(w.device.opened_urls().empty());
    EXPECT_EQ(w.errors().size(), 2u);
}

// A second level press while a level loads cannot come from a finger or a key (the loading
// panels cover the lists); called directly, the handlers still start no second load.
TEST(MainMenu, ALevelPressWhileALevelLoadsStartsNoSecondLoad) {
    std::ifstream in(std::string(HR_ASSETS_DIR) + "/scenes/MainMenu.json");
    std::stringstream text;
    text << in.rdbuf();
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);  // the garage's truck
    TestWorld w(with_game_prefabs({{"MainMenu", text.str()}, {"GamePlay", "{}"}}));
    w.engine->services().put(catalog);
    register_components(w.registry);
    FakeAdService ads;
    w.engine->services().put<AdService>(ads);
    ASSERT_TRUE(w.engine->open("MainMenu"));
    w.frames(1);
    auto& menu = *w.scene().find("MenuManager")->get_component<Main_Manager>();
    menu.Level_3();
    w.frames(200);  // into the second stage, the interstitial asked for
    menu.Level_5();
    menu.open_world_btn();
    EXPECT_EQ(w.store.get_int(keys::Level), 3);
    EXPECT_EQ(menu.LevelNumber, 3);
    w.frames(290);
    EXPECT_EQ(w.engine->active_name(), "GamePlay") << "8 s after the first press";
    EXPECT_EQ(std::count(ads.calls.begin(), ads.calls.end(), "show_interstitial"), 1);
}

TEST(MainMenu, LockCoversAreHiddenInIndexOrderWithoutReadingPastTheList) {
    TestWorld w{{"S", R"({"objects": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})"}};
    ASSERT_TRUE(w.engine->open("S"));
    Scene& s = w.scene();
    std::vector<SceneObject*> covers{s.find("a"), s.find("b")};  // c lies past the list's end
    hide_lock_covers(covers, 0);
    EXPECT_TRUE(s.find("a")->shown_self());
    hide_lock_covers(covers, 1);
    EXPECT_FALSE(s.find("a")->shown_self());
    EXPECT_TRUE(s.find("b")->shown_self());
    hide_lock_covers(covers, 1'000'000);
    EXPECT_FALSE(s.find("b")->shown_self());
    EXPECT_TRUE(s.find("c")->shown_self());
}

}  // namespace
}  // namespace hr::test

namespace hr::test {
namespace {

// Where a finger lands is decided by the engine's hit test (what is on top at the point): a lock
// cover and a showing full-screen ad must take the tap themselves.
TEST(MainMenu, TapsOnALockedLevelOrOnAShowingAdReachNoGameButton) {
    GameRun r;  // from the consent gate: the app-open ad is still up when the menu arrives
    r.seconds(10);
    ASSERT_EQ(r.scene(), "MainMenu");
    ASSERT_EQ(r.state()["ads"]["on_screen"], "app_open");
    Scene& menu = *r.game->engine().active_scene();
    const glm::vec2 play = layout_rect(*menu.find("PlayBtn")).center();
    SceneObject* on_ad = button_at(r.game->engine().overlay(), play);
    ASSERT_NE(on_ad, nullptr) << "the tap would fall through to PLAY";
    EXPECT_NE(on_ad->name(), "TestAd_Close");
    r.run("ad close\n");
    EXPECT_EQ(button_at(r.game->engine().overlay(), play), nullptr);

    r.press("play_btn");
    r.press("single_trailer_btn");
    const glm::vec2 level1 = layout_rect(*menu.find("S_Level1")).center();
    const glm::vec2 level5 = layout_rect(*menu.find("S_Level5")).center();
    EXPECT_EQ(button_at(menu, level1)->name(), "S_Level1");
    const SceneObject* on_lock = UiStack(menu).at(level5).top;
    ASSERT_NE(on_lock, nullptr);
    EXPECT_EQ(on_lock->name().rfind("S_Lock5", 0), 0u) << on_lock->name() << ": the cover or on it";
    EXPECT_EQ(button_at(menu, level5), nullptr) << "the cover is no button of the level";
}

}  // namespace
}  // namespace hr::test
