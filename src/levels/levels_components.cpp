#include "levels/levels_components.hpp"

#include "engine/component.hpp"
#include "levels/autopilot.hpp"
#include "levels/hud.hpp"

namespace hr {

void register_levels_components(ComponentRegistry& registry) {
    registry.add<Autopilot>("Autopilot");
    registry.add<Speedometer>("Speedometer");
    registry.add<GoalGuide>("GoalGuide");
    registry.add<RigWatch>("RigWatch");
    registry.add<TiltFallback>("TiltFallback");
}

}  // namespace hr
