#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "levels/route.hpp"

namespace hr {

class Road;
class RoadIndex;
class Scene;

// A place a route must pass, in order: the truck's start, the points a level adds to make its
// way longer or harder, the pick-up and the destination.
struct RouteStop {
    std::string name;                  ///< for messages: "start", "pickup", "via_to_pickup[1]"
    glm::vec3 position{0.0f};          ///< world; put on the nearest road's centre line
    std::optional<glm::vec2> heading;  ///< (x, z), unit: the way the truck must be going there
};

// The roads of a scene as a graph a truck can drive: each road's centre line, joined to another
// road where one of its ends lies on the other's centre line (within half that road's width) or
// where the two cross at one height (within 1 m). A truck never turns back and turns at most
// kMaxTurnDeg where roads meet, so a junction is only passable the ways its roads run into one
// another smoothly: a branch that meets a road square on leads nowhere but straight across.
class RoadNetwork {
  public:
    explicit RoadNetwork(std::vector<const Road*> roads);
    // Every Road component of the scene.
    static RoadNetwork of(const Scene& scene);

    // The nearest point of any road's centre line to world (x, z).
    struct Place {
        std::size_t road = 0;  ///< index into roads()
        float distance_m = 0.0f;
        glm::vec3 point{0.0f};      ///< on the centre line, y the road's height there
        glm::vec2 direction{0.0f};  ///< of the road there (x, z), unit, as its points run
        std::uint32_t segment = 0;  ///< of the road's centre line, and where along it
        float t = 0.0f;
    };
    std::optional<Place> nearest(float x, float z) const;

    // The shortest way through `stops` in order, a stop's heading kept where it has one (the
    // truck leaves its start and passes the pick-up going that way). `pickup_stop` is the index
    // of the stop whose point becomes Route::pickup. Not found: `problem` says which stop could
    // not be reached from the one before it, or which is not near any road.
    Route route(const std::vector<RouteStop>& stops, std::size_t pickup_stop,
                std::string* problem = nullptr) const;

    const std::vector<const Road*>& roads() const { return roads_; }
    // Whether a road meets another (a yard or a bay on its own meets none).
    bool joined(std::size_t road) const { return !junction_stations_[road].empty(); }
    // Where roads meet: each junction's point once.
    std::vector<glm::vec3> junctions() const;

  private:
    // A point of a road's centre line that becomes a node: a sample of the line, a junction
    // with another road, or a stop of a route. Ordered along the road by (segment, t).
    struct Station {
        std::uint32_t segment;
        float t;
        std::int64_t key;  ///< stations with one key are one node; -1: a plain sample
    };
    struct Built;  // the graph one route is searched on, its stops put on it
    Built build(const std::vector<RouteStop>& stops, std::string& problem) const;
    void find_end_joins();
    void find_crossings();
    glm::vec3 at(std::size_t road, std::uint32_t segment, float t) const;

    std::vector<const Road*> roads_;
    std::shared_ptr<const RoadIndex> index_;  // finds the roads within kStopReachM of a point
    std::vector<std::vector<Station>> junction_stations_;  // by road
    std::vector<glm::vec3> junction_points_;               // by key
};

// Stops may lie this far from a road's centre line at most to be put on it, m.
inline constexpr float kStopReachM = 12.0f;
// The sharpest turn a route may take where roads meet (or anywhere between two nodes), degrees.
inline constexpr float kMaxTurnDeg = 45.0f;

}  // namespace hr
