#pragma once

#include "engine/component.hpp"

namespace hr {

class AdService;

// Stands in for the driving scene until it is built: shows the level and trailer mode that the
// menu stored, takes down the menu's corner banners as the driving scene will, and goes home.
class LevelStandIn : public Component {
  public:
    Widget* level_txt = nullptr;
    Widget* mode_txt = nullptr;

    static void reflect(Reflect<LevelStandIn>& r);
    void loaded() override;
    void start() override;
    void home_btn();

  private:
    AdService* ads_ = nullptr;
};

// Registers the front end's components: OptManager, startt, Main_Manager and the stand-in.
void register_frontend_components(ComponentRegistry& registry);

}  // namespace hr
