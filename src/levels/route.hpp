#pragma once

#include <cstddef>
#include <glm/vec3.hpp>
#include <vector>

namespace hr {

// A level's way on the roads: world points on the roads' centre lines (y: the road's height
// there), from the truck's start to the destination, at most kRouteStepM apart (the ends of each
// leg exactly on its stops), and `pickup` the index of the point at the trailer pick-up. `found`
// is false when the roads do not connect the level's points; then `points` is empty.
struct Route {
    std::vector<glm::vec3> points;
    std::size_t pickup = 0;
    bool found = false;
};

// The spacing of a route's points, m.
inline constexpr float kRouteStepM = 3.0f;

}  // namespace hr
