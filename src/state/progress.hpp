#pragma once

#include <array>
#include <atomic>
#include <string>
#include <string_view>

namespace hr::keys {

// The saved-progress keys: integers in the settings store, spelled exactly as stored (stored data
// depends on these texts, so never rename them). A key never written reads 0.
inline constexpr std::string_view TotalCoins = "TotalCoins";  ///< coin balance
inline constexpr std::string_view Level = "Level";            ///< 0 free drive, 1..15 the levels
inline constexpr std::string_view DoubleModeCheck = "DoubleModeCheck";  ///< 1 two trailers
inline constexpr std::string_view control = "control";          ///< 0 wheel, 1 buttons, other tilt
inline constexpr std::string_view music = "music";              ///< 0 on, any other value off
inline constexpr std::string_view TruckNumber = "TruckNumber";  ///< selected truck 0..3
inline constexpr std::string_view S_LevelUnlockNumber = "S_LevelUnlockNumber";
inline constexpr std::string_view D_LevelUnlockNumber = "D_LevelUnlockNumber";
inline constexpr std::string_view LevelCoins = "LevelCoins";        ///< prize of the level played
inline constexpr std::string_view TrailerNumber = "TrailerNumber";  ///< trailer index 0..5

// Ownership of trucks 1 to 3: "T" followed by the truck index; bought when it holds exactly 1.
// Truck 0 has no key and is always owned.
inline constexpr int kFirstBuyableTruck = 1;
inline constexpr int kLastTruck = 3;
std::string truck_owned(int truck_index);

// All thirteen keys, for tools and checks.
std::array<std::string, 13> all();

}  // namespace hr::keys

namespace hr {

// The process-wide flags, false when the process starts, never stored, kept across scene loads.
// They are class-level members of the classes that own them: each game class derives from its
// flag holder below (an empty base: no state, no virtuals), so `Main_Manager::MainMenuCheck`
// names the flag. Atomic because the ad network reports rewards on its own thread.
struct Main_ManagerFlags {
    // The menu has put up the two corner banners and nobody has taken them down.
    static inline std::atomic<bool> MainMenuCheck{false};
    // The player has asked for the menu's rewarded video (+100 coins).
    static inline std::atomic<bool> CoinsRewardCheck{false};
};

struct Player_ManagerFlags {
    static inline std::atomic<bool> DoubleCoinsCheck{false};  ///< asked for the double-coins video
    static inline std::atomic<bool> SkipLevelCheck{false};    ///< asked for the skip-level video
};

// Held by the ad service: a reward earned and not yet granted.
struct AdServiceFlags {
    static inline std::atomic<bool> Coin100Done{false};
    static inline std::atomic<bool> Reward2X_Done{false};
    static inline std::atomic<bool> SkipAD_Done{false};
};

struct NamedFlag {
    const char* name;
    std::atomic<bool>* flag;
};
// Every flag with its qualified name ("Main_Manager.MainMenuCheck", "Coin100Done", ...).
std::array<NamedFlag, 7> all_flags();
// Back to the process-start state (tests run many games in one process).
void reset_all_flags();

}  // namespace hr
