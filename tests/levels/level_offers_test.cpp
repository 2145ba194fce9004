// The driving scene's rewarded-video offers end to end, pressed as a finger would on the real
// "GamePlay" scene reached from the consent gate through the menu, with the test ad network: the
// double-coins button on the complete panel, the skip-level button on the HUD, the shared
// question and ad-loading panels, the grants on the main thread; and the videos that pay
// nothing: declined, closed early, none to show.
#include <gtest/gtest.h>

#include <string>

#include "frontend/game_run.hpp"
#include "levels/level_table.hpp"
#include "state/progress.hpp"

namespace hr::test {
namespace {

using nlohmann::json;

constexpr int kCoinsBefore = 700;
constexpr int kUnlocked = 7;  // levels 1 to 8 open in both modes before the run

struct Drive {
    int level;  // 0 the free drive
    bool two = false;
};

// Driving `d.level` with ads served: started at the consent gate, the app-open ad closed, the
// level chosen in the menu and the interstitial before it closed.
std::unique_ptr<GameRun> driving_level(const Drive& d) {
    GameRun::Setup s;
    s.store = [](SettingsStore& st) {
        st.set_int(keys::TotalCoins, kCoinsBefore);
        st.set_int(keys::S_LevelUnlockNumber, 14);  // every level pressable in the menu
        st.set_int(keys::D_LevelUnlockNumber, 14);
    };
    auto r = std::make_unique<GameRun>(s);
    r->seconds(10);
    r->run("ad close\n");
    if (r->scene() != "MainMenu") throw std::runtime_error("not in the menu");
    r->press("play_btn");
    if (d.level == 0) {
        r->press("open_world_btn");
    } else {
        r->press(d.two ? "double_trailer_btn" : "single_trailer_btn");
        r->press("Level_" + std::to_string(d.level));
    }
    r->seconds(8.1);  // the ad-loading and loading panels
    if (r->scene() != "GamePlay") throw std::runtime_error("not driving");
    if (!r->state()["ads"]["on_screen"].is_null()) r->run("ad close\n");
    // The unlock numbers the run raises are checked against what they were.
    r->game->store().set_int(keys::S_LevelUnlockNumber, kUnlocked);
    r->game->store().set_int(keys::D_LevelUnlockNumber, kUnlocked);
    r->frames(1);
    if (!r->errors.empty()) throw std::runtime_error(r->errors.back());
    return r;
}

json run_fields(GameRun& r) {
    return r.state()["fields"]["Player_Manager"];
}

// Drives to the destination and waits out the completion sequence (3 s and 5 s).
void complete_level(GameRun& r) {
    r.console->execute("teleport destination");
    r.frames(1 + 480 + 1);
    ASSERT_EQ(run_fields(r)["CompletePnl"], true);
}

// Opens an offer and says yes; returns once the video was asked for, checking the question and
// the ad-loading panel's 3 s on the way.
void accept(GameRun& r, const std::string& offer, const char* question,
            const std::string& detail = {}) {
    json s = r.state();
    const int asked = s["ads"]["calls"].value("show_rewarded_video", 0);
    r.press(offer);
    s = r.state();
    EXPECT_EQ(s["fields"]["Player_Manager"]["RewardAD_Pnl"], true) << offer;
    EXPECT_EQ(s["labels"]["reward_offer_txt"], question) << offer;
    if (!detail.empty()) {
        EXPECT_EQ(s["labels"]["reward_offer_detail_txt"], detail) << offer;
    }
    r.press("WatchADYES");
    s = r.state();
    EXPECT_EQ(s["fields"]["Player_Manager"]["RewardAD_Pnl"], false) << offer;
    EXPECT_EQ(s["fields"]["Player_Manager"]["ADLoading_Pnl"], true) << offer;
    EXPECT_EQ(s["ads"]["calls"].value("show_rewarded_video", 0), asked) << offer << ": not yet";
    r.frames(180);
    EXPECT_EQ(run_fields(r)["ADLoading_Pnl"], true) << offer << ": 3 s of the ad-loading panel";
    r.frames(1);
    s = r.state();
    EXPECT_EQ(s["fields"]["Player_Manager"]["ADLoading_Pnl"], false) << offer;
    EXPECT_EQ(s["ads"]["calls"].value("show_rewarded_video", 0), asked + 1) << offer;
}

int balance(GameRun& r) {
    return r.game->store().get_int(keys::TotalCoins);
}

TEST(LevelOffers, DoubleCoinsCreditsThePrizeOnceMoreShowsTwiceItAndHidesTheButton) {
    auto run = driving_level({1});
    GameRun& r = *run;
    const int prize = level_row(1)->coins;
    ASSERT_EQ(prize, 500);
    complete_level(r);
    EXPECT_EQ(balance(r), kCoinsBefore + 500);
    r.run("press SkipLevelFun\n");
    EXPECT_EQ(r.errors.size(), 1u) << "the complete panel covers the HUD's skip button";
    r.errors.clear();
    EXPECT_EQ(r.state()["labels"]["LevelCoinstext"], "500");

    accept(r, "DoubleCoinsFun", "Double your coins?", "Watch a short video to get 500 more coins.");
    EXPECT_EQ(r.state()["flags"]["Player_Manager.DoubleCoinsCheck"], true);
    json s = r.run("ad earn\nstate\n");
    EXPECT_EQ(s["flags"]["Reward2X_Done"], true) << "earned, granted in the next frame";
    EXPECT_EQ(s["flags"]["Player_Manager.DoubleCoinsCheck"], false);
    EXPECT_EQ(balance(r), kCoinsBefore + 500);
    r.run("ad close\n");
    r.frames(1);
    s = r.state();
    EXPECT_EQ(s["flags"]["Reward2X_Done"], false);
    EXPECT_EQ(balance(r), kCoinsBefore + 1000) << "1,000 in all for a level of 500";
    EXPECT_EQ(s["labels"]["LevelCoinstext"], "1000");
    EXPECT_EQ(s["fields"]["Player_Manager"]["Reward2XButton"], false);
    EXPECT_EQ(s["fields"]["Player_Manager"]["reward_notice_pnl"], false)
        << "an earned video needs no excuse";
    EXPECT_EQ(s["scene"], "GamePlay");
    EXPECT_EQ(r.game->store().get_int(keys::Level), 1) << "double coins moves no level";

    r.frames(600);
    EXPECT_EQ(balance(r), kCoinsBefore + 1000) << "granted exactly once";
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    r.run("press DoubleCoinsFun\n");
    EXPECT_EQ(r.errors.size(), 1u) << "the button is gone";
}

TEST(LevelOffers, SkipLevelStoresTheNextLevelRaisesTheUnlockNumberAndLoadsIt) {
    struct Case {
        Drive drive;
        const char* scene;  // loaded by the grant
        int stored_level;   // "Level" afterwards
        int unlock;         // the mode's unlock number afterwards
    };
    const Case cases[] = {
        {{3}, "GamePlay", 4, kUnlocked},          // below the unlock number: left as it was
        {{11, true}, "GamePlay", 12, 12},         // raised to the level skipped to
        {{14}, "GamePlay", 15, 15},               // past what completions alone reach
        {{15, true}, "MainMenu", 15, kUnlocked},  // the last level: home, nothing stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from level " + std::to_string(c.drive.level));
        auto run = driving_level(c.drive);
        GameRun& r = *run;
        const bool two = c.drive.two;
        accept(r, "SkipLevelFun", "Skip this level?",
               c.drive.level == 15 ? std::string("Watch a short video to finish the last level.")
                                   : "Watch a short video to go on to level " +
                                         std::to_string(c.stored_level) + ".");
        EXPECT_EQ(r.state()["flags"]["Player_Manager.SkipLevelCheck"], true);
        r.run("ad earn\nad close\n");
        EXPECT_EQ(r.state()["flags"]["SkipAD_Done"], true);
        r.frames(1);  // the grant; its load takes effect at the frame's end
        const SettingsStore& store = r.game->store();
        EXPECT_EQ(r.scene(), c.scene);
        EXPECT_EQ(store.get_int(keys::Level), c.stored_level);
        EXPECT_EQ(store.get_int(two ? keys::D_LevelUnlockNumber : keys::S_LevelUnlockNumber),
                  c.unlock);
        EXPECT_EQ(store.get_int(two ? keys::S_LevelUnlockNumber : keys::D_LevelUnlockNumber),
                  kUnlocked)
            << "the other mode's number is untouched";
        EXPECT_EQ(balance(r), kCoinsBefore) << "a skip credits no coins";
        r.frames(2);
        const json s = r.state();
        EXPECT_EQ(s["flags"]["SkipAD_Done"], false);
        if (std::string(c.scene) == "GamePlay") {
            EXPECT_EQ(s["level"]["number"], c.stored_level) << "the next level is driven";
            EXPECT_EQ(s["level"]["double"], two) << "in the same trailer mode";
            EXPECT_EQ(s["fields"]["Player_Manager"]["CompletePnl"], false);
        }
        EXPECT_EQ(store.get_int(keys::Level), c.stored_level) << "skipped exactly once";
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    }
}

// The hand-off gives a frame at most one grant, double coins first. Both done flags up at once
// cannot come from one scene's fingers (opening one offer withdraws the other), so the test
// raises them as two reports arriving between frames would.
TEST(LevelOffers, BothDoneFlagsGrantDoubleCoinsInOneFrameAndTheSkipInTheNext) {
    auto run = driving_level({5});
    GameRun& r = *run;
    const int prize = level_row(5)->coins;
    complete_level(r);
    AdServiceFlags::Reward2X_Done = true;
    AdServiceFlags::SkipAD_Done = true;
    r.frames(1);
    json s = r.state();
    EXPECT_EQ(balance(r), kCoinsBefore + 2 * prize);
    EXPECT_EQ(s["labels"]["LevelCoinstext"], std::to_string(2 * prize));
    EXPECT_EQ(s["flags"]["Reward2X_Done"], false);
    EXPECT_EQ(s["flags"]["SkipAD_Done"], true) << "the skip waits for the next frame";
    EXPECT_EQ(r.game->store().get_int(keys::Level), 5);
    r.frames(1);
    EXPECT_EQ(r.game->store().get_int(keys::Level), 6);
    EXPECT_EQ(r.state()["flags"]["SkipAD_Done"], false);
    r.frames(2);
    s = r.state();
    EXPECT_EQ(s["scene"], "GamePlay");
    EXPECT_EQ(s["level"]["number"], 6);
    EXPECT_EQ(balance(r), kCoinsBefore + 2 * prize) << "each grant once";
}

struct Offer {
    const char* handler;
    const char* question;
    const char* request;  // its flag
    bool at_level_end;    // on the complete panel (else on the HUD while driving)
};
const Offer kOffers[] = {
    {"DoubleCoinsFun", "Double your coins?", "Player_Manager.DoubleCoinsCheck", true},
    {"SkipLevelFun", "Skip this level?", "Player_Manager.SkipLevelCheck", false},
};

TEST(LevelOffers, AVideoThatPaysNothingSaysWhyAndTheRequestStaysPendingForALaterVideo) {
    const struct {
        const char* name;
        bool fill;
        const char* after_wait;  // what the player does once the video was asked for
        const char* line;
    } cases[] = {
        {"closed early", true, "ad close\n", "Video closed before its end: no reward"},
        {"none ready", false, "", "No video available, try again later"},
    };
    for (const Offer& o : kOffers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(o.handler) + ", " + c.name);
            auto run = driving_level({2});
            GameRun& r = *run;
            if (o.at_level_end) complete_level(r);
            const int before = balance(r);
            if (!c.fill) r.run("ad fill off\n");
            accept(r, o.handler, o.question);
            r.run(c.after_wait);
            r.frames(1);
            json s = r.state();
            EXPECT_EQ(s["ads"]["on_screen"], nullptr);
            EXPECT_EQ(s["fields"]["Player_Manager"]["reward_notice_pnl"], true);
            EXPECT_EQ(s["labels"]["reward_notice_txt"], c.line);
            EXPECT_EQ(s["flags"][o.request], true) << "pending";
            EXPECT_EQ(balance(r), before);
            EXPECT_EQ(r.game->store().get_int(keys::Level), 2);
            r.seconds(3.1);
            EXPECT_EQ(run_fields(r)["reward_notice_pnl"], false) << "the line shows for 3 s";

            // The player may simply ask again; the video that now earns pays once.
            r.run("ad fill on\n");
            r.frames(60);  // the network fetches a video
            accept(r, o.handler, o.question);
            r.run("ad earn\nad close\n");
            r.frames(1);
            if (o.at_level_end) {
                EXPECT_EQ(balance(r), before + level_row(2)->coins);
            } else {
                EXPECT_EQ(r.game->store().get_int(keys::Level), 3);
            }
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        }
    }
}

TEST(LevelOffers, NoThanksWithdrawsTheRequestAndAsksForNoVideo) {
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(o.handler);
        auto run = driving_level({4});
        GameRun& r = *run;
        if (o.at_level_end) complete_level(r);
        const int before = balance(r);
        r.press(o.handler);
        r.press("WatchADNO");
        r.seconds(4);
        const json s = r.state();
        EXPECT_EQ(s["fields"]["Player_Manager"]["RewardAD_Pnl"], false);
        EXPECT_EQ(s["fields"]["Player_Manager"]["ADLoading_Pnl"], false);
        EXPECT_EQ(s["flags"]["Player_Manager.DoubleCoinsCheck"], false);
        EXPECT_EQ(s["flags"]["Player_Manager.SkipLevelCheck"], false);
        EXPECT_EQ(s["ads"]["calls"].value("show_rewarded_video", 0), 0);
        EXPECT_EQ(balance(r), before);
        EXPECT_EQ(s["scene"], "GamePlay");
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    }
}

// A skip asked for on the road whose video never came stays pending; opening the double-coins
// offer at the level's end withdraws it, so the video then watched pays the coins the player
// chose instead of skipping the next level.
TEST(LevelOffers, OpeningTheDoubleCoinsOfferWithdrawsASkipLeftPending) {
    auto run = driving_level({6});
    GameRun& r = *run;
    r.run("ad fill off\n");
    accept(r, "SkipLevelFun", "Skip this level?");
    r.frames(1);
    EXPECT_EQ(r.state()["flags"]["Player_Manager.SkipLevelCheck"], true);
    r.run("ad fill on\n");
    complete_level(r);
    const int before = balance(r);
    accept(r, "DoubleCoinsFun", "Double your coins?");
    json s = r.state();
    EXPECT_EQ(s["flags"]["Player_Manager.SkipLevelCheck"], false);
    r.run("ad earn\nad close\n");
    r.frames(3);
    s = r.state();
    EXPECT_EQ(balance(r), before + level_row(6)->coins);
    EXPECT_EQ(r.game->store().get_int(keys::Level), 6) << "no skip";
    EXPECT_EQ(s["scene"], "GamePlay");
    EXPECT_EQ(s["fields"]["Player_Manager"]["CompletePnl"], true) << "the scene did not reload";
    EXPECT_FALSE(s["flags"]["SkipAD_Done"].get<bool>() || s["flags"]["Reward2X_Done"].get<bool>());
}

}  // namespace
}  // namespace hr::test
