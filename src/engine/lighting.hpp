#pragma once

#include <glm/vec3.hpp>

#include "engine/component.hpp"

namespace hr {

class Scene;

// The sun: one directional light shining down its object's -Z axis (the object's rotation aims
// it, as a camera is aimed). The renderer uses the first shown one of the active scene; without
// one it lights the scene from a default high sun.
class Light : public Component {
  public:
    glm::vec3 color{1.0f, 0.97f, 0.9f};  ///< linear RGB, multiplied by intensity
    float intensity = 1.0f;
    glm::vec3 ambient{0.35f, 0.38f, 0.45f};  ///< light from everywhere, linear RGB
    bool shadows = true;                     ///< vehicles and boxes cast a shadow map

    static void reflect(Reflect<Light>& r);
};

// The sky and the distance fog of a scene: a gradient from `horizon` to `zenith`, and fog that
// blends everything towards `fog_color` between `fog_start_m` and `fog_end_m` from the camera.
class Sky : public Component {
  public:
    glm::vec3 zenith{0.25f, 0.47f, 0.82f};
    glm::vec3 horizon{0.72f, 0.82f, 0.92f};
    glm::vec3 fog_color{0.72f, 0.80f, 0.88f};
    float fog_start_m = 150.0f;
    float fog_end_m = 900.0f;
    // A layer of clouds: the fraction of the sky they cover (0: none), the height of the layer
    // and the width of one tile of its pattern there, and how fast the wind drifts it (along +x,
    // a little towards +z). The pattern is a texture made once, so a cloudy sky costs a pixel
    // one more texture read.
    float cloud_cover = 0.0f;
    float cloud_height_m = 1500.0f;
    float cloud_tile_m = 3000.0f;
    float cloud_drift_mps = 8.0f;

    static void reflect(Reflect<Sky>& r);
};

// The first shown light or sky of a scene, or nullptr.
Light* active_light(const Scene& scene);
Sky* active_sky(const Scene& scene);

}  // namespace hr
