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
    v.offset = (v.window - kReferenceScreen * v.scale) * 0.5f;
    return v;
}

SceneObject* button_at(const Scene& scene, glm::vec2 ref) {
    SceneObject* hit = nullptr;
    for (const auto& obj : scene.objects()) {
        const Widget* w = obj->widget();
        if (!w || w->kind != WidgetKind::Button || !obj->shown()) continue;
        if (layout_rect(*obj).contains(ref)) hit = obj.get();
    }
    return hit;
}

std::vector<SceneObject*> focusable_buttons(const Scene& scene) {
    std::vector<SceneObject*> out;
    for (const auto& obj : scene.objects()) {
        const Widget* w = obj->widget();
        if (w && w->kind == WidgetKind::Button && obj->shown() && w->method && w->target)
            out.push_back(obj.get());
    }
    return out;
}

SceneObject* move_focus(const std::vector<SceneObject*>& buttons, SceneObject* from,
                        glm::vec2 dir) {
    if (buttons.empty()) return nullptr;
    if (!from || std::find(buttons.begin(), buttons.end(), from) == buttons.end())
        return buttons.front();
    const glm::vec2 origin = layout_rect(*from).center();
    SceneObject* best = from;
    float best_cost = INFINITY;
    for (SceneObject* b : buttons) {
        if (b == from) continue;
        const glm::vec2 d = layout_rect(*b).center() - origin;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1.0f) continue;
        const float across = std::abs(d.x * dir.y - d.y * dir.x);
        // Off-line buttons count as further away, so a row or column is walked in order.
        const float cost = along + 2.0f * across;
        if (cost < best_cost) {
            best_cost = cost;
            best = b;
        }
    }
    return best;
}

}  // namespace hr
