/*
 * Builds the list of storage keys and a table of the process-wide flags. The table holds pointers
 * to the static atomics, so a store through any copy of it changes the flags themselves.
 */
#include "state/progress.hpp"

namespace hr::keys {

// The index is not checked: 2 gives "T2", and 0 would give "T0", a key that all() does not list.
std::string truck_owned(int truck_index) {
    return "T" + std::to_string(truck_index);
}

std::array<std::string, 13> all() {
    return {std::string(TotalCoins),
            std::string(Level),
            std::string(DoubleModeCheck),
            std::string(control),
            std::string(music),
            std::string(TruckNumber),
            truck_owned(1),
            truck_owned(2),
            truck_owned(3),
            std::string(S_LevelUnlockNumber),
            std::string(D_LevelUnlockNumber),
            std::string(LevelCoins),
            std::string(TrailerNumber)};
}

}  // namespace hr::keys

namespace hr {

std::array<NamedFlag, 7> all_flags() {
    return {{{"Main_Manager.MainMenuCheck", &Main_ManagerFlags::MainMenuCheck},
             {"Main_Manager.CoinsRewardCheck", &Main_ManagerFlags::CoinsRewardCheck},
             {"Player_Manager.DoubleCoinsCheck", &Player_ManagerFlags::DoubleCoinsCheck},
             {"Player_Manager.SkipLevelCheck", &Player_ManagerFlags::SkipLevelCheck},
             {"Coin100Done", &AdServiceFlags::Coin100Done},
             {"Reward2X_Done", &AdServiceFlags::Reward2X_Done},
             {"SkipAD_Done", &AdServiceFlags::SkipAD_Done}}};
}

// Each store is atomic but the loop as a whole is not, so another thread can see some flags
// cleared and others still set.
void reset_all_flags() {
    for (auto& f : all_flags())
        f.flag->store(false);
}

}  // namespace hr
