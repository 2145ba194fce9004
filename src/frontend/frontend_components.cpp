/*
 * Enters the front end's component types in the caller's registry, each under a string key spelled
 * exactly like its C++ class name.
 */
#include "frontend/frontend_components.hpp"

#include "frontend/garage_view.hpp"
#include "frontend/main_manager.hpp"
#include "frontend/opt_manager.hpp"
#include "frontend/startt.hpp"

namespace hr {

void register_frontend_components(ComponentRegistry& registry) {
    registry.add<OptManager>("OptManager");
    registry.add<startt>("startt");
    registry.add<Main_Manager>("Main_Manager");
    registry.add<Turntable>("Turntable");
    registry.add<HidesWhileShown>("HidesWhileShown");
}

}  // namespace hr
