#pragma once

#include "engine/component.hpp"

namespace hr {

class AdService;

// On a panel that carries ads: while the panel shows, both top-corner banners show, and each
// time it is shown the ad-loading panel shows for 3 s, an interstitial is asked for and the
// ad-loading panel goes away. Hiding the panel within the 3 s ends that without an interstitial.
class AD_ONOFF : public Component {
  public:
    SceneObject* ADLoadingPanel = nullptr;

    static void reflect(Reflect<AD_ONOFF>& r);

    void loaded() override;
    void on_shown() override;
    void on_hidden() override;
    Routine LoadAD();
    // A scene that ends with the panel showing takes its banners down too.
    ~AD_ONOFF() override;

  private:
    AdService* ads_ = nullptr;
    bool banners_up_ = false;
};

}  // namespace hr
