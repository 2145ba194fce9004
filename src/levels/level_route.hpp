#pragma once

#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "levels/road_network.hpp"
#include "levels/route.hpp"

namespace hr {

// A level's way: from the truck's start, through `via_to_pickup` (in order) to the pick-up, then
// through `via_to_destination` to the destination, on the scene's roads. The truck leaves its
// start and passes the pick-up going along their +Z. The vias make the way longer or harder
// than the shortest (a climb, a hairpin); each is a world point on or near a road.
class LevelRoute : public Component {
  public:
    SceneObject* start = nullptr;
    SceneObject* pickup = nullptr;
    SceneObject* destination = nullptr;
    std::vector<glm::vec3> via_to_pickup;
    std::vector<glm::vec3> via_to_destination;

    static void reflect(Reflect<LevelRoute>& r);

    // The way, worked out from the scene's roads the first time it is asked, then kept.
    const Route& route() const;
    // The same on a network already made (a check of every level makes one for all of them);
    // kept as route() keeps it, if it was not worked out before.
    const Route& route_on(const RoadNetwork& network) const;
    // Why route() found no way, once it was asked; empty when it did.
    const std::string& problem() const { return problem_; }
    // The stops the way passes, in order, and which of them is the pick-up.
    std::vector<RouteStop> stops() const;
    std::size_t pickup_stop() const { return 1 + via_to_pickup.size(); }

  private:
    mutable std::optional<Route> route_;
    mutable std::string problem_;
};

}  // namespace hr
