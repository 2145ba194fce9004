#pragma once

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

// Registers the ad-side components that scene files may name.
void register_ads_components(ComponentRegistry& registry);

}  // namespace hr
