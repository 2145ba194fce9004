#pragma once

#include <string>

namespace hr {

// A reward as the ad network reports it. The game ignores both values: what a video earns is
// decided by which request was pending.
struct AdReward {
    std::string kind;
    int amount = 0;
};

// Which pending request an earned reward was handed to.
enum class RewardTaken { None, SkipLevel, DoubleCoins, Coins100 };

// The reward-earned handler. Called by the ad service on the network's own thread, at most once
// per rewarded video whose reward was earned. It touches only the six request and done flags:
// the first pending request in the order skip level, double coins, 100 coins is cleared and its
// done flag raised; with none pending the reward is dropped. Taking a request is one atomic
// exchange, so a request withdrawn on the main thread at the same moment is never granted twice
// or turned into a done flag after it was withdrawn.
RewardTaken reward_earned(const AdReward& reward);

}  // namespace hr
