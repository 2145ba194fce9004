// The driving scene's two rewarded-video offers: the level's prize once more (the double-coins
// button on the complete panel) and a skip to the next level (the skip button on the HUD). Both
// go through the reward hand-off (ads/reward_handoff.hpp): opening an offer raises its request,
// the ad network's thread turns it into Reward2X_Done or SkipAD_Done when the video earns, and
// the level run grants the reward here, on the main thread, in the frame it sees the done flag.
#include <string>

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/engine.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "levels/level_table.hpp"
#include "levels/player_manager.hpp"
#include "state/coins.hpp"

namespace hr {

namespace {
constexpr double kAdLoading_s = 3.0;  // the ad-loading panel, before the video is asked for
constexpr double kNotice_s = 3.0;     // a line saying why a video paid nothing

void show_if(SceneObject* o) {
    if (o) o->show();
}
void hide_if(SceneObject* o) {
    if (o) o->hide();
}
}  // namespace

void Player_Manager::update() {
    poll_reward();
    follow_video();
}

// At most one grant a frame, double coins first. Each done flag is cleared only after its
// grant, and only here: the network's thread only ever raises it, so each raise pays once, even
// when the grant loads another scene (the load takes effect at the frame's end).
void Player_Manager::poll_reward() {
    if (AdServiceFlags::Reward2X_Done.load()) {
        AD_DoubleCoinReward();
        AdServiceFlags::Reward2X_Done.store(false);
    } else if (AdServiceFlags::SkipAD_Done.load()) {
        AD_LoadNextLevel();
        AdServiceFlags::SkipAD_Done.store(false);
    }
}

// Watches the video asked for by ADWait until it ends, to tell the player when it paid nothing.
void Player_Manager::follow_video() {
    if (video_.closed_early(*ads_)) notice("Video closed before its end: no reward");
}

void Player_Manager::notice(const char* line) {
    if (!reward_notice_pnl || !reward_notice_txt) return;
    reward_notice_txt->set_text(line);
    stop_routine("RewardNotice");
    start_routine("RewardNotice");
}

// Opening one offer withdraws the other's request: a video then always pays the offer the
// player chose, not a skip left pending by an earlier offer whose video never came. The old
// request goes before the new one is raised, so no report can find both pending.
void Player_Manager::DoubleCoinsFun() {
    SkipLevelCheck = false;
    DoubleCoinsCheck = true;
    // What the grant will pay: the prize as stored, as AD_DoubleCoinReward reads it.
    const int prize = ctx().store.get_int(keys::LevelCoins);
    open_offer("Double your coins?",
               "Watch a short video to get " + std::to_string(prize) + " more coins.");
}

void Player_Manager::SkipLevelFun() {
    DoubleCoinsCheck = false;
    SkipLevelCheck = true;
    open_offer(
        "Skip this level?",
        LevelNumber >= kLastLevel
            ? std::string("Watch a short video to finish the last level.")
            : "Watch a short video to go on to level " + std::to_string(LevelNumber + 1) + ".");
}

void Player_Manager::open_offer(const char* question, const std::string& detail) {
    if (reward_offer_txt) reward_offer_txt->set_text(question);
    if (reward_offer_detail_txt) reward_offer_detail_txt->set_text(detail);
    RewardAD_Pnl->show();
}

void Player_Manager::WatchADYES() {
    RewardAD_Pnl->hide();
    start_routine("ADWait");
}

// Whichever offer opened the panel, both requests go.
void Player_Manager::WatchADNO() {
    RewardAD_Pnl->hide();
    DoubleCoinsCheck = false;
    SkipLevelCheck = false;
}

Routine Player_Manager::ADWait() {
    ADLoading_Pnl->show();
    co_await seconds(kAdLoading_s);
    ADLoading_Pnl->hide();
    // The request stays pending either way (a later earned video may still take it), but a
    // player who asked for a video and saw none is told so instead of being left guessing.
    if (!video_.show(*ads_)) notice("No video available, try again later");
}

// The level's prize credited a second time (LevelScore made the first credit).
void Player_Manager::AD_DoubleCoinReward() {
    SettingsStore& store = ctx().store;
    const int prize = store.get_int(keys::LevelCoins);
    store.set_int(keys::TotalCoins, add_coins(store.get_int(keys::TotalCoins), prize));
    LevelCoinstext->set_text(std::to_string(add_coins(prize, prize)));
    hide_if(Reward2XButton);
}

// Like the next button, but it also opens the next level (the one skipped to), and plays no
// click. It credits no coins.
void Player_Manager::AD_LoadNextLevel() {
    if (LevelNumber >= kLastLevel) {
        ctx().scenes.load("MainMenu");
        return;
    }
    ++LevelNumber;
    ctx().store.set_int(keys::Level, LevelNumber);
    NextLevelUnlock();
    ctx().scenes.load(ctx().scenes.active_name());
}

Routine Player_Manager::RewardNotice() {
    show_if(reward_notice_pnl);
    co_await seconds(kNotice_s);
    hide_if(reward_notice_pnl);
}

}  // namespace hr
