#pragma once

#include <cstddef>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/component.hpp"
#include "engine/resources.hpp"

namespace hr {

// A road: a centre line through `points` (world x, y, z; y is the road's height there), `width`
// metres wide. The centre line is the centripetal Catmull-Rom spline through the points (it
// keeps close to them and never loops, however unevenly they are spaced); the terrain is
// levelled to it, the renderer draws the ribbon along it and the driving scene's routes follow
// it. An open road leaves its first and last points heading straight at their neighbours; a
// `closed` one (a roundabout's ring) runs on from its last point back round to its first.
class Road : public Component {
  public:
    std::vector<glm::vec3> points;
    float width = 8.0f;  ///< m, 2 to 60
    bool closed = false;
    Material* material = nullptr;

    static void reflect(Reflect<Road>& r);
    void loaded() override;  // refuses more points than kMaxRoadPoints, or a ring of fewer than 3

    // The centre line, sampled along the spline about every kCentreLineStepM metres (at least two
    // samples a span between points); a closed road's last sample is its first again. Made from
    // the points on first use and kept.
    const std::vector<glm::vec3>& centre_line() const;

    // Distance in the ground plane from (x, z) to the centre line, and the road's height at the
    // nearest point of it.
    struct Nearest {
        float distance;
        float height;
    };
    Nearest nearest(float x, float z) const;

  private:
    mutable std::vector<glm::vec3> centre_line_;
};

// The spline of a road through `points`, as Road::centre_line samples it.
std::vector<glm::vec3> sample_centre_line(const std::vector<glm::vec3>& points, bool closed,
                                          float step_m);
inline constexpr float kCentreLineStepM = 2.0f;
// Most points a road may have: a road is written by hand, a few points a bend.
inline constexpr std::size_t kMaxRoadPoints = 1000;

}  // namespace hr
