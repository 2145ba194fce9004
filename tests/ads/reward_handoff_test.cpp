// The reward hand-off: which pending request an earned reward goes to, that each earned reward
// is granted once, and that this holds while rewards arrive on another thread mid-frame, for the
// three offers of the menu and the driving scene at once.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "ads/reward_handoff.hpp"
#include "state/progress.hpp"

namespace hr {
namespace {

struct Flags {
    bool skip, doubles, coins;               // request flags
    bool skip_done, double_done, coin_done;  // done flags
    bool operator==(const Flags&) const = default;
};

Flags read_flags() {
    return {Player_ManagerFlags::SkipLevelCheck, Player_ManagerFlags::DoubleCoinsCheck,
            Main_ManagerFlags::CoinsRewardCheck, AdServiceFlags::SkipAD_Done,
            AdServiceFlags::Reward2X_Done,       AdServiceFlags::Coin100Done};
}
void write_flags(const Flags& f) {
    Player_ManagerFlags::SkipLevelCheck = f.skip;
    Player_ManagerFlags::DoubleCoinsCheck = f.doubles;
    Main_ManagerFlags::CoinsRewardCheck = f.coins;
    AdServiceFlags::SkipAD_Done = f.skip_done;
    AdServiceFlags::Reward2X_Done = f.double_done;
    AdServiceFlags::Coin100Done = f.coin_done;
}

class RewardHandoff : public ::testing::Test {
  protected:
    void SetUp() override { reset_all_flags(); }
    void TearDown() override { reset_all_flags(); }
};

TEST_F(RewardHandoff, TheFirstPendingRequestInOrderTakesTheReward) {
    struct Case {
        const char* name;
        Flags before;
        RewardTaken taken;
        Flags after;
    };
    const Case cases[] = {
        {"nothing pending: dropped, nothing changes",
         {false, false, false, false, false, false},
         RewardTaken::None,
         {false, false, false, false, false, false}},
        {"nothing pending with a done flag already up: left as it was",
         {false, false, false, false, true, false},
         RewardTaken::None,
         {false, false, false, false, true, false}},
        {"both level requests: the skip wins, double coins stays pending",
         {true, true, false, false, false, false},
         RewardTaken::SkipLevel,
         {false, true, false, true, false, false}},
        {"double coins and menu coins: double coins wins, the menu request stays",
         {false, true, true, false, false, false},
         RewardTaken::DoubleCoins,
         {false, false, true, false, true, false}},
        {"menu coins alone",
         {false, false, true, false, false, false},
         RewardTaken::Coins100,
         {false, false, false, false, false, true}},
        {"all three: only the skip is taken",
         {true, true, true, false, false, false},
         RewardTaken::SkipLevel,
         {false, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        write_flags(c.before);
        EXPECT_EQ(reward_earned(AdReward{"coins", 100}), c.taken) << c.name;
        EXPECT_TRUE(read_flags() == c.after) << c.name;
    }
}

TEST_F(RewardHandoff, RepeatedRewardsDrainPendingRequestsOneAtATime) {
    write_flags({true, true, true, false, false, false});
    EXPECT_EQ(reward_earned({}), RewardTaken::SkipLevel);
    EXPECT_EQ(reward_earned({}), RewardTaken::DoubleCoins);
    EXPECT_EQ(reward_earned({}), RewardTaken::Coins100);
    EXPECT_EQ(reward_earned({}), RewardTaken::None);
    EXPECT_TRUE(read_flags() == (Flags{false, false, false, true, true, true}));
}

// The main loop asks for rewards and polls the done flags once per "frame", as the menu and the
// driving scene do, while the network's thread reports each watched video's reward. As in play,
// the player asks for a new video only once the last one has closed (its reward reported), and
// now and then withdraws a level request (declines an offer) while a report may be under way.
// Every reward the handler turned into a done flag must be granted exactly once.
TEST_F(RewardHandoff, RewardsFromAnotherThreadAreGrantedOncePerRequestTaken) {
    constexpr int kVideos = 20'000;
    std::atomic<int> in_flight{0};  // videos shown and not yet reported
    std::atomic<bool> stop{false};
    std::atomic<int> taken_skip{0}, taken_double{0}, taken_coins{0}, reported{0};
    std::thread network([&] {
        while (!stop) {
            if (in_flight.load() == 0) {
                std::this_thread::yield();
                continue;
            }
            switch (reward_earned(AdReward{"coins", 100})) {
                case RewardTaken::SkipLevel:
                    ++taken_skip;
                    break;
                case RewardTaken::DoubleCoins:
                    ++taken_double;
                    break;
                case RewardTaken::Coins100:
                    ++taken_coins;
                    break;
                case RewardTaken::None:
                    break;
            }
            ++reported;
            --in_flight;
        }
    });

    int granted_skip = 0, granted_double = 0, granted_coins = 0;
    auto poll = [&] {
        // Menu: the coins. Driving scene: double coins first, at most one grant per frame.
        if (AdServiceFlags::Coin100Done) {
            ++granted_coins;
            AdServiceFlags::Coin100Done = false;
        }
        if (AdServiceFlags::Reward2X_Done) {
            ++granted_double;
            AdServiceFlags::Reward2X_Done = false;
        } else if (AdServiceFlags::SkipAD_Done) {
            ++granted_skip;
            AdServiceFlags::SkipAD_Done = false;
        }
    };
    std::mt19937 rng(12345);
    int shown = 0;
    while (shown < kVideos) {
        const unsigned r = rng();
        if (in_flight.load() == 0) {
            if (!Main_ManagerFlags::CoinsRewardCheck && !AdServiceFlags::Coin100Done && (r & 1))
                Main_ManagerFlags::CoinsRewardCheck = true;
            if (!Player_ManagerFlags::DoubleCoinsCheck && !AdServiceFlags::Reward2X_Done && (r & 2))
                Player_ManagerFlags::DoubleCoinsCheck = true;
            if (!Player_ManagerFlags::SkipLevelCheck && !AdServiceFlags::SkipAD_Done && (r & 4))
                Player_ManagerFlags::SkipLevelCheck = true;
            ++in_flight;
            ++shown;
        }
        if ((r & 0x30) == 0) Player_ManagerFlags::DoubleCoinsCheck = false;
        if ((r & 0xC0) == 0) Player_ManagerFlags::SkipLevelCheck = false;
        poll();
    }
    while (in_flight.load() != 0)
        std::this_thread::yield();
    stop = true;
    network.join();
    poll();
    poll();

    EXPECT_EQ(reported.load(), kVideos);
    EXPECT_GT(taken_coins + taken_double + taken_skip, kVideos / 4);
    EXPECT_EQ(granted_coins, taken_coins.load());
    EXPECT_EQ(granted_double, taken_double.load());
    EXPECT_EQ(granted_skip, taken_skip.load());
    EXPECT_FALSE(AdServiceFlags::Coin100Done || AdServiceFlags::Reward2X_Done ||
                 AdServiceFlags::SkipAD_Done);
}

// The three offers as the two scenes make them, while the network's thread reports each watched
// video. The main loop is the player and the scenes' frames: in the menu the coin offer, in the
// driving scene the double-coins or the skip offer (opening one withdraws the other's request);
// each scene's start withdraws every request, and its first frame polls before the player can
// press anything; some videos never report (closed early, none shown) and leave their request
// pending; a level request is now and then declined while a report may be under way. Every
// earned video must go to the offer the player opened for it, or to none when it was withdrawn
// first, and every one taken must be granted exactly once by the scene that polls it.
TEST_F(RewardHandoff, EachEarnedVideoPaysTheOfferChosenOnceAcrossTheThreeOffersAndBothScenes) {
    constexpr int kVideos = 30'000;
    std::atomic<int> in_flight{0};                           // videos shown and not yet reported
    std::atomic<RewardTaken> chosen{RewardTaken::None};      // the offer the video in flight is for
    std::atomic<RewardTaken> last_taken{RewardTaken::None};  // what its report took
    std::atomic<bool> stop{false};
    std::atomic<int> taken_skip{0}, taken_double{0}, taken_coins{0}, reported{0}, wrong{0};
    std::thread network([&] {
        while (!stop) {
            if (in_flight.load() == 0) {
                std::this_thread::yield();
                continue;
            }
            const RewardTaken offer = chosen.load();
            const RewardTaken taken = reward_earned(AdReward{"coins", 100});
            if (taken != RewardTaken::None && taken != offer) ++wrong;
            if (taken == RewardTaken::SkipLevel) ++taken_skip;
            if (taken == RewardTaken::DoubleCoins) ++taken_double;
            if (taken == RewardTaken::Coins100) ++taken_coins;
            last_taken = taken;
            ++reported;
            --in_flight;
        }
    });

    enum class Scene { Menu, Driving };
    int granted_skip = 0, granted_double = 0, granted_coins = 0;
    // One frame's polling: each scene grants only its own rewards, the driving scene at most one
    // a frame, double coins first.
    auto poll = [&](Scene scene) {
        if (scene == Scene::Menu) {
            if (AdServiceFlags::Coin100Done) {
                ++granted_coins;
                AdServiceFlags::Coin100Done = false;
            }
        } else if (AdServiceFlags::Reward2X_Done) {
            ++granted_double;
            AdServiceFlags::Reward2X_Done = false;
        } else if (AdServiceFlags::SkipAD_Done) {
            ++granted_skip;
            AdServiceFlags::SkipAD_Done = false;
        }
    };
    auto start_scene = [&](Scene scene) {
        Main_ManagerFlags::CoinsRewardCheck = false;
        Player_ManagerFlags::DoubleCoinsCheck = false;
        Player_ManagerFlags::SkipLevelCheck = false;
        poll(scene);
    };
    auto open_offer = [&](RewardTaken offer) {
        switch (offer) {
            case RewardTaken::Coins100:
                Main_ManagerFlags::CoinsRewardCheck = true;
                break;
            case RewardTaken::DoubleCoins:
                Player_ManagerFlags::SkipLevelCheck = false;
                Player_ManagerFlags::DoubleCoinsCheck = true;
                break;
            case RewardTaken::SkipLevel:
                Player_ManagerFlags::DoubleCoinsCheck = false;
                Player_ManagerFlags::SkipLevelCheck = true;
                break;
            case RewardTaken::None:
                break;
        }
    };

    std::mt19937 rng(2468);
    Scene scene = Scene::Menu;
    start_scene(scene);
    int shown = 0, unreported = 0, paid_after_withdrawal = 0, withdrawn_in_flight = 0;
    // A video in flight; the player is about to decline its request; and did.
    bool watching = false, decline = false, withdrawn = false;
    while (shown < kVideos) {
        const unsigned r = rng();
        poll(scene);
        if (in_flight.load() == 0) {
            // The last report may have landed after this frame's poll: the game polls every
            // frame of the 3 s before another video can start, so it sees the done flag first.
            poll(scene);
            // A request the player withdrew while its report was under way went either to the
            // player's decline or to the report, never to both.
            if (watching && withdrawn && last_taken.load() != RewardTaken::None)
                ++paid_after_withdrawal;
            watching = decline = withdrawn = false;
            if ((r & 0x7) == 0) {
                scene = scene == Scene::Menu ? Scene::Driving : Scene::Menu;
                start_scene(scene);
            }
            const RewardTaken offer = scene == Scene::Menu ? RewardTaken::Coins100
                                                           : ((r & 0x8) ? RewardTaken::DoubleCoins
                                                                        : RewardTaken::SkipLevel);
            open_offer(offer);
            if ((r & 0x30) == 0) {
                ++unreported;  // closed early or none to show: the request stays pending
            } else {
                chosen = offer;
                watching = true;
                decline = (r & 0xC0) == 0;
                ++in_flight;
                ++shown;
            }
        } else if (decline) {  // no to a level offer, perhaps as its report arrives
            decline = false;
            const bool had_double = Player_ManagerFlags::DoubleCoinsCheck.exchange(false);
            const bool had_skip = Player_ManagerFlags::SkipLevelCheck.exchange(false);
            if (had_double || had_skip) {
                withdrawn = true;
                ++withdrawn_in_flight;
            }
        }
    }
    while (in_flight.load() != 0)
        std::this_thread::yield();
    stop = true;
    network.join();
    for (Scene s : {Scene::Menu, Scene::Driving, Scene::Driving})
        poll(s);

    RecordProperty("taken", std::to_string(taken_coins) + " coins, " +
                                std::to_string(taken_double) + " double, " +
                                std::to_string(taken_skip) + " skip");
    RecordProperty("withdrawn_in_flight", withdrawn_in_flight);
    EXPECT_EQ(reported.load(), kVideos);
    EXPECT_GT(unreported, 0);
    EXPECT_GT(withdrawn_in_flight, 0);
    EXPECT_EQ(paid_after_withdrawal, 0);
    EXPECT_EQ(wrong.load(), 0) << "a video paid an offer the player had not chosen for it";
    for (int taken : {taken_coins.load(), taken_double.load(), taken_skip.load()})
        EXPECT_GT(taken, kVideos / 8);
    EXPECT_EQ(granted_coins, taken_coins.load());
    EXPECT_EQ(granted_double, taken_double.load());
    EXPECT_EQ(granted_skip, taken_skip.load());
    EXPECT_FALSE(AdServiceFlags::Coin100Done || AdServiceFlags::Reward2X_Done ||
                 AdServiceFlags::SkipAD_Done);
}

}  // namespace
}  // namespace hr
