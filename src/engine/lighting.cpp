#include "engine/lighting.hpp"

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void Light::reflect(Reflect<Light>& r) {
    r.field("color", &Light::color);
    r.field("intensity", &Light::intensity);
    r.field("ambient", &Light::ambient);
    r.field("shadows", &Light::shadows);
}

void Sky::reflect(Reflect<Sky>& r) {
    r.field("zenith", &Sky::zenith);
    r.field("horizon", &Sky::horizon);
    r.field("fog_color", &Sky::fog_color);
    r.field("fog_start_m", &Sky::fog_start_m);
    r.field("fog_end_m", &Sky::fog_end_m);
}

namespace {
template <class T>
T* first_shown(const Scene& scene) {
    for (const auto& component : scene.components()) {
        auto* c = dynamic_cast<T*>(component.get());
        if (c && c->object().shown()) return c;
    }
    return nullptr;
}
}  // namespace

Light* active_light(const Scene& scene) {
    return first_shown<Light>(scene);
}
Sky* active_sky(const Scene& scene) {
    return first_shown<Sky>(scene);
}

}  // namespace hr
