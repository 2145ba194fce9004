#pragma once

#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "state/progress.hpp"

namespace hr {

class AdService;

// The store and privacy-policy addresses the menu opens (assets/config.json), put in the
// context's services by the app. Missing in tests: the two buttons then open nothing.
struct MenuLinks {
    std::string store_url;
    std::string privacy_url;
};

// The menu scene's controller: the coin balance, the moves between the menu's panels, the
// trailer mode, the chosen level or free drive, the control scheme and music setting, the store
// and privacy pages, quitting, and the loading sequence into "GamePlay". The garage and the coin
// reward of the same panels come with their own operations later.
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
    int LevelNumber = 0;  ///< 0 the free drive, 1 to 15
    int counter = 0;      ///< truck shown in the garage
    int totalcoins = 0;   ///< coin balance as last read
    int unlockamount = 0;
    Widget* totalcoin_txt = nullptr;
    AudioSource* btnClickSound = nullptr;
    SceneObject* RewardPnl = nullptr;

    static void reflect(Reflect<Main_Manager>& r);

    void loaded() override;
    void start() override;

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

  private:
    void click();
    void swap(SceneObject* hide, SceneObject* show);
    void choose_level(int level);
    AdService* ads_ = nullptr;
};

// Hides the first `unlock_number` covers of a level list, in index order, and never reads past
// its end: a number larger than the list opens the whole list.
void hide_lock_covers(std::vector<SceneObject*>& covers, int unlock_number);

}  // namespace hr
