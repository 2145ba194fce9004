/*
 * Gives Light and Sky their named fields with the ranges allowed for them, and finds the one of
 * each that a scene uses. Both lookups share one template, which walks the scene's components on
 * every call and stores nothing, so hiding an object changes the next answer.
 */
#include "engine/lighting.hpp"

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void Light::reflect(Reflect<Light>& r) {
    r.field("color", &Light::color, {0, 10});
    r.field("intensity", &Light::intensity, {0, 100});
    r.field("ambient", &Light::ambient, {0, 10});
    r.field("shadows", &Light::shadows);
}

void Sky::reflect(Reflect<Sky>& r) {
    r.field("zenith", &Sky::zenith, kColorRange);
    r.field("horizon", &Sky::horizon, kColorRange);
    r.field("fog_color", &Sky::fog_color, kColorRange);
    r.field("fog_start_m", &Sky::fog_start_m, {0, 1000000, "m"});
    r.field("fog_end_m", &Sky::fog_end_m, {0, 1000000, "m"});
    r.field("cloud_cover", &Sky::cloud_cover, {0, 1});
    r.field("cloud_height_m", &Sky::cloud_height_m, {100, 20000, "m"});
    r.field("cloud_tile_m", &Sky::cloud_tile_m, {100, 100000, "m"});
    r.field("cloud_drift_mps", &Sky::cloud_drift_mps, {0, 100, "m/s"});
}

namespace {
template <class T>
T* first_shown(const Scene& scene) {
    // The order of components() decides between several: with a hidden light first and two shown
    // after it, the second is returned.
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
