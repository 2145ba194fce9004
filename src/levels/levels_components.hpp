#pragma once

namespace hr {

class ComponentRegistry;

// Registers the driving scene's components that scene files may name.
void register_levels_components(ComponentRegistry& registry);

}  // namespace hr
