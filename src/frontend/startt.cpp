/*
 * Keeps the screen awake, fits the graphics settings to the device's memory, then offers an
 * app-open ad and loads the menu on a timer.
 */
#include "frontend/startt.hpp"

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"

namespace hr {

void startt::reflect(Reflect<startt>& r) {
    r.field("RamSize", &startt::RamSize, {0, 16777216, "MB"}).routine("loadnxt", &startt::loadnxt);
}

void startt::loaded() {
    ads_ = &ad_service(ctx());
}

void startt::start() {
    ctx().device.set_sleep_timeout(SleepTimeout::Never);
    SetGraphics();
    start_routine("loadnxt");
}

// The bounds are exclusive: 6000 MB falls in the middle band and 4000 in the lowest. Each band
// sets all three values, so nothing lingers from an earlier call.
void apply_graphics_band(Device& device, int memory_mb) {
    if (memory_mb > 6000) {
        device.set_resolution_factor(1.0f);
        device.set_texture_limit(0);
        device.set_anisotropic(true);
    } else if (memory_mb > 4000) {
        device.set_resolution_factor(0.5f);
        device.set_texture_limit(1);
        device.set_anisotropic(false);
    } else {
        device.set_resolution_factor(0.4f);
        device.set_texture_limit(2);
        device.set_anisotropic(false);
    }
}

void startt::SetGraphics() {
    const int m = ctx().device.memory_mb();
    // Overwrites any value set through reflection; the band follows the measured memory.
    RamSize = m;
    apply_graphics_band(ctx().device, m);
}

Routine startt::loadnxt() {
    co_await seconds(4);
    // With no app-open ad ready nothing shows; the menu still comes at 7 s.
    ads_->show_app_open_ad();
    co_await seconds(3);
    ctx().scenes.load("MainMenu");
}

}  // namespace hr
