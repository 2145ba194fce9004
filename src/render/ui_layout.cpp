/*
 * Works out the uniform scale and the centring offset for a window.
 */
#include "render/ui_layout.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

UiView letterbox(glm::vec2 window_px) {
    UiView v;
    v.window = glm::max(window_px, glm::vec2(1.0f));
    v.scale = std::min(v.window.x / kReferenceScreen.x, v.window.y / kReferenceScreen.y);
    // Splits the leftover evenly: a 2400x1080 window gives scale 1 and offset (240, 0).
    v.offset = (v.window - kReferenceScreen * v.scale) * 0.5f;
    return v;
}

}  // namespace hr
