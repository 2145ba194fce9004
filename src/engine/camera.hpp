#pragma once

#include "engine/component.hpp"

namespace hr {

class Scene;

// A point of view. Its object's world position and rotation place it (looking down the object's
// -Z axis, +Y up); the vehicle's chase, cab and orbit cameras move such objects or show and hide
// them. The renderer draws the active scene from the shown camera with the highest priority; of
// equal priorities, the one declared first in the scene.
class Camera : public Component {
  public:
    float fov_deg = 60.0f;  ///< vertical field of view
    float near_m = 0.3f;
    float far_m = 3000.0f;
    int priority = 0;
    // A view behind a menu's widgets (the garage's turntable): the keys still work the menu's
    // buttons instead of driving, as they do in a scene seen through an ordinary camera.
    bool behind_menu = false;

    static void reflect(Reflect<Camera>& r);
};

// The camera the active scene is seen through, or nullptr when no camera is shown.
Camera* active_camera(const Scene& scene);

}  // namespace hr
