// The garage of the menu scene: the four trucks, which are four paints of one truck, browsed one
// at a time on the turntable, bought with coins and selected for the driving scene. Showing a
// truck paints the two shared truck materials with its texture; leaving the garage paints them
// with the selected truck's again, and the driving scene's truck wears those same materials.
#include <string>

#include "engine/audio.hpp"
#include "engine/context.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "frontend/main_manager.hpp"
#include "state/coins.hpp"

namespace hr {

int truck_price(int truck_index) {
    if (truck_index < keys::kFirstBuyableTruck || truck_index > keys::kLastTruck) return 0;
    return kTruckPrices[truck_index];
}

bool owns_truck(const SettingsStore& store, int truck_index) {
    if (truck_index == 0) return true;
    return store.get_int(keys::truck_owned(truck_index)) == 1;
}

void Main_Manager::paint(Texture* texture) {
    for (std::size_t i = 0; i < 2 && i < TruckMaterial.size(); ++i)
        TruckMaterial[i]->main_texture = texture;
}

void Main_Manager::IncrementCounter() {
    click();
    // The right arrow is hidden on the last truck; a press that still gets through (a key
    // repeat in the same frame) stays on it rather than reading past the catalogue.
    if (counter < keys::kLastTruck) ++counter;
    TruckChange();
}

void Main_Manager::DecrementCounter() {
    click();
    if (counter > 0) --counter;
    TruckChange();
}

void Main_Manager::TruckChange() {
    SettingsStore& store = ctx().store;
    const int shown = counter;
    if (shown >= 0 && shown < static_cast<int>(TruckTexture.size())) {
        paint(TruckTexture[static_cast<std::size_t>(shown)]);
    }
    const bool owned = owns_truck(store, shown);
    if (shown != 0) {
        unlockamount = truck_price(shown);
        unlockamount_txt->set_text(std::to_string(unlockamount));
    }
    LeftBtn->set_shown(shown != 0);
    RightBtn->set_shown(shown != keys::kLastTruck);
    BuyBtn->set_shown(!owned);
    SelectBtn->set_shown(owned);
    LockedImg->set_shown(!owned);
    UnlockedImg->set_shown(owned);
    UnlockAmountImg->set_shown(!owned);
    if (store.get_int(keys::TruckNumber) == shown) {
        SelectImg->show();
        UnlockedImg->hide();
    } else {
        SelectImg->hide();
    }
    totalcoins = store.get_int(keys::TotalCoins);
    totalcoin_txt->set_text(std::to_string(totalcoins));
}

void Main_Manager::select_btn_fun() {
    click();
    ctx().store.set_int(keys::TruckNumber, counter);
    garage_pnl->hide();
    mode_pnl->show();
    set_Material();
}

void Main_Manager::set_Material() {
    const int selected = ctx().store.get_int(keys::TruckNumber);
    // A stored number outside the catalogue leaves the paint as it is, and the garage opens on
    // truck 0 instead of on a truck that does not exist.
    if (selected < 0 || selected > keys::kLastTruck) {
        counter = 0;
        return;
    }
    counter = selected;
    if (selected < static_cast<int>(TruckTexture.size())) {
        paint(TruckTexture[static_cast<std::size_t>(selected)]);
    }
}

void Main_Manager::buy_btn_fun() {
    click();
    // Having exactly the price is enough: a player who has the coins can spend them all.
    if (totalcoins >= unlockamount && !owns_truck(ctx().store, counter)) {
        totalcoins = add_coins(totalcoins, -unlockamount);
        ctx().store.set_int(keys::TotalCoins, totalcoins);
        ctx().store.set_int(keys::truck_owned(counter), 1);
        start_routine("purchaseseccessful");
    } else {
        start_routine("unabletopurchase");
    }
    TruckChange();
}

Routine Main_Manager::purchaseseccessful() {
    purchaseImg->show();
    co_await seconds(2);
    purchaseImg->hide();
}

Routine Main_Manager::unabletopurchase() {
    unabletopurchaseimg->show();
    co_await seconds(2);
    unabletopurchaseimg->hide();
}

}  // namespace hr
