// The start-up sequence end to end: the consent gate, the splash and the menu, through the
// headless runner on the real scenes, with a fresh data folder each time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "ads/consent_options.hpp"
#include "ads/consent_store.hpp"
#include "ads/fake_ad_service.hpp"
#include "engine/scene.hpp"
#include "game_run.hpp"
#include "support/test_world.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr::test {
namespace {

using nlohmann::json;

// When the menu is due: 0.25 s to the consent request, the facility's and the ad service's
// start-up delays, then the splash's 7 s.
double menu_due(const GameRun& r) {
    const AdSettings& a = r.game->config().ads;
    return 7.25 + a.consent_delay_s + a.initialise_delay_s;
}

TEST(StartUp, AFreshPlayerWhoAcceptsReachesTheMenuOnTime) {
    GameRun r;
    EXPECT_EQ(r.scene(), "ConsentGate");
    r.seconds(1.0);
    EXPECT_EQ(r.state()["ads"]["consent"], "accepted") << "the form asked and was answered";

    r.seconds(menu_due(r) - 1.0 - 0.05);
    EXPECT_EQ(r.scene(), "Splash");
    r.seconds(0.1);
    ASSERT_EQ(r.scene(), "MainMenu");

    r.seconds(r.game->config().ads.fetch_delay_s + 0.1);
    const json s = r.state();
    EXPECT_EQ(s["labels"]["totalcoin_txt"], "0");
    const json& m = s["fields"]["Main_Manager"];
    EXPECT_EQ(m["totalcoins"], 0);
    EXPECT_EQ(m["S_LevelUnlock"], all_shown(true)) << "only level 1 open";
    EXPECT_EQ(m["D_LevelUnlock"], all_shown(true)) << "only level 1 open";
    EXPECT_EQ(m["Str_Select_Img"], true);
    EXPECT_EQ(m["Btn_Select_Img"], false);
    EXPECT_EQ(m["Tilt_Select_Img"], false);
    EXPECT_EQ(m["Music_ON_Btn"], true);
    EXPECT_EQ(m["Music_OFF_Btn"], false);
    EXPECT_EQ(m["main_pnl"], true);
    EXPECT_EQ(s["master_volume"], 1.0);
    EXPECT_EQ(s["flags"]["Main_Manager.MainMenuCheck"], true);
    EXPECT_EQ(s["ads"]["banners"], json({{"top_left", true}, {"top_right", true}}));
    EXPECT_EQ(s["ads"]["on_screen"], "app_open") << "the splash's app-open ad is still up";
    EXPECT_EQ(s["screen_sleep"], "never");
    EXPECT_TRUE(s["store"].empty()) << "the start-up scenes touch no key, nor does the menu";
    EXPECT_TRUE(std::filesystem::exists(r.dir.path / kConsentFileName));
}

TEST(StartUp, EveryConsentOutcomeReachesTheSplashAndThenTheMenu) {
    struct Case {
        const char* consent;
        bool error_logged;
        bool ads_on;
    };
    const Case cases[] = {
        {"update-error", true, false},
        {"form-error", true, false},
        {"decline", false, false},
        {"ok", false, true},
    };
    for (const Case& c : cases) {
        GameRun::Setup setup;
        setup.consent = c.consent;
        GameRun r(setup);
        std::vector<std::string> seen{r.scene()};
        bool logged = false;
        for (int i = 0; i < 48 && r.scene() != "MainMenu"; ++i) {
            r.seconds(0.25);
            if (seen.back() != r.scene()) seen.push_back(r.scene());
            const json log = r.state()["log"];
            for (auto& line : log) {
                if (line["level"] == "error" &&
                    line["text"].get<std::string>().rfind("consent: ", 0) == 0) {
                    logged = true;
                }
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"ConsentGate", "Splash", "MainMenu"}))
            << c.consent;
        EXPECT_EQ(logged, c.error_logged) << c.consent;
        EXPECT_EQ(r.state()["ads"]["enabled"], c.ads_on) << c.consent;
    }
}

TEST(StartUp, WithoutAScriptTheGateWaitsForThePlayersAnswer) {
    GameRun::Setup setup;
    setup.consent = "";
    GameRun r(setup);
    r.seconds(5);
    EXPECT_EQ(r.scene(), "ConsentGate");
    EXPECT_EQ(r.state()["ads"]["consent_form"], true);
    r.press("consent_decline");
    r.seconds(1);
    EXPECT_EQ(r.scene(), "Splash") << "declined: no ads, but the game goes on";
}

TEST(StartUp, GraphicsFollowTheDevicesMemoryBand) {
    struct Case {
        int memory_mb;
        double factor;
        int texture_limit;
        bool anisotropic;
    };
    const Case cases[] = {
        {4000, 0.4, 2, false}, {4001, 0.5, 1, false}, {6000, 0.5, 1, false}, {6001, 1.0, 0, true}};
    for (const Case& c : cases) {
        GameRun::Setup setup;
        setup.memory_mb = c.memory_mb;
        GameRun r(setup);
        r.seconds(2.5);
        ASSERT_EQ(r.scene(), "Splash") << c.memory_mb;
        const json s = r.state();
        EXPECT_NEAR(s["quality"]["resolution_factor"].get<double>(), c.factor, 1e-6) << c.memory_mb;
        EXPECT_EQ(s["quality"]["texture_limit"], c.texture_limit) << c.memory_mb;
        EXPECT_EQ(s["quality"]["anisotropic"], c.anisotropic) << c.memory_mb;
        EXPECT_EQ(s["fields"]["startt"]["RamSize"], c.memory_mb);
    }
}

TEST(StartUp, BelowTheAdMemoryThresholdTheGameGoesOnWithoutAds) {
    GameRun::Setup setup;
    setup.memory_mb = 1024;
    GameRun r(setup);
    r.seconds(1.0);
    EXPECT_EQ(r.scene(), "Splash") << "initialise loads the splash at once";
    r.seconds(7.1);
    ASSERT_EQ(r.scene(), "MainMenu");
    const json ads = r.state()["ads"];
    EXPECT_EQ(ads["on_screen"], nullptr);
    EXPECT_EQ(ads["banners"], json({{"top_left", false}, {"top_right", false}}));
}

// The gate and the splash without an ad service at all (as in a build without one): the game
// must still reach the menu instead of stopping on the gate's blank screen.
TEST(StartUp, WithoutItsAdServiceTheGameStopsAtTheGateAndWithOneThatRefusesAdsItGoesOn) {
    auto text = [](const char* name) {
        std::ifstream in(std::string(HR_ASSETS_DIR) + "/scenes/" + name + ".json");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);  // the garage's truck
    TestWorld w(with_game_prefabs({{"ConsentGate", text("ConsentGate")},
                                   {"Splash", text("Splash")},
                                   {"MainMenu", text("MainMenu")},
                                   {"GamePlay", text("GamePlay")}}));
    register_components(w.registry);  // the menu's garage shows a lit truck
    w.engine->services().put(catalog);
    // Every game has its ad service: one put together without it fails at its first scene and
    // says why, instead of running on with no ads at all.
    ASSERT_FALSE(w.engine->open("ConsentGate"));
    const std::string why = w.engine->last_load_error();
    EXPECT_NE(why.find("scene 'ConsentGate'"), std::string::npos) << why;
    EXPECT_NE(why.find("OptManager"), std::string::npos) << why;
    EXPECT_NE(why.find("ad service"), std::string::npos) << why;
    // With one that may not request ads, the gate and the splash still go on to the menu.
    FakeAdService ads;
    ads.may_request = false;
    w.engine->services().put<AdService>(ads);
    ASSERT_TRUE(w.engine->open("ConsentGate"));
    w.frames(16);
    EXPECT_EQ(w.engine->active_name(), "Splash");
    w.frames(7 * 60 + 2);
    EXPECT_EQ(w.engine->active_name(), "MainMenu");
    EXPECT_EQ(w.errors().size(), 1u) << "only the first, failed start";
}

TEST(StartUp, TheProgramTakesTheConsentOptionAndReportsAds) {
    TempDir dir;
    const std::string script = (dir.path / "qa.txt").string();
    { std::ofstream(script) << "wait 1\nad earn\nad fill maybe\nstate\n"; }
    auto run = [&](const std::string& args, std::string& out) {
        const std::string cmd = std::string("'") + HR_HAULROAD_BIN + "' --headless --assets '" +
                                HR_ASSETS_DIR + "' --data-dir '" + dir.path.string() + "' " + args +
                                " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        return WEXITSTATUS(pclose(p));
    };
    std::string out;
    ASSERT_EQ(run("--consent decline --script '" + script + "'", out), 0);
    std::istringstream lines(out);
    std::string l1, l2, l3;
    std::getline(lines, l1);
    std::getline(lines, l2);
    std::getline(lines, l3);
    EXPECT_EQ(json::parse(l1)["error"], "no rewarded video is playing");
    EXPECT_TRUE(json::parse(l2).contains("error"));
    const json s = json::parse(l3);
    EXPECT_EQ(s["scene"], "Splash");
    EXPECT_EQ(s["ads"]["consent"], "declined");
    EXPECT_EQ(s["ads"]["calls"]["consent_update"], 1);

    std::string ignored;
    EXPECT_EQ(run("--consent maybe", ignored), 2);
}

}  // namespace
}  // namespace hr::test

namespace hr::test {
namespace {

// A rewarded video watched to its end through the console goes through the game's own
// reward-earned handler on the network's thread; `ad earn` returns once it has run.
TEST(StartUp, AnEarnedVideoReachesTheDoneFlagsBeforeTheNextCommand) {
    GameRun r;
    r.seconds(10);
    r.run("ad close\n");
    Main_ManagerFlags::CoinsRewardCheck = true;
    r.game->ad_network().show_rewarded_video();
    json s = r.run("ad close\nstate\n");
    EXPECT_EQ(s["flags"]["Coin100Done"], false) << "closed early: nothing earned";
    EXPECT_EQ(s["flags"]["Main_Manager.CoinsRewardCheck"], true) << "the request stays pending";

    r.seconds(r.game->config().ads.fetch_delay_s + 0.1);
    r.game->ad_network().show_rewarded_video();
    s = r.run("ad earn\nstate\n");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(s["flags"]["Coin100Done"], true);
    EXPECT_EQ(s["flags"]["Main_Manager.CoinsRewardCheck"], false);
    EXPECT_EQ(s["ads"]["rewards_reported"], 1);
    r.run("ad earn\n");
    EXPECT_EQ(r.errors.size(), 1u) << "one video, one reward";
}

}  // namespace
}  // namespace hr::test
