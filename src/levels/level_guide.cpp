/*
 * Looks up the level being played and gives its way to the two followers, once, at start. Both get
 * the same points and the same pick-up, so arrow and autopilot agree on the path.
 */
#include "levels/level_guide.hpp"

#include "engine/context.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/settings_store.hpp"
#include "levels/autopilot.hpp"
#include "levels/hud.hpp"
#include "levels/level_route.hpp"
#include "levels/level_table.hpp"
#include "state/progress.hpp"

namespace hr {

void LevelGuide::reflect(Reflect<LevelGuide>& r) {
    r.field("levels", &LevelGuide::levels);
    r.field("autopilot", &LevelGuide::autopilot);
    r.field("guide", &LevelGuide::guide);
}

void LevelGuide::start() {
    const auto level = static_cast<std::size_t>(playable_level(ctx().store.get_int(keys::Level)));
    const LevelRoute* way =
        level < levels.size() ? levels[level]->get_component<LevelRoute>() : nullptr;
    // Neither follower is given a route when the number lies past the end of `levels` or the level
    // object carries no LevelRoute.
    if (!way) return;
    const Route& route = way->route();
    if (!route.found) {
        ctx().log.error("level " + std::to_string(level) +
                        ": no way along the roads: " + way->problem());
        return;
    }
    autopilot->set_route(route.points, route.pickup);
    guide->set_route(route.points, route.pickup);
}

}  // namespace hr
