/*
 * Turns a level's placed objects and via points into one ordered list of stops, and has the road
 * network find the way through them. The result is worked out on first request and then kept with
 * its problem text.
 */
#include "levels/level_route.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void LevelRoute::reflect(Reflect<LevelRoute>& r) {
    r.field("start", &LevelRoute::start);
    r.field("pickup", &LevelRoute::pickup);
    r.field("destination", &LevelRoute::destination);
    r.field("via_to_pickup", &LevelRoute::via_to_pickup, kWorldRange);
    r.field("via_to_destination", &LevelRoute::via_to_destination, kWorldRange);
}

namespace {

// The ground-plane direction of an object's +Z, the way a truck set there faces.
glm::vec2 facing(const SceneObject& o) {
    const glm::vec3 f = o.world_rotation() * glm::vec3(0, 0, 1);
    const glm::vec2 flat(f.x, f.z);
    // A +Z pointing straight up or down leaves almost nothing on the ground plane, and normalizing
    // that would divide by zero, so world +Z stands in.
    return glm::length(flat) > 1e-6f ? glm::normalize(flat) : glm::vec2(0, 1);
}

}  // namespace

// The order must agree with pickup_stop(): with two vias before it, the pick-up is entry 3.
std::vector<RouteStop> LevelRoute::stops() const {
    std::vector<RouteStop> out;
    out.push_back({"start", start->world_position(), facing(*start)});
    for (std::size_t i = 0; i < via_to_pickup.size(); ++i)
        out.push_back({"via_to_pickup[" + std::to_string(i) + "]", via_to_pickup[i], {}});
    out.push_back({"pickup", pickup->world_position(), facing(*pickup)});
    for (std::size_t i = 0; i < via_to_destination.size(); ++i)
        out.push_back({"via_to_destination[" + std::to_string(i) + "]", via_to_destination[i], {}});
    out.push_back({"destination", destination->world_position(), {}});
    return out;
}

const Route& LevelRoute::route_on(const RoadNetwork& network) const {
    // Once kept, the route ignores a different network passed later.
    if (!route_) {
        problem_.clear();
        route_ = network.route(stops(), pickup_stop(), &problem_);
    }
    return *route_;
}

const Route& LevelRoute::route() const {
    if (!route_) route_on(RoadNetwork::of(scene()));
    return *route_;
}

}  // namespace hr
