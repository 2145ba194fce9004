#pragma once

#include <string>
#include <vector>

#include "ads/ad_service.hpp"
#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "state/progress.hpp"

namespace hr {

class SettingsStore;
struct Material;
struct Texture;

// The store and privacy-policy addresses the menu opens (assets/config.json), put in the
// context's services by the app. Missing in tests: the two buttons then open nothing.
struct MenuLinks {
    std::string store_url;
    std::string privacy_url;
};

// The menu scene's controller: the coin balance, the moves between the menu's panels, the
// trailer mode, the chosen level or free drive, the control scheme and music setting, the store
// and privacy pages, quitting, and the loading sequence into "GamePlay"; the garage, where trucks
// are browsed, bought and selected (main_manager_garage.cpp); and the rewarded video for 100
// coins offered on the two ad buttons (main_manager_reward.cpp).
class Main_Manager : public Component, public Main_ManagerFlags {
  public:
    SceneObject* main_pnl = nullptr;
    SceneObject* garage_pnl = nullptr;
    SceneObject* mode_pnl = nullptr;
    SceneObject* single_trailer_pnl = nullptr;
    SceneObject* double_trailer_pnl = nullptr;
    SceneObject* setting_pnl = nullptr;
    SceneObject* exit_pnl = nullptr;
    SceneObject* loading_pnl = nullptr;
    SceneObject* ADLoading_Pnl = nullptr;
    SceneObject* RewardAD_Pnl = nullptr;
    SceneObject* Btn_Select_Img = nullptr;
    SceneObject* Tilt_Select_Img = nullptr;
    SceneObject* Str_Select_Img = nullptr;
    SceneObject* Music_ON_Btn = nullptr;
    SceneObject* Music_OFF_Btn = nullptr;
    std::vector<SceneObject*> S_LevelUnlock;  ///< entry i covers level i + 2
    std::vector<SceneObject*> D_LevelUnlock;
    int LevelNumber = 0;   ///< 0 the free drive, 1 to 15
    int counter = 0;       ///< truck shown in the garage
    int totalcoins = 0;    ///< coin balance as last read
    int unlockamount = 0;  ///< price of the truck shown, coins
    SceneObject* LeftBtn = nullptr;
    SceneObject* RightBtn = nullptr;
    SceneObject* BuyBtn = nullptr;
    SceneObject* SelectBtn = nullptr;
    SceneObject* SelectImg = nullptr;    ///< the truck shown is the selected one
    SceneObject* LockedImg = nullptr;    ///< the truck shown is not owned
    SceneObject* UnlockedImg = nullptr;  ///< owned, not the selection
    SceneObject* purchaseImg = nullptr;
    SceneObject* unabletopurchaseimg = nullptr;
    SceneObject* UnlockAmountImg = nullptr;  ///< the price tag
    std::vector<Material*> TruckMaterial;    ///< the truck's painted materials: entries 0 and 1
    std::vector<Texture*> TruckTexture;      ///< one paint per truck index
    Widget* totalcoin_txt = nullptr;
    Widget* unlockamount_txt = nullptr;
    AudioSource* btnClickSound = nullptr;
    SceneObject* RewardPnl = nullptr;
    SceneObject* adBtn1 = nullptr;
    SceneObject* adBtn2 = nullptr;
    // Tells the player, in one line, why a video they asked for paid nothing.
    SceneObject* reward_notice_pnl = nullptr;
    Widget* reward_notice_txt = nullptr;

    static void reflect(Reflect<Main_Manager>& r);

    void loaded() override;
    void start() override;
    void update() override;

    // Navigation.
    void play_btn();
    void garage_btn();
    void setting_btn();
    void exit_btn();
    void mode_to_main();
    void single_trailer_btn();
    void double_trailer_btn();
    void level_to_mode();
    void setting_to_main();
    void exit_no_btn();
    void garage_to_main();
    void exit_yes_btn();
    void rate_us_btn();
    void privacy_btn();

    // Levels.
    void open_world_btn();
    void Level_1();
    void Level_2();
    void Level_3();
    void Level_4();
    void Level_5();
    void Level_6();
    void Level_7();
    void Level_8();
    void Level_9();
    void Level_10();
    void Level_11();
    void Level_12();
    void Level_13();
    void Level_14();
    void Level_15();

    // Settings.
    void steering_control();
    void button_control();
    void tilt_control();
    void music_on_btn_fun();
    void music_off_btn_fun();

    void selected_controls();
    void single_mode_level_unlock();
    void double_mode_level_unlock();
    Routine LoadLevel();

    // Garage.
    void IncrementCounter();
    void DecrementCounter();
    void TruckChange();
    void select_btn_fun();
    void set_Material();
    void buy_btn_fun();
    Routine purchaseseccessful();
    Routine unabletopurchase();

    // Menu coin reward.
    void RewardADPnl();
    void RewardADPnlNO();
    void AD_CoinRewardYES();
    void GiveReward(int RewardAmount);
    Routine ADWait();
    Routine RewardMsg();
    Routine RewardNotice();

  private:
    void click();
    void swap(SceneObject* hide, SceneObject* show);
    void choose_level(int level);
    void paint(Texture* texture);
    void poll_reward();
    void follow_video();
    void notice(const char* line);
    AdService* ads_ = nullptr;
    RewardedVideoWatch video_;
};

// The garage's catalogue: the price of truck 1 to 3 in coins (truck 0 is never sold), and
// whether a truck is owned as its ownership key says (exactly 1; truck 0 always).
inline constexpr int kTruckPrices[] = {0, 10000, 15000, 20000};
int truck_price(int truck_index);
bool owns_truck(const SettingsStore& store, int truck_index);

// What the menu's video pays, coins.
inline constexpr int kMenuVideoCoins = 100;

// Hides the first `unlock_number` covers of a level list, in index order, and never reads past
// its end: a number larger than the list opens the whole list.
void hide_lock_covers(std::vector<SceneObject*>& covers, int unlock_number);

}  // namespace hr
