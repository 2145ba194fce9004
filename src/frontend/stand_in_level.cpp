/*
 * Shows the level and trailer mode read back from the settings store, and ties the front end's
 * component classes to their registered names.
 */
#include "frontend/stand_in_level.hpp"

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/engine.hpp"
#include "engine/settings_store.hpp"
#include "frontend/main_manager.hpp"
#include "frontend/opt_manager.hpp"
#include "frontend/startt.hpp"
#include "state/progress.hpp"

namespace hr {

void LevelStandIn::reflect(Reflect<LevelStandIn>& r) {
    r.field("level_txt", &LevelStandIn::level_txt)
        .field("mode_txt", &LevelStandIn::mode_txt)
        .handler("home_btn", &LevelStandIn::home_btn);
}

void LevelStandIn::loaded() {
    ads_ = &ad_service(ctx());
}

void LevelStandIn::start() {
    ctx().clock.set_time_scale(1.0);
    const int level = ctx().store.get_int(keys::Level);
    // A stored 0 reads "Free drive", a stored 7 "Level 7".
    level_txt->set_text(level == 0 ? "Free drive" : "Level " + std::to_string(level));
    mode_txt->set_text(ctx().store.get_int(keys::DoubleModeCheck) == 1 ? "Two trailers"
                                                                       : "One trailer");
    // Main_Manager::start() raises this flag as it puts the banners up. Lowering it here means
    // they are hidden once for each visit to the menu, not again if this scene starts without one.
    if (Main_ManagerFlags::MainMenuCheck) {
        ads_->hide_top_left_banner();
        ads_->hide_top_right_banner();
        Main_ManagerFlags::MainMenuCheck = false;
    }
}

void LevelStandIn::home_btn() {
    ctx().scenes.load("MainMenu");
}

void register_frontend_components(ComponentRegistry& registry) {
    registry.add<OptManager>("OptManager");
    registry.add<startt>("startt");
    registry.add<Main_Manager>("Main_Manager");
    registry.add<LevelStandIn>("LevelStandIn");
}

}  // namespace hr
