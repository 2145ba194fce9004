/*
 * Binds each vehicle component class to the name under which the registry knows it.
 */
#include "vehicle/vehicle_components.hpp"

#include "engine/component.hpp"
#include "vehicle/cameras.hpp"
#include "vehicle/proving_ground.hpp"
#include "vehicle/touch_controls.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr {

void register_vehicle_components(ComponentRegistry& registry) {
    // Scene files refer to these strings, so changing one breaks the scenes that use it, while a
    // class can be renamed freely.
    registry.add<Truck>("Truck");
    registry.add<Trailer>("Trailer");
    registry.add<ChaseCamera>("ChaseCamera");
    registry.add<CabCamera>("CabCamera");
    registry.add<OrbitCamera>("OrbitCamera");
    registry.add<VehicleControls>("VehicleControls");
    registry.add<PedalButton>("PedalButton");
    registry.add<SteeringWheel>("SteeringWheel");
    registry.add<TiltSteer>("TiltSteer");
    registry.add<Joystick>("Joystick");
    registry.add<ProvingGround>("ProvingGround");
}

}  // namespace hr
