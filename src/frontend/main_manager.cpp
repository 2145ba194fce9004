/*
 * Drives the menu scene from button presses. start() brings the shared flags, the clock, the truck
 * paint and the sound volume in line with the stored settings; after that the handlers swap panels
 * or write a setting, and the level handlers meet in choose_level(), which starts the LoadLevel()
 * routine. The chosen level and trailer mode pass to the next scene through the settings store,
 * not through this object. The ads_ pointer has to be set by loaded() before start() uses it.
 */
#include "frontend/main_manager.hpp"

#include <algorithm>

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"

namespace hr {

// The strings are the link to these members: start_routine() and routine_running() take a routine
// by the name given here, so a name changed here must change in those calls too. The range of
// LevelNumber, 0 to 15, matches open_world_btn() to Level_15(), and 0 to 3 for counter matches the
// four trucks.
void Main_Manager::reflect(Reflect<Main_Manager>& r) {
    r.field("main_pnl", &Main_Manager::main_pnl)
        .field("garage_pnl", &Main_Manager::garage_pnl)
        .field("mode_pnl", &Main_Manager::mode_pnl)
        .field("single_trailer_pnl", &Main_Manager::single_trailer_pnl)
        .field("double_trailer_pnl", &Main_Manager::double_trailer_pnl)
        .field("setting_pnl", &Main_Manager::setting_pnl)
        .field("exit_pnl", &Main_Manager::exit_pnl)
        .field("loading_pnl", &Main_Manager::loading_pnl)
        .field("ADLoading_Pnl", &Main_Manager::ADLoading_Pnl)
        .field("RewardAD_Pnl", &Main_Manager::RewardAD_Pnl)
        .optional()
        .field("Btn_Select_Img", &Main_Manager::Btn_Select_Img)
        .field("Tilt_Select_Img", &Main_Manager::Tilt_Select_Img)
        .field("Str_Select_Img", &Main_Manager::Str_Select_Img)
        .field("Music_ON_Btn", &Main_Manager::Music_ON_Btn)
        .field("Music_OFF_Btn", &Main_Manager::Music_OFF_Btn)
        .field("S_LevelUnlock", &Main_Manager::S_LevelUnlock)
        .field("D_LevelUnlock", &Main_Manager::D_LevelUnlock)
        .field("LevelNumber", &Main_Manager::LevelNumber, {0, 15})
        .field("counter", &Main_Manager::counter, {0, 3})
        .field("totalcoins", &Main_Manager::totalcoins, kInt32Range)
        .field("unlockamount", &Main_Manager::unlockamount, kInt32Range)
        .field("LeftBtn", &Main_Manager::LeftBtn)
        .field("RightBtn", &Main_Manager::RightBtn)
        .field("BuyBtn", &Main_Manager::BuyBtn)
        .field("SelectBtn", &Main_Manager::SelectBtn)
        .field("SelectImg", &Main_Manager::SelectImg)
        .field("LockedImg", &Main_Manager::LockedImg)
        .field("UnlockedImg", &Main_Manager::UnlockedImg)
        .field("purchaseImg", &Main_Manager::purchaseImg)
        .field("unabletopurchaseimg", &Main_Manager::unabletopurchaseimg)
        .field("UnlockAmountImg", &Main_Manager::UnlockAmountImg)
        .field("TruckMaterial", &Main_Manager::TruckMaterial)
        .field("TruckTexture", &Main_Manager::TruckTexture)
        .field("totalcoin_txt", &Main_Manager::totalcoin_txt)
        .field("unlockamount_txt", &Main_Manager::unlockamount_txt)
        .field("btnClickSound", &Main_Manager::btnClickSound)
        .field("RewardPnl", &Main_Manager::RewardPnl)
        .field("adBtn1", &Main_Manager::adBtn1)
        .field("adBtn2", &Main_Manager::adBtn2)
        .field("reward_notice_pnl", &Main_Manager::reward_notice_pnl)
        .field("reward_notice_txt", &Main_Manager::reward_notice_txt)
        .handler("play_btn", &Main_Manager::play_btn)
        .handler("garage_btn", &Main_Manager::garage_btn)
        .handler("setting_btn", &Main_Manager::setting_btn)
        .handler("exit_btn", &Main_Manager::exit_btn)
        .handler("mode_to_main", &Main_Manager::mode_to_main)
        .handler("single_trailer_btn", &Main_Manager::single_trailer_btn)
        .handler("double_trailer_btn", &Main_Manager::double_trailer_btn)
        .handler("level_to_mode", &Main_Manager::level_to_mode)
        .handler("setting_to_main", &Main_Manager::setting_to_main)
        .handler("exit_no_btn", &Main_Manager::exit_no_btn)
        .handler("garage_to_main", &Main_Manager::garage_to_main)
        .handler("exit_yes_btn", &Main_Manager::exit_yes_btn)
        .handler("rate_us_btn", &Main_Manager::rate_us_btn)
        .handler("privacy_btn", &Main_Manager::privacy_btn)
        .handler("open_world_btn", &Main_Manager::open_world_btn)
        .handler("Level_1", &Main_Manager::Level_1)
        .handler("Level_2", &Main_Manager::Level_2)
        .handler("Level_3", &Main_Manager::Level_3)
        .handler("Level_4", &Main_Manager::Level_4)
        .handler("Level_5", &Main_Manager::Level_5)
        .handler("Level_6", &Main_Manager::Level_6)
        .handler("Level_7", &Main_Manager::Level_7)
        .handler("Level_8", &Main_Manager::Level_8)
        .handler("Level_9", &Main_Manager::Level_9)
        .handler("Level_10", &Main_Manager::Level_10)
        .handler("Level_11", &Main_Manager::Level_11)
        .handler("Level_12", &Main_Manager::Level_12)
        .handler("Level_13", &Main_Manager::Level_13)
        .handler("Level_14", &Main_Manager::Level_14)
        .handler("Level_15", &Main_Manager::Level_15)
        .handler("steering_control", &Main_Manager::steering_control)
        .handler("button_control", &Main_Manager::button_control)
        .handler("tilt_control", &Main_Manager::tilt_control)
        .handler("music_on_btn_fun", &Main_Manager::music_on_btn_fun)
        .handler("music_off_btn_fun", &Main_Manager::music_off_btn_fun)
        .handler("IncrementCounter", &Main_Manager::IncrementCounter)
        .handler("DecrementCounter", &Main_Manager::DecrementCounter)
        .handler("select_btn_fun", &Main_Manager::select_btn_fun)
        .handler("buy_btn_fun", &Main_Manager::buy_btn_fun)
        .handler("RewardADPnl", &Main_Manager::RewardADPnl)
        .handler("RewardADPnlNO", &Main_Manager::RewardADPnlNO)
        .handler("AD_CoinRewardYES", &Main_Manager::AD_CoinRewardYES)
        .routine("LoadLevel", &Main_Manager::LoadLevel)
        .routine("purchaseseccessful", &Main_Manager::purchaseseccessful)
        .routine("unabletopurchase", &Main_Manager::unabletopurchase)
        .routine("ADWait", &Main_Manager::ADWait)
        .routine("RewardMsg", &Main_Manager::RewardMsg)
        .routine("RewardNotice", &Main_Manager::RewardNotice);
}

void Main_Manager::loaded() {
    ads_ = &ad_service(ctx());
}

void Main_Manager::start() {
    // Raised for LevelStandIn::start(), which takes the corner banners down when it finds this set
    // and then lowers it.
    MainMenuCheck = true;
    // Drops a coin request left pending by an earlier visit to the menu: ADWait() leaves the flag
    // raised when no video could be shown.
    CoinsRewardCheck = false;
    // A level request left pending by the driving scene (a video that never showed or was
    // closed early) would otherwise take the coin video the player asks for here next.
    Player_ManagerFlags::DoubleCoinsCheck = false;
    Player_ManagerFlags::SkipLevelCheck = false;

    // The clock is the context's, not this scene's, so a scale set by an earlier scene could still
    // hold here and, for one, change the garage turntable's speed.
    ctx().clock.set_time_scale(1.0);

    SettingsStore& store = ctx().store;
    // Not the last word on counter: set_Material() below reads the same key and turns a number
    // outside the catalogue, say 7, into 0.
    counter = store.get_int(keys::TruckNumber);
    totalcoins = store.get_int(keys::TotalCoins);
    totalcoin_txt->set_text(std::to_string(totalcoins));
    // The selected truck's paint from the first frame on, not only once the garage was left:
    // after a restart the driving scene would otherwise show the default paint.
    set_Material();

    selected_controls();
    // The stored music setting governs from the first menu on, so a player who turned sound off
    // is not greeted by music at the next start.
    ctx().audio.set_master_volume(store.get_int(keys::music) == 0 ? 1.0f : 0.0f);

    single_mode_level_unlock();
    double_mode_level_unlock();

    ads_->show_top_left_banner();
    ads_->show_top_right_banner();
}

void Main_Manager::click() {
    btnClickSound->play();
}

// Touches just these two panels and checks neither for null, so a caller must name the panel that
// is really open; naming another would leave two panels on screen.
void Main_Manager::swap(SceneObject* hide, SceneObject* show) {
    click();
    hide->hide();
    show->show();
}

void Main_Manager::play_btn() {
    swap(main_pnl, mode_pnl);
}
// The garage opens on the selected truck because set_Material() has already put counter back to
// it. TruckChange() then sets the arrows, price and buttons for that truck and reads the coin
// balance afresh.
void Main_Manager::garage_btn() {
    swap(main_pnl, garage_pnl);
    TruckChange();
}
void Main_Manager::setting_btn() {
    swap(main_pnl, setting_pnl);
}
void Main_Manager::exit_btn() {
    swap(main_pnl, exit_pnl);
}
void Main_Manager::mode_to_main() {
    swap(mode_pnl, main_pnl);
}
// The mode is stored on entering the list, before a level is picked, so choose_level() needs no
// mode of its own. LevelStandIn reads it back: 1 means two trailers, any other value one.
void Main_Manager::single_trailer_btn() {
    swap(mode_pnl, single_trailer_pnl);
    ctx().store.set_int(keys::DoubleModeCheck, 0);
}
void Main_Manager::double_trailer_btn() {
    swap(mode_pnl, double_trailer_pnl);
    ctx().store.set_int(keys::DoubleModeCheck, 1);
}
// Both level lists share this way back, so it hides both and need not know which was open.
void Main_Manager::level_to_mode() {
    click();
    single_trailer_pnl->hide();
    double_trailer_pnl->hide();
    mode_pnl->show();
}
void Main_Manager::setting_to_main() {
    swap(setting_pnl, main_pnl);
}
void Main_Manager::exit_no_btn() {
    swap(exit_pnl, main_pnl);
}
// Browsing changes the shared truck materials, so leaving without selecting has to undo it. With
// truck 1 selected and truck 3 on show, set_Material() paints truck 1 again and sets counter to 1.
void Main_Manager::garage_to_main() {
    swap(garage_pnl, main_pnl);
    set_Material();
}
void Main_Manager::exit_yes_btn() {
    click();
    ctx().device.quit();
}
void Main_Manager::rate_us_btn() {
    click();
    // Device::open_url hands on only http and https addresses.
    if (auto* links = ctx().services.find<MenuLinks>()) ctx().device.open_url(links->store_url);
}
void Main_Manager::privacy_btn() {
    click();
    if (auto* links = ctx().services.find<MenuLinks>()) ctx().device.open_url(links->privacy_url);
}

void Main_Manager::choose_level(int level) {
    click();
    // One load at a time: a second press while one is under way would overwrite the level the
    // player chose and ask for another interstitial.
    if (routine_running("LoadLevel")) return;
    // Set before the routine starts, because LoadLevel() takes no argument and reads the level
    // from this member.
    LevelNumber = level;
    start_routine("LoadLevel");
}
// Level 0 stands for the free drive. The stored trailer mode is not touched here, so the one
// chosen last stays.
void Main_Manager::open_world_btn() {
    choose_level(0);
}
// A handler is bound by name and gets no argument, so each level has its own method that supplies
// the number.
void Main_Manager::Level_1() {
    choose_level(1);
}
void Main_Manager::Level_2() {
    choose_level(2);
}
void Main_Manager::Level_3() {
    choose_level(3);
}
void Main_Manager::Level_4() {
    choose_level(4);
}
void Main_Manager::Level_5() {
    choose_level(5);
}
void Main_Manager::Level_6() {
    choose_level(6);
}
void Main_Manager::Level_7() {
    choose_level(7);
}
void Main_Manager::Level_8() {
    choose_level(8);
}
void Main_Manager::Level_9() {
    choose_level(9);
}
void Main_Manager::Level_10() {
    choose_level(10);
}
void Main_Manager::Level_11() {
    choose_level(11);
}
void Main_Manager::Level_12() {
    choose_level(12);
}
void Main_Manager::Level_13() {
    choose_level(13);
}
void Main_Manager::Level_14() {
    choose_level(14);
}
void Main_Manager::Level_15() {
    choose_level(15);
}

// The three control handlers store 0 for steering, 1 for buttons and 2 for tilt, the codes
// selected_controls() reads back. Each shows its own mark and hides the other two, so one mark is
// lit whatever was chosen before.
void Main_Manager::steering_control() {
    click();
    ctx().store.set_int(keys::control, 0);
    Str_Select_Img->show();
    Btn_Select_Img->hide();
    Tilt_Select_Img->hide();
}
void Main_Manager::button_control() {
    click();
    ctx().store.set_int(keys::control, 1);
    Btn_Select_Img->show();
    Str_Select_Img->hide();
    Tilt_Select_Img->hide();
}
void Main_Manager::tilt_control() {
    click();
    ctx().store.set_int(keys::control, 2);
    Tilt_Select_Img->show();
    Str_Select_Img->hide();
    Btn_Select_Img->hide();
}
// Turns the sound off, despite its name: it swaps the ON button for the OFF button, stores 1 and
// mutes. The stored value is inverted, 0 for sound on and anything else for off, and start()
// relies on that too. The master volume is what changes, so the click sounds go quiet along with
// the music.
void Main_Manager::music_on_btn_fun() {
    click();
    Music_OFF_Btn->show();
    Music_ON_Btn->hide();
    ctx().store.set_int(keys::music, 1);
    ctx().audio.set_master_volume(0.0f);
}
void Main_Manager::music_off_btn_fun() {
    click();
    Music_ON_Btn->show();
    Music_OFF_Btn->hide();
    ctx().store.set_int(keys::music, 0);
    ctx().audio.set_master_volume(1.0f);
}

// Brings the settings panel in line with the store without writing to it. Tilt takes every control
// value other than 0 and 1, so a stray 5 still lights exactly one mark. For music any value but 0
// means off, the same test start() uses for the volume, so button and sound agree.
void Main_Manager::selected_controls() {
    const int control = ctx().store.get_int(keys::control);
    Btn_Select_Img->set_shown(control == 1);
    Str_Select_Img->set_shown(control == 0);
    Tilt_Select_Img->set_shown(control != 0 && control != 1);
    const bool music_off = ctx().store.get_int(keys::music) != 0;
    Music_OFF_Btn->set_shown(music_off);
    Music_ON_Btn->set_shown(!music_off);
}

// The count is held between 0 and the list's size. With 14 covers, a number of 3 hides entries 0
// to 2, which opens levels 2 to 4 in the single-trailer list; 20 hides all 14, and -1 hides none.
// Covers are only ever hidden here, so a smaller number later does not bring one back.
void hide_lock_covers(std::vector<SceneObject*>& covers, int unlock_number) {
    const int n = std::min<int>(std::max(unlock_number, 0), static_cast<int>(covers.size()));
    for (int i = 0; i < n; ++i)
        covers[static_cast<std::size_t>(i)]->hide();
}

// Each mode keeps its own unlock number, so progress with one trailer opens nothing in the
// two-trailer list.
void Main_Manager::single_mode_level_unlock() {
    hide_lock_covers(S_LevelUnlock, ctx().store.get_int(keys::S_LevelUnlockNumber));
}
void Main_Manager::double_mode_level_unlock() {
    hide_lock_covers(D_LevelUnlock, ctx().store.get_int(keys::D_LevelUnlockNumber));
}

// Runs on a fixed timetable: the ad-loading panel at once, the loading panel and interstitial
// after 3 seconds, the scene after 8. While it runs, choose_level() turns further presses away.
Routine Main_Manager::LoadLevel() {
    single_trailer_pnl->hide();
    double_trailer_pnl->hide();
    // Has to be stored before the scene loads, since the next scene learns its level from this
    // key.
    ctx().store.set_int(keys::Level, LevelNumber);
    ADLoading_Pnl->show();
    co_await seconds(3);
    // Put up before the interstitial is asked for, so the loading panel is what lies behind the
    // ad.
    loading_pnl->show();
    ADLoading_Pnl->hide();
    ads_->show_interstitial();
    // A plain wait, not tied to the ad: the scene loads whether or not one was shown.
    co_await seconds(5);
    ctx().scenes.load("GamePlay");
}

}  // namespace hr
