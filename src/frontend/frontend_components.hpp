#pragma once

#include "engine/component.hpp"

namespace hr {

// Registers the front end's components: OptManager, startt and Main_Manager, and the
// garage view's Turntable and HidesWhileShown.
void register_frontend_components(ComponentRegistry& registry);

}  // namespace hr
