/*
 * Turns an earned reward into one done flag, chosen by which request flag is set and not by the
 * reward's contents.
 */
#include "ads/reward_handoff.hpp"

#include "state/progress.hpp"

namespace hr {

RewardTaken reward_earned(const AdReward& /*reward*/) {
    // Exchange reads and clears the request in one step, so it pays once. If several are set, the
    // first tested wins and the rest stay set for a later call.
    if (Player_ManagerFlags::SkipLevelCheck.exchange(false)) {
        AdServiceFlags::SkipAD_Done.store(true);
        return RewardTaken::SkipLevel;
    }
    if (Player_ManagerFlags::DoubleCoinsCheck.exchange(false)) {
        AdServiceFlags::Reward2X_Done.store(true);
        return RewardTaken::DoubleCoins;
    }
    if (Main_ManagerFlags::CoinsRewardCheck.exchange(false)) {
        AdServiceFlags::Coin100Done.store(true);
        return RewardTaken::Coins100;
    }
    return RewardTaken::None;
}

}  // namespace hr
