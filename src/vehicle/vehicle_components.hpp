#pragma once

namespace hr {

class ComponentRegistry;

// Every vehicle component class that scene files may name.
void register_vehicle_components(ComponentRegistry& registry);

}  // namespace hr
