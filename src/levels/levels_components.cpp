#include "levels/levels_components.hpp"

#include "engine/component.hpp"
#include "levels/level_route.hpp"

namespace hr {

void register_levels_components(ComponentRegistry& registry) {
    registry.add<LevelRoute>("LevelRoute");
}

}  // namespace hr
