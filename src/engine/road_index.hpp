#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

namespace hr {

class Road;

// The nearest point of one road's centre line to a query point.
struct RoadHit {
    std::size_t road;     ///< index into the roads the index was made from
    float distance;       ///< in the ground plane, m
    float height;         ///< the road's height there, m
    std::size_t segment;  ///< centre-line segment [segment, segment + 1]
    float t;              ///< and where along it, 0..1
};

// The segments of roads' centre lines in a uniform grid over the ground plane, so that "which
// roads pass near this point" tests a few segments, not every segment of every road: levelling a
// large terrain to many roads sample by sample would otherwise cost samples x segments.
class RoadIndex {
  public:
    // Each road is found by queries within `reach_m[i]` of its centre line (one value a road).
    RoadIndex(std::vector<const Road*> roads, std::vector<float> reach_m, float cell_m = 32.0f);

    // Every road that passes within its reach of (x, z), with its nearest point, in road order.
    void near(float x, float z, std::vector<RoadHit>& out) const;
    const std::vector<const Road*>& roads() const { return roads_; }

  private:
    // A segment as the queries read it, kept together so a query touches one array.
    struct Segment {
        float ax, az, dx, dz;  // start and run in the ground plane
        float inv_len2;        // 1 / (dx^2 + dz^2), 0 for a segment of no length
        float ay, dy;          // start height and rise
        std::uint32_t road;
        std::uint32_t index;  // in the road's centre line
    };
    std::vector<const Road*> roads_;
    std::vector<float> reach_;
    glm::vec2 origin_{0.0f};
    float cell_m_;
    int cols_ = 0;
    int rows_ = 0;
    std::vector<Segment> segments_;
    std::vector<std::uint32_t> first_;    // cell c's entries are [first_[c], first_[c + 1])
    std::vector<std::uint32_t> entries_;  // segments by cell, and within a cell by road
};

// Where the ribbons of roads overlap (a junction, a branch running onto a road), which is drawn
// on top: the one listed first. For each road, in the order given, how many layers of later
// roads lie under it: 0 for a road with none under it, otherwise one more than the most of any
// later road it overlaps. The renderer pulls each layer a step nearer, so overlapping ribbons
// never fight for depth, with as few steps as the junctions need.
std::vector<int> road_layers(const std::vector<const Road*>& roads);

}  // namespace hr
