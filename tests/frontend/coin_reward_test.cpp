// The menu's rewarded video for 100 coins end to end, pressed as a finger would on the real
// "MainMenu" scene with the test ad network started from the consent gate: the offer, the wait,
// the grant on the main thread, the message and the ad buttons' withdrawal; and the videos that
// pay nothing: declined, closed early, none to show.
#include <gtest/gtest.h>

#include "game_run.hpp"

namespace hr::test {
namespace {

using nlohmann::json;

// In the menu with ads served and the app-open ad closed, holding `coins`.
std::unique_ptr<GameRun> menu_with_ads(int coins) {
    GameRun::Setup s;
    s.store = [coins](SettingsStore& st) { st.set_int(keys::TotalCoins, coins); };
    auto r = std::make_unique<GameRun>(s);
    r->seconds(10);
    r->run("ad close\n");
    if (r->scene() != "MainMenu") throw std::runtime_error("not in the menu");
    return r;
}

// Accepts the coin offer from the first ad button; returns once the video was asked for.
void accept_offer(GameRun& r) {
    r.press("RewardADPnl");
    EXPECT_EQ(r.menu()["RewardAD_Pnl"], true);
    r.press("AD_CoinRewardYES");
    const json s = r.state();
    EXPECT_EQ(s["fields"]["Main_Manager"]["RewardAD_Pnl"], false);
    EXPECT_EQ(s["fields"]["Main_Manager"]["ADLoading_Pnl"], true);
    EXPECT_EQ(s["flags"]["Main_Manager.CoinsRewardCheck"], true);
    r.frames(180);
    EXPECT_EQ(r.menu()["ADLoading_Pnl"], true) << "3 s of the ad-loading panel";
    r.frames(1);
    EXPECT_EQ(r.menu()["ADLoading_Pnl"], false);
}

TEST(MenuCoinReward, OneEarnedVideoGrants100CoinsOnceAndWithdrawsTheAdButtonsFor12s) {
    auto run = menu_with_ads(9950);
    GameRun& r = *run;
    accept_offer(r);
    EXPECT_EQ(r.state()["ads"]["on_screen"], "rewarded");
    json s = r.run("ad earn\nstate\n");
    EXPECT_EQ(s["flags"]["Coin100Done"], true) << "earned, granted in the next frame";
    EXPECT_EQ(r.game->store().get_int(keys::TotalCoins), 9950);

    r.frames(1);
    s = r.state();
    const json* m = &s["fields"]["Main_Manager"];
    EXPECT_EQ(s["flags"]["Coin100Done"], false);
    EXPECT_EQ(s["flags"]["Main_Manager.CoinsRewardCheck"], false);
    EXPECT_EQ(r.game->store().get_int(keys::TotalCoins), 10050);
    EXPECT_EQ((*m)["totalcoins"], 10050);
    EXPECT_EQ(s["labels"]["totalcoin_txt"], "10050");
    EXPECT_EQ((*m)["RewardPnl"], true);
    EXPECT_EQ((*m)["adBtn1"], false);
    EXPECT_EQ((*m)["adBtn2"], false);
    EXPECT_EQ((*m)["reward_notice_pnl"], false) << "an earned video needs no excuse";
    r.run("ad close\n");

    r.frames(119);
    EXPECT_EQ(r.menu()["RewardPnl"], true);
    r.frames(1);
    EXPECT_EQ(r.menu()["RewardPnl"], false) << "the message shows for 2 s";
    r.run("press RewardADPnl\n");
    EXPECT_EQ(r.errors.size(), 1u) << "the ad buttons stay withdrawn";
    r.frames(599);
    EXPECT_EQ(r.menu()["adBtn1"], false);
    r.frames(1);
    s = r.state();
    EXPECT_EQ(s["fields"]["Main_Manager"]["adBtn1"], true) << "12 s after the grant";
    EXPECT_EQ(s["fields"]["Main_Manager"]["adBtn2"], true);
    EXPECT_EQ(r.game->store().get_int(keys::TotalCoins), 10050) << "granted exactly once";

    // The garage spends from the total that includes the reward.
    r.press("garage_btn");
    r.press("IncrementCounter");
    r.press("buy_btn_fun");
    EXPECT_EQ(r.game->store().get_int(keys::TotalCoins), 50);
    EXPECT_EQ(r.game->store().get_int(keys::truck_owned(1)), 1);
    EXPECT_EQ(r.errors.size(), 1u);
}

TEST(MenuCoinReward, AVideoThatPaysNothingSaysWhyAndLeavesTheRequestPending) {
    const struct {
        const char* name;
        const char* after_wait;  // what the player does once the video was asked for
        bool fill;
        const char* line;
    } cases[] = {
        {"closed early", "ad close\n", true, "Video closed before its end: no coins"},
        {"none ready", "", false, "No video available, try again later"},
    };
    for (const auto& c : cases) {
        auto run = menu_with_ads(400);
        GameRun& r = *run;
        if (!c.fill) r.run("ad fill off\n");
        accept_offer(r);
        r.run(c.after_wait);
        r.frames(1);
        const json s = r.state();
        const json& m = s["fields"]["Main_Manager"];
        EXPECT_EQ(s["ads"]["on_screen"], nullptr) << c.name;
        EXPECT_EQ(r.game->store().get_int(keys::TotalCoins), 400) << c.name;
        EXPECT_EQ(m["RewardPnl"], false) << c.name;
        EXPECT_EQ(m["reward_notice_pnl"], true) << c.name;
        EXPECT_EQ(s["labels"]["reward_notice_txt"], c.line) << c.name;
        EXPECT_EQ(s["flags"]["Main_Manager.CoinsRewardCheck"], true) << c.name << ": pending";
        EXPECT_EQ(m["adBtn1"], true) << c.name << ": the player may try again";
        r.seconds(3.1);
        EXPECT_EQ(r.menu()["reward_notice_pnl"], false) << c.name;
        EXPECT_TRUE(r.errors.empty()) << c.name << ": " << r.errors.front();

        // The driving scene's start withdraws the menu's request, so a level offer's video
        // cannot pay the menu's 100 coins instead.
        r.press("play_btn");
        r.press("open_world_btn");
        r.seconds(8.1);
        ASSERT_EQ(r.scene(), "GamePlay") << c.name;
        EXPECT_EQ(r.state()["flags"]["Main_Manager.CoinsRewardCheck"], false) << c.name;
    }
}

TEST(MenuCoinReward, DecliningTheOfferChangesNoFlagAndNoCoins) {
    auto run = menu_with_ads(400);
    GameRun& r = *run;
    r.press("RewardADPnl");
    r.press("RewardADPnlNO");
    r.seconds(4);
    const json s = r.state();
    EXPECT_EQ(s["fields"]["Main_Manager"]["RewardAD_Pnl"], false);
    EXPECT_EQ(s["fields"]["Main_Manager"]["ADLoading_Pnl"], false);
    EXPECT_EQ(s["flags"]["Main_Manager.CoinsRewardCheck"], false);
    EXPECT_EQ(s["ads"]["calls"].value("show_rewarded_video", 0), 0);
    EXPECT_EQ(r.game->store().get_int(keys::TotalCoins), 400);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

}  // namespace
}  // namespace hr::test
