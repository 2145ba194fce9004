/*
 * Carries a level from arrival to payout, from the truck's own object. Trigger contacts start two
 * timed routines: the pick-up tag starts TrailerLoad, which sets the truck in place and shows its
 * load, and the finish tag starts LevelComplete, which ends in the score and the unlock. The flags
 * isTriggered, isLoaded and CompleteCheck keep these from running twice or being cancelled too
 * late. Level, mode, trailer and coins come from the settings store, which also carries progress
 * over a scene load. The remaining handlers serve the camera, horn, pause and menu buttons.
 */
#include "levels/player_manager.hpp"

#include <glm/gtc/quaternion.hpp>
#include <string>

#include "ads/ad_service.hpp"
#include "engine/audio.hpp"
#include "engine/context.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "levels/level_table.hpp"
#include "state/coins.hpp"
#include "vehicle/cameras.hpp"
#include "vehicle/touch_controls.hpp"
#include "vehicle/truck.hpp"

namespace hr {

namespace {
constexpr const char* kPickupTag = "Trailer";
constexpr const char* kFinishTag = "Finish";

constexpr double kParkWait_s = 3.0;      // at the pick-up point, before the hook-up
constexpr double kSplash_s = 0.5;        // the splash over the truck being set in place
constexpr double kFinishSign_s = 3.0;    // the parking sign at the destination
constexpr double kCircleCamera_s = 5.0;  // the circling camera before the complete panel

// The chase camera: how far it may swing out until the hook-up, and its view of the load after.
constexpr float kStartLargestDistance_m = 9.0f;
struct ChaseView {
    float pitch_deg, distance_m, height_m, largest_distance_m;
};
constexpr ChaseView kOneTrailerView{12.0f, 16.0f, 3.0f, 16.0f};
constexpr ChaseView kTwoTrailerView{18.0f, 27.0f, 3.0f, 27.0f};
}  // namespace

// The routine names registered here are the strings that start_routine and stop_routine are called
// with, so both places must change together. The range of TrailerNumber, 0 to 5, covers the
// trailer indices in the level table.
void Player_Manager::reflect(Reflect<Player_Manager>& r) {
    r.field("TruckPosition", &Player_Manager::TruckPosition)
        .field("TrailerPickupPoint", &Player_Manager::TrailerPickupPoint)
        .field("ParkSignImage", &Player_Manager::ParkSignImage)
        .field("SplashImage", &Player_Manager::SplashImage)
        .field("CompletePnl", &Player_Manager::CompletePnl)
        .field("PausePnl", &Player_Manager::PausePnl)
        .field("FailedPnl", &Player_Manager::FailedPnl)
        .optional()
        .field("RotateCameraObject", &Player_Manager::RotateCameraObject)
        .field("DynCameraObject", &Player_Manager::DynCameraObject)
        .field("insideobj", &Player_Manager::insideobj)
        .field("outsideobj", &Player_Manager::outsideobj)
        .field("UIControlBtns", &Player_Manager::UIControlBtns)
        .field("SimulationArea", &Player_Manager::SimulationArea)
        .field("ADLoading_Pnl", &Player_Manager::ADLoading_Pnl)
        .optional()
        .field("PickupTrailer_1", &Player_Manager::PickupTrailer_1)
        .field("PickupTrailer_2", &Player_Manager::PickupTrailer_2)
        .field("isLoaded", &Player_Manager::isLoaded)
        .field("isTriggered", &Player_Manager::isTriggered)
        .field("LevelNumber", &Player_Manager::LevelNumber, {0, 15})
        .field("TotalCoins", &Player_Manager::TotalCoins, kInt32Range)
        .field("LevelCoins", &Player_Manager::LevelCoins, {0, 1000000})
        .field("LevelCoinstext", &Player_Manager::LevelCoinstext)
        .field("horn1", &Player_Manager::horn1)
        .field("horn2", &Player_Manager::horn2)
        .field("horn3", &Player_Manager::horn3)
        .field("bg_music", &Player_Manager::bg_music)
        .optional()
        .field("btnClickSound", &Player_Manager::btnClickSound)
        .field("horn_num", &Player_Manager::horn_num, {0, 2})
        .field("TrailerNumber", &Player_Manager::TrailerNumber, {0, 5})
        .field("ModeCheck", &Player_Manager::ModeCheck, {0, 1})
        .field("Dynam_pos", &Player_Manager::Dynam_pos)
        .field("SliderReset", &Player_Manager::SliderReset)
        .field("CompleteCheck", &Player_Manager::CompleteCheck)
        .field("camcheck", &Player_Manager::camcheck)
        .field("RewardAD_Pnl", &Player_Manager::RewardAD_Pnl)
        .optional()
        .field("Reward2XButton", &Player_Manager::Reward2XButton)
        .optional()
        .field("reward_offer_txt", &Player_Manager::reward_offer_txt)
        .optional()
        .field("reward_offer_detail_txt", &Player_Manager::reward_offer_detail_txt)
        .optional()
        .field("reward_notice_pnl", &Player_Manager::reward_notice_pnl)
        .optional()
        .field("reward_notice_txt", &Player_Manager::reward_notice_txt)
        .optional()
        .handler("oncamerachange", &Player_Manager::oncamerachange)
        .handler("pause_btn", &Player_Manager::pause_btn)
        .handler("resume_btn", &Player_Manager::resume_btn)
        .handler("restart_btn", &Player_Manager::restart_btn)
        .handler("home_btn", &Player_Manager::home_btn)
        .handler("next_btn", &Player_Manager::next_btn)
        .handler("horn_pointer_down", &Player_Manager::horn_pointer_down)
        .handler("horn_pointer_up", &Player_Manager::horn_pointer_up)
        .handler("DoubleCoinsFun", &Player_Manager::DoubleCoinsFun)
        .handler("SkipLevelFun", &Player_Manager::SkipLevelFun)
        .handler("WatchADYES", &Player_Manager::WatchADYES)
        .handler("WatchADNO", &Player_Manager::WatchADNO)
        .routine("TrailerLoad", &Player_Manager::TrailerLoad)
        .routine("LevelComplete", &Player_Manager::LevelComplete)
        .routine("ADWait", &Player_Manager::ADWait)
        .routine("RewardNotice", &Player_Manager::RewardNotice);
}

// Looks up the sibling components once. Pausing and LevelComplete use body_ and truck_ without a
// null check, so a scene that lacks either is refused here.
void Player_Manager::loaded() {
    ads_ = &ad_service(ctx());
    body_ = object().get_component<RigidBody>();
    truck_ = object().get_component<Truck>();
    if (!body_ || !truck_) {
        throw FieldError(
            "Player_Manager belongs on the truck: its object needs a RigidBody and a "
            "Truck");
    }
}

void Player_Manager::start() {
    DoubleCoinsCheck = false;
    SkipLevelCheck = false;
    // A menu coin request left pending (its video never showed or was closed early) would
    // otherwise take a level offer's video here and pay 100 coins in the next menu instead.
    Main_ManagerFlags::CoinsRewardCheck = false;
    TotalCoins = 0;
    LevelCoins = 0;
    const SettingsStore& store = ctx().store;
    // A stored number outside 0 to 15 becomes the free drive, so LevelNumber stays within the
    // range that next_btn and NextLevelUnlock count on.
    LevelNumber = playable_level(store.get_int(keys::Level));
    ModeCheck = store.get_int(keys::DoubleModeCheck);
    Dynam_pos->set_distance_adjustment(false, kStartLargestDistance_m);
    // Acts on the first start after the flag was set. Clearing it means a restart of the level
    // skips this block until something sets the flag again.
    if (Main_ManagerFlags::MainMenuCheck) {
        ads_->hide_top_left_banner();
        ads_->hide_top_right_banner();
        Main_ManagerFlags::MainMenuCheck = false;
    }
}

void Player_Manager::on_trigger_enter(SceneObject& other) {
    // isTriggered blocks a second start while the wait is running and also after the hook-up,
    // because the exit handler clears it only before the load is on.
    if (other.tag() == kPickupTag && !isTriggered) {
        isTriggered = true;
        SliderReset->set_input_value(0.0f);
        start_routine("TrailerLoad");
    } else if (other.tag() == kFinishTag && !CompleteCheck) {
        // Whether or not the trailer is hooked up: reaching the destination completes the level.
        start_routine("LevelComplete");
    }
}

// Leaving early cancels the hook-up: driving out after 2 of the 3 seconds hides the sign, and
// coming back starts the full wait again. Once isLoaded is set an exit changes nothing, so the
// routine lives on to hide its splash.
void Player_Manager::on_trigger_exit(SceneObject& other) {
    if (other.tag() != kPickupTag || isLoaded) return;
    stop_routine("TrailerLoad");
    ParkSignImage->hide();
    SplashImage->hide();
    isTriggered = false;
}

Routine Player_Manager::TrailerLoad() {
    TrailerNumber = ctx().store.get_int(keys::TrailerNumber);
    ParkSignImage->show();
    co_await seconds(kParkWait_s);

    ParkSignImage->hide();
    SplashImage->show();
    // Set before the point is hidden and the truck is moved, so that a trigger exit caused by
    // either step cannot stop the routine halfway.
    isLoaded = true;
    TrailerPickupPoint->hide();
    // The truck stands exactly on the pick-up point, facing its way; its body is set there at
    // rest on the next physics step, and the hitched trailers set themselves behind it.
    TruckPosition->set_world_position(TrailerPickupPoint->world_position());
    TruckPosition->set_world_rotation(TrailerPickupPoint->world_rotation());
    // The truck's local pose holds what it has driven away from its parent. Without clearing it,
    // that offset would be added to the pick-up pose. The quaternion is given w first, so this one
    // is no rotation.
    object().set_local_position(glm::vec3(0.0f));
    object().set_local_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    show_entry(PickupTrailer_1, TrailerNumber);
    // The second trailer uses the same index in its own list: number 4 in this mode shows entry 4
    // of both. An index outside a list shows nothing, and the hook-up carries on.
    if (ModeCheck == 1) show_entry(PickupTrailer_2, TrailerNumber);
    set_chase_after_hookup();
    co_await seconds(kSplash_s);

    SplashImage->hide();
}

// The distance equals the largest distance in both views, 16 m for one trailer and 27 m for two,
// so the camera begins at its outer limit.
void Player_Manager::set_chase_after_hookup() {
    const ChaseView& v = ModeCheck == 1 ? kTwoTrailerView : kOneTrailerView;
    Dynam_pos->set_values(v.pitch_deg, v.distance_m, v.height_m);
    Dynam_pos->set_distance_adjustment(true, v.largest_distance_m);
}

// Payout and unlock come last, after both waits, about 8 seconds (3 + 5) from reaching the
// destination. The truck is frozen only after the first wait.
Routine Player_Manager::LevelComplete() {
    // Must be set before the first wait: touching the finish again while the sign shows would
    // otherwise start a second run and pay the prize twice.
    CompleteCheck = true;
    // The outside view is forced; camcheck keeps what the camera button last chose.
    insideobj->hide();
    outsideobj->show();
    ParkSignImage->show();
    co_await seconds(kFinishSign_s);

    ParkSignImage->hide();
    DynCameraObject->hide();
    body_->set_kinematic(true);
    truck_->stop_engine();
    SimulationArea->hide();
    UIControlBtns->hide();
    RotateCameraObject->show();
    co_await seconds(kCircleCamera_s);

    RotateCameraObject->hide();
    DynCameraObject->show();
    CompletePnl->show();
    LevelScore();
    // The last level opens nothing further.
    if (playable_level(ctx().store.get_int(keys::Level)) != kLastLevel) NextLevelUnlock();
}

// The prize is read from the store, not from the level table. TotalCoins keeps the balance from
// before the prize; the new balance goes to the store alone.
void Player_Manager::LevelScore() {
    SettingsStore& store = ctx().store;
    LevelCoins = store.get_int(keys::LevelCoins);
    TotalCoins = store.get_int(keys::TotalCoins);
    store.set_int(keys::TotalCoins, add_coins(TotalCoins, LevelCoins));
    LevelCoinstext->set_text(std::to_string(LevelCoins));
}

// Each trailer mode has its own counter. Finishing level 4 with 3 stored writes 4, which opens
// level 5; replaying level 2 afterwards changes nothing. The free drive, as level 0, cannot raise
// a counter that is 0 or more.
void Player_Manager::NextLevelUnlock() {
    SettingsStore& store = ctx().store;
    const std::string_view key =
        ModeCheck != 0 ? keys::D_LevelUnlockNumber : keys::S_LevelUnlockNumber;
    // Only ever raised: the menu opens levels 1 to this number plus one.
    if (store.get_int(key) < LevelNumber) store.set_int(key, LevelNumber);
}

void Player_Manager::click() {
    btnClickSound->play();
}

void Player_Manager::oncamerachange() {
    click();
    // camcheck is true while the inside view is the one chosen, so a press then leads outside.
    if (camcheck) {
        outsideobj->show();
        insideobj->hide();
    } else {
        insideobj->show();
        outsideobj->hide();
    }
    camcheck = !camcheck;
}

// Each press sounds the next horn in turn: with horn_num at 2 it shows horn3 and wraps to 0.
void Player_Manager::horn_pointer_down() {
    if (horn_num == 0) {
        horn1->show();
        horn_num = 1;
    } else if (horn_num == 1) {
        horn2->show();
        horn_num = 2;
    } else {
        horn3->show();
        horn_num = 0;
    }
}

// By the time the button is released horn_num already names the next horn, not the sounding one,
// so all three are hidden.
void Player_Manager::horn_pointer_up() {
    horn1->hide();
    horn2->hide();
    horn3->hide();
}

// Pausing freezes the truck alone; the click comes once it is frozen (or released).
void Player_Manager::pause_btn() {
    body_->set_kinematic(true);
    truck_->stop_engine();
    click();
    PausePnl->show();
}

// Undoes both halves of pause_btn: a body left kinematic would not answer to forces even with the
// engine running.
void Player_Manager::resume_btn() {
    body_->set_kinematic(false);
    truck_->start_engine();
    click();
    PausePnl->hide();
}

// The stored level is left alone, so the reloaded scene plays the same one.
void Player_Manager::restart_btn() {
    click();
    ctx().scenes.load(ctx().scenes.active_name());
}

void Player_Manager::home_btn() {
    click();
    ctx().scenes.load("MainMenu");
}

void Player_Manager::next_btn() {
    click();
    // Nothing follows level 15, so the button leads back to the menu and the stored level stays.
    if (LevelNumber >= kLastLevel) {
        ctx().scenes.load("MainMenu");
        return;
    }
    ++LevelNumber;
    // The number has to be stored before the load, since the reloaded scene's start() reads its
    // level from there. From the free drive this leads to level 1.
    ctx().store.set_int(keys::Level, LevelNumber);
    ctx().scenes.load(ctx().scenes.active_name());
}

}  // namespace hr
