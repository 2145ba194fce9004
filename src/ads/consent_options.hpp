#pragma once

#include <string>

#include "engine/audio.hpp"
#include "engine/component.hpp"

namespace hr {

class AdService;

// The settings panel's way back to the consent form, so the player can change the decision at
// any time. The new decision is kept at once and governs ads from the next start of the game.
class ConsentOptions : public Component {
  public:
    AudioSource* btnClickSound = nullptr;  ///< optional click

    static void reflect(Reflect<ConsentOptions>& r);
    void loaded() override;
    void privacy_options_btn();

  private:
    AdService* ads_ = nullptr;
};

// On an ad-loading panel's label: each time it shows it says whether an ad is coming, so a player
// who declined ads (or whose device has them off) is not told to wait for one that never comes.
// The panel keeps its timing either way.
class AdLoadingText : public Component {
  public:
    std::string with_ad = "Loading ad\xE2\x80\xA6";  ///< while the ad service serves ads
    std::string without_ad = "Loading\xE2\x80\xA6";  ///< when no ad can come

    static void reflect(Reflect<AdLoadingText>& r);
    void loaded() override;
    void on_shown() override;

  private:
    AdService* ads_ = nullptr;
};

// Registers the ad-side components that scene files may name.
void register_ads_components(ComponentRegistry& registry);

}  // namespace hr
