// The menu's rewarded video for 100 coins, offered on its two ad buttons. The request goes
// through the reward hand-off (ads/reward_handoff.hpp): accepting raises CoinsRewardCheck, the
// ad network's thread turns it into Coin100Done when the video earns, and the menu grants the
// coins here, on the main thread, in the frame it sees the done flag.
#include <string>

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "frontend/main_manager.hpp"
#include "state/coins.hpp"

namespace hr {

namespace {
constexpr double kAdLoadingS = 3.0;      // the ad-loading panel, before the video is asked for
constexpr double kRewardMsgS = 2.0;      // the reward message
constexpr double kAdButtonsOffS = 10.0;  // after the message, before the ad buttons return
constexpr double kNoticeS = 3.0;         // a line saying why a video paid nothing
}  // namespace

void Main_Manager::update() {
    poll_reward();
    follow_video();
}

void Main_Manager::poll_reward() {
    // Cleared only after granting, and only here: the network's thread only ever raises it.
    if (!AdServiceFlags::Coin100Done.load()) return;
    GiveReward(kMenuVideoCoins);
    AdServiceFlags::Coin100Done.store(false);
}

// Watches the video asked for by ADWait until it ends, to tell the player when it paid nothing.
void Main_Manager::follow_video() {
    if (video_.closed_early(*ads_)) notice("Video closed before its end: no coins");
}

void Main_Manager::notice(const char* line) {
    reward_notice_txt->set_text(line);
    stop_routine("RewardNotice");
    start_routine("RewardNotice");
}

void Main_Manager::RewardADPnl() {
    RewardAD_Pnl->show();
}

void Main_Manager::RewardADPnlNO() {
    RewardAD_Pnl->hide();
}

void Main_Manager::AD_CoinRewardYES() {
    CoinsRewardCheck = true;
    ADLoading_Pnl->show();
    RewardAD_Pnl->hide();
    start_routine("ADWait");
}

void Main_Manager::GiveReward(int RewardAmount) {
    SettingsStore& store = ctx().store;
    store.set_int(keys::TotalCoins, add_coins(store.get_int(keys::TotalCoins), RewardAmount));
    totalcoins = store.get_int(keys::TotalCoins);
    totalcoin_txt->set_text(std::to_string(store.get_int(keys::TotalCoins)));
    start_routine("RewardMsg");
}

Routine Main_Manager::ADWait() {
    co_await seconds(kAdLoadingS);
    ADLoading_Pnl->hide();
    // The request stays pending either way (a later earned video may still take it), but a
    // player who asked for a video and saw none is told so instead of being left guessing.
    if (!video_.show(*ads_)) notice("No video available, try again later");
}

Routine Main_Manager::RewardMsg() {
    adBtn1->hide();
    adBtn2->hide();
    RewardPnl->show();
    co_await seconds(kRewardMsgS);
    RewardPnl->hide();
    co_await seconds(kAdButtonsOffS);
    adBtn1->show();
    adBtn2->show();
}

Routine Main_Manager::RewardNotice() {
    reward_notice_pnl->show();
    co_await seconds(kNoticeS);
    reward_notice_pnl->hide();
}

}  // namespace hr
