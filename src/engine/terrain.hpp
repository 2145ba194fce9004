#pragma once

#include <algorithm>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/component.hpp"
#include "engine/physics.hpp"
#include "engine/resources.hpp"
#include "engine/road.hpp"

namespace hr {

// Ground made from compact data: a square of `size` metres centred on its object, sampled on a
// grid of `resolution` x `resolution` heights. Hills come from `seed` (value noise up to
// `max_height` metres), and the ground is levelled to every road in `roads` within the road's
// width plus `shoulder` metres, easing back to the hills beyond. With `relief_m` above 0 the
// land itself follows the roads: the ground rises and falls with the heights of the roads within
// that distance (nearer roads count more), and the hills (then `max_height` from crest to
// trough) lie on top of it, so a road that climbs to a plateau lifts the land around it instead
// of running along an embankment; beyond the roads' reach, broad hills up to `backdrop_m` rise
// to frame them. The same heights feed the mesh and the physics heightfield, so
// what is seen is what is driven on.
class Terrain : public Component {
  public:
    float size = 512.0f;
    int resolution = 129;
    float max_height = 20.0f;
    float feature_m = 120.0f;  ///< typical distance between hill tops
    int seed = 1;
    float shoulder = 12.0f;
    float relief_m = 0.0f;    ///< how far the land follows the roads' heights, m (0: it does not)
    float backdrop_m = 0.0f;  ///< with relief: hills this high where no road is near, m
    std::vector<SceneObject*> roads;
    Material* material = nullptr;

    static void reflect(Reflect<Terrain>& r);
    void on_shown() override;   // the ground joins the physics world
    void on_hidden() override;  // and leaves it
    ~Terrain() override;

    // Heights row by row (z outer, x inner), in metres relative to the object; computed on first
    // use from the fields and the roads.
    const std::vector<float>& heights() const;
    // How far from a road's centre line the ground is flat (across the road and a verge beyond,
    // at least a metre and a cell and a half, so no grid cell under the road's edge reaches up
    // into the shoulder), and how far it is levelled at all (then eased back over `shoulder`).
    float flat_m(const Road& road) const {
        return road.width * 0.5f + std::max(1.0f, 1.5f * spacing());
    }
    float levelled_m(const Road& road) const { return flat_m(road) + shoulder; }
    // One flag a sample (laid out as heights()): whether the sample lies within half a road's
    // width plus `extra_m` of the centre line of one of `roads`.
    std::vector<char> samples_near_roads(float extra_m) const;
    // The roads of `roads` that have points (objects without a Road are passed over), in
    // order: what the heights are levelled to.
    std::vector<const Road*> road_list() const;
    // Grid spacing, metres.
    float spacing() const { return size / static_cast<float>(resolution - 1); }
    // Height at (x, z) relative to the object, interpolated between samples
    // (as the physics heightfield's triangles do); outside the square, the nearest edge. Any
    // input gives a height of the ground: a coordinate that is not a number reads the middle.
    float height_at(float local_x, float local_z) const;
    // The lowest and highest sample.
    float min_height() const;
    float max_sample() const;

  private:
    void compute_heights() const;
    mutable std::vector<float> heights_;
    PhysicsBackend* backend_ = nullptr;
};

}  // namespace hr
