#include "frontend/garage_view.hpp"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/context.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void Turntable::reflect(Reflect<Turntable>& r) {
    r.field("speed_deg_s", &Turntable::speed_deg_s, {-360, 360, "deg/s"});
}

void Turntable::update() {
    // Kept as an angle, not by turning the rotation a little each frame, so no rounding builds up.
    angle_deg_ = std::fmod(angle_deg_ + speed_deg_s * ctx().clock.delta_seconds(), 360.0);
    object().set_local_rotation(
        glm::angleAxis(glm::radians(static_cast<float>(angle_deg_)), glm::vec3(0, 1, 0)));
}

void HidesWhileShown::reflect(Reflect<HidesWhileShown>& r) {
    r.field("hides", &HidesWhileShown::hides);
}

void HidesWhileShown::on_shown() {
    for (SceneObject* o : hides)
        o->hide();
}

void HidesWhileShown::on_hidden() {
    for (SceneObject* o : hides)
        o->show();
}

}  // namespace hr
