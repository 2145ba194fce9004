/*
 * Turns a stored route into scripted driving input, one read_input call at a time. Whether the
 * pick-up object is shown decides which route point to stop at, and the leg records progress
 * between calls. The driving_ flag ties every write of the scripted input to a later let_go.
 */
#include "levels/autopilot.hpp"

#include "engine/context.hpp"
#include "engine/input.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/truck.hpp"

namespace hr {

void Autopilot::reflect(Reflect<Autopilot>& r) {
    r.field("truck", &Autopilot::truck);
    r.field("pickup", &Autopilot::pickup);
    r.field("on", &Autopilot::on);
}

Autopilot::~Autopilot() {
    let_go();
}

const char* Autopilot::leg_name(Leg leg) {
    switch (leg) {
        case Leg::ToPickup:
            return "to pick-up";
        case Leg::Waiting:
            return "waiting for the hook-up";
        case Leg::ToDestination:
            return "to destination";
        case Leg::Arrived:
            return "arrived";
    }
    return "";
}

void Autopilot::start() {
    // A request can only switch it on; a request that is off leaves the field's own value.
    if (const auto* asked = ctx().services.find<AutopilotRequest>(); asked && asked->on) on = true;
}

void Autopilot::set_route(std::vector<glm::vec3> points, std::size_t pickup_index) {
    route_ = RouteFollower(std::move(points));
    pickup_index_ = pickup_index;
    leg_ = Leg::ToPickup;
}

void Autopilot::set_on(bool enabled) {
    on = enabled;
    if (!on) let_go();
}

void Autopilot::let_go() {
    // Without this guard, an autopilot that never drove would clear scripted input it had not
    // written.
    if (!driving_) return;
    ctx().input.scripted.reset();
    driving_ = false;
}

float Autopilot::done_m() const {
    return route_.along_m();
}

float Autopilot::route_m() const {
    return route_.length_m();
}

void Autopilot::read_input() {
    if (!on || !has_route() || !truck->shown()) {
        let_go();
        return;
    }
    const Truck* t = truck->get_component<Truck>();
    const TruckPose pose{truck->world_position(), truck->world_rotation() * glm::vec3(0, 0, 1),
                         t ? t->speed_kmh() : 0.0f};
    // has_route() above guarantees two points, so this cannot wrap below zero.
    const std::size_t last = route_.points().size() - 1;
    if (pickup->shown()) {
        // Waiting falls back to ToPickup if the truck is no longer at the point.
        leg_ = route_.at(pickup_index_, pose) ? Leg::Waiting : Leg::ToPickup;
    } else if (leg_ == Leg::ToPickup || leg_ == Leg::Waiting) {
        // The hook-up set the truck onto the pick-up point: on from there.
        route_.restart_at(pickup_index_, pose.position);
        // Leaving the two pick-up legs makes the restart happen once per route; arrival is tested
        // from the next call on.
        leg_ = Leg::ToDestination;
    } else if (route_.at(last, pose)) {
        leg_ = Leg::Arrived;
    }
    const std::size_t stop = pickup->shown() ? pickup_index_ : last;
    ctx().input.scripted = route_.drive(pose, stop, style);
    driving_ = true;
}

}  // namespace hr
