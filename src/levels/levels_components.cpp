#include "levels/levels_components.hpp"

#include "engine/component.hpp"

namespace hr {

void register_levels_components(ComponentRegistry& registry) {
    (void)registry;
}

}  // namespace hr
