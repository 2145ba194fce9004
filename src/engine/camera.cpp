/*
 * Declares which camera settings a scene file may set and within what limits, and picks the
 * current view by one scan over the scene's components.
 */
#include "engine/camera.hpp"

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void Camera::reflect(Reflect<Camera>& r) {
    r.field("fov_deg", &Camera::fov_deg, {1, 179, "deg"});
    r.field("near_m", &Camera::near_m, {0.001, 1000, "m"});
    r.field("far_m", &Camera::far_m, {0.01, 1000000, "m"});
    r.field("priority", &Camera::priority, {-1000, 1000});
    r.field("behind_menu", &Camera::behind_menu);
}

Camera* active_camera(const Scene& scene) {
    Camera* best = nullptr;
    for (const auto& component : scene.components()) {
        auto* camera = dynamic_cast<Camera*>(component.get());
        if (!camera || !camera->object().shown()) continue;
        // Strictly greater keeps the earlier camera on a tie: priorities 0, 5, 5 pick the second.
        if (!best || camera->priority > best->priority) best = camera;
    }
    return best;
}

}  // namespace hr
