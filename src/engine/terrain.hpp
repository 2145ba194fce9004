#pragma once

#include <glm/vec3.hpp>
#include <vector>

#include "engine/component.hpp"
#include "engine/physics.hpp"
#include "engine/resources.hpp"

namespace hr {

// A road: a centre line through `points` (world x, y, z; y is the road's height there), `width`
// metres wide. The terrain it belongs to is levelled to it; the renderer draws it as a ribbon.
class Road : public Component {
  public:
    std::vector<glm::vec3> points;
    float width = 8.0f;
    Material* material = nullptr;

    static void reflect(Reflect<Road>& r);

    // Distance in the ground plane from (x, z) to the centre line, and the road's height at the
    // nearest point of it.
    struct Nearest {
        float distance;
        float height;
    };
    Nearest nearest(float x, float z) const;
};

// Ground made from compact data: a square of `size` metres centred on its object, sampled on a
// grid of `resolution` x `resolution` heights. Hills come from `seed` (value noise up to
// `max_height` metres), and the ground is levelled to every road in `roads` within the road's
// width plus `shoulder` metres, easing back to the hills beyond. The same heights feed the mesh
// and the physics heightfield, so what is seen is what is driven on.
class Terrain : public Component {
  public:
    float size = 512.0f;
    int resolution = 129;
    float max_height = 20.0f;
    float feature_m = 120.0f;  ///< typical distance between hill tops
    int seed = 1;
    float shoulder = 12.0f;
    std::vector<SceneObject*> roads;
    Material* material = nullptr;

    static void reflect(Reflect<Terrain>& r);
    void on_shown() override;   // the ground joins the physics world
    void on_hidden() override;  // and leaves it
    ~Terrain() override;

    // Heights row by row (z outer, x inner), in metres relative to the object; computed on first
    // use from the fields and the roads.
    const std::vector<float>& heights() const;
    // How far from a road's centre line the ground is flat (across the road and a metre beyond),
    // and how far it is levelled at all (then eased back to the hills over `shoulder`).
    static float flat_m(const Road& road) { return road.width * 0.5f + 1.0f; }
    float levelled_m(const Road& road) const { return flat_m(road) + shoulder; }
    // Grid spacing, metres.
    float spacing() const { return size / static_cast<float>(resolution - 1); }
    // Height at (x, z) relative to the object, interpolated between samples
    // (as the physics heightfield's triangles do); outside the square, the nearest edge.
    float height_at(float local_x, float local_z) const;
    // The lowest and highest sample.
    float min_height() const;
    float max_sample() const;

  private:
    float raw_height(float local_x, float local_z) const;
    mutable std::vector<float> heights_;
    PhysicsBackend* backend_ = nullptr;
};

}  // namespace hr
