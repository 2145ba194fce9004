#pragma once

#include <string>
#include <vector>

#include "ads/ad_service.hpp"
#include "engine/component.hpp"
#include "state/progress.hpp"

namespace hr {

class AudioSource;
class ChaseCamera;
class RigidBody;
class TouchControl;
class Truck;

// One run of a level, on the truck object (beside its RigidBody and Truck, so the truck's
// trigger crossings reach it): the hook-up at the pick-up point ("Trailer" volume), the
// completion sequence at the destination ("Finish" volume) with the prize credited and the
// mode's next level unlocked, and the in-level controls: camera view, horn, pause, resume,
// restart, home and next; and the two rewarded-video offers, double coins on the complete panel
// and skip level on the HUD (player_manager_offers.cpp).
//
// The truck starts hidden and the set-up shows it once placed, so this start runs after the
// set-up's and reads "Level" and "DoubleModeCheck" as the set-up left them. Pausing freezes only
// the truck: routines and the rest of the scene go on. `isLoaded` and `CompleteCheck` are never
// cleared: one hook-up and one completion per load of the scene.
class Player_Manager : public Component, public Player_ManagerFlags {
  public:
    SceneObject* TruckPosition = nullptr;       ///< the truck's parent; moved onto the pick-up
    SceneObject* TrailerPickupPoint = nullptr;  ///< with the waiting trailers; hidden at hook-up
    SceneObject* ParkSignImage = nullptr;
    SceneObject* SplashImage = nullptr;  ///< covers the screen while the truck is set in place
    SceneObject* CompletePnl = nullptr;
    SceneObject* PausePnl = nullptr;
    SceneObject* FailedPnl = nullptr;           ///< nothing shows it
    SceneObject* RotateCameraObject = nullptr;  ///< circles the truck during the completion
    SceneObject* DynCameraObject = nullptr;     ///< the chase camera's object
    SceneObject* insideobj = nullptr;           ///< shown for the cab view
    SceneObject* outsideobj = nullptr;          ///< shown for the chase view
    SceneObject* UIControlBtns = nullptr;       ///< the on-screen driving controls
    SceneObject* SimulationArea = nullptr;      ///< the destination area
    SceneObject* ADLoading_Pnl = nullptr;       ///< for the level-end reward offers
    std::vector<SceneObject*> PickupTrailer_1;  ///< hitched first trailers, by trailer index
    std::vector<SceneObject*> PickupTrailer_2;  ///< hitched second trailers, by trailer index
    bool isLoaded = false;                      ///< the trailer is hooked up
    bool isTriggered = false;  ///< in the pick-up volume: the hook-up is waiting or done
    int LevelNumber = 0;       ///< "Level" at start: 0 the free drive, 1 to 15
    int TotalCoins = 0;        ///< the balance before the prize was added
    int LevelCoins = 0;        ///< the prize, read when it is credited
    Widget* LevelCoinstext = nullptr;
    SceneObject* horn1 = nullptr;  ///< each horn sounds while its object is shown
    SceneObject* horn2 = nullptr;
    SceneObject* horn3 = nullptr;
    SceneObject* bg_music = nullptr;  ///< nothing uses it
    AudioSource* btnClickSound = nullptr;
    int horn_num = 0;       ///< the horn the next press sounds: 0, 1, anything else the third
    int TrailerNumber = 0;  ///< "TrailerNumber", read as the truck enters the pick-up volume
    int ModeCheck = 0;      ///< "DoubleModeCheck" at start: 1 two trailers
    ChaseCamera* Dynam_pos = nullptr;
    TouchControl* SliderReset = nullptr;  ///< dropped to zero at the pick-up point
    bool CompleteCheck = false;           ///< the completion sequence has begun
    bool camcheck = false;                ///< the cab view is showing
    SceneObject* RewardAD_Pnl = nullptr;  ///< for the level-end reward offers
    SceneObject* Reward2XButton = nullptr;
    // What RewardAD_Pnl asks, and what the video gets: one panel serves both offers, so it
    // names the one opened.
    Widget* reward_offer_txt = nullptr;
    Widget* reward_offer_detail_txt = nullptr;
    // Tells the player, in one line, why a video they asked for paid nothing.
    SceneObject* reward_notice_pnl = nullptr;
    Widget* reward_notice_txt = nullptr;

    static void reflect(Reflect<Player_Manager>& r);
    void loaded() override;
    void start() override;
    void update() override;
    void on_trigger_enter(SceneObject& other) override;
    void on_trigger_exit(SceneObject& other) override;

    void oncamerachange();
    void pause_btn();
    void resume_btn();
    void restart_btn();
    void home_btn();
    void next_btn();
    void horn_pointer_down();
    void horn_pointer_up();

    Routine TrailerLoad();
    Routine LevelComplete();
    void LevelScore();
    void NextLevelUnlock();

    // Level reward offers. No click sound: the video is the feedback.
    void DoubleCoinsFun();
    void SkipLevelFun();
    void WatchADYES();
    void WatchADNO();
    Routine ADWait();
    void AD_DoubleCoinReward();
    void AD_LoadNextLevel();
    Routine RewardNotice();

  private:
    void click();
    void set_chase_after_hookup();
    void open_offer(const char* question, const std::string& detail);
    void poll_reward();
    void follow_video();
    void notice(const char* line);

    AdService* ads_ = nullptr;
    RigidBody* body_ = nullptr;
    Truck* truck_ = nullptr;
    RewardedVideoWatch video_;
};

}  // namespace hr
