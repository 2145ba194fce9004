#include "engine/ui_input.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

namespace {

bool holdable(const Widget& w) {
    if (w.pedal) return true;
    return w.kind == WidgetKind::Button && w.target && (w.method || w.down_method || w.up_method);
}

// The last shown widget in scene order under `ref` that `want` accepts.
template <class F>
SceneObject* widget_at(const Scene& scene, glm::vec2 ref, F want) {
    SceneObject* hit = nullptr;
    for (const auto& obj : scene.objects()) {
        const Widget* w = obj->widget();
        if (!w || !obj->shown() || !want(*w)) continue;
        if (layout_rect(*obj).contains(ref)) hit = obj.get();
    }
    return hit;
}

template <class F>
SceneObject* widget_at(Scene* active, Scene& overlay, glm::vec2 ref, F want) {
    if (SceneObject* o = widget_at(overlay, ref, want)) return o;
    return active ? widget_at(*active, ref, want) : nullptr;
}

}  // namespace

SceneObject* button_at(const Scene& scene, glm::vec2 ref) {
    return widget_at(scene, ref, [](const Widget& w) { return w.kind == WidgetKind::Button; });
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

SceneObject* shown_button_for(const Scene& scene, std::string_view handler) {
    for (const auto& obj : scene.objects()) {
        const Widget* w = obj->widget();
        if (!w || w->kind != WidgetKind::Button || !obj->shown()) continue;
        if (w->handler == handler || w->down_handler == handler || w->up_handler == handler)
            return obj.get();
    }
    return nullptr;
}

void WidgetHolds::change(SceneObject& object, bool held) {
    Widget* w = object.widget();
    if (!w || w->held == held) return;
    w->held = held;
    if (held)
        held_.insert(&object);
    else
        held_.erase(&object);
    const MethodInfo* m = held ? w->down_method : w->up_method;
    if (m && w->target) object.scene().call_handler(*w->target, *m);
}

void WidgetHolds::release_finger(std::int64_t id) {
    auto it = fingers_.find(id);
    if (it == fingers_.end()) return;
    SceneObject* was = it->second.holding;
    fingers_.erase(it);
    if (!was) return;
    const bool other = std::any_of(fingers_.begin(), fingers_.end(),
                                   [was](const auto& f) { return f.second.holding == was; });
    if (!other) change(*was, false);
}

void WidgetHolds::track_fingers(const std::vector<Touch>& touches, Scene* active, Scene& overlay) {
    // Hidden widgets are let go first, so a finger still there can hold what shows there now.
    for (SceneObject* o : std::vector<SceneObject*>(held_.begin(), held_.end())) {
        if (o->shown()) continue;
        for (auto& [id, f] : fingers_) {
            if (f.pressed == o) f.pressed = nullptr;
            if (f.holding == o) f.holding = nullptr;
        }
        change(*o, false);
    }
    std::vector<std::int64_t> lifted;
    for (const auto& [id, f] : fingers_) {
        const std::int64_t fid = id;
        if (std::none_of(touches.begin(), touches.end(),
                         [fid](const Touch& t) { return t.id == fid; }))
            lifted.push_back(id);
    }
    for (std::int64_t id : lifted)
        release_finger(id);

    std::set<SceneObject*> lost;  // let go by a finger this frame
    for (const Touch& t : touches) {
        Finger& f = fingers_[t.id];
        if (t.began) {
            SceneObject* hit = widget_at(active, overlay, t.position, holdable);
            f.pressed = hit && !hit->widget()->pedal ? hit : nullptr;
        }
        SceneObject* next = nullptr;
        if (f.pressed && f.pressed->shown() && layout_rect(*f.pressed).contains(t.position)) {
            next = f.pressed;
        } else {
            next = widget_at(active, overlay, t.position, [](const Widget& w) { return w.pedal; });
        }
        if (next == f.holding) continue;
        if (f.holding) lost.insert(f.holding);
        f.holding = next;
        if (next) change(*next, true);
    }
    for (SceneObject* o : lost) {
        const bool still = std::any_of(fingers_.begin(), fingers_.end(),
                                       [o](const auto& f) { return f.second.holding == o; });
        if (!still) change(*o, false);
    }
}

void WidgetHolds::set(SceneObject& object, bool down) {
    if (!down) {
        for (auto& [id, f] : fingers_) {
            if (f.pressed == &object) f.pressed = nullptr;
            if (f.holding == &object) f.holding = nullptr;
        }
    }
    change(object, down);
}

void WidgetHolds::forget(const Scene& scene) {
    for (auto& [id, f] : fingers_) {
        if (f.pressed && &f.pressed->scene() == &scene) f.pressed = nullptr;
        if (f.holding && &f.holding->scene() == &scene) f.holding = nullptr;
    }
    std::erase_if(held_, [&scene](SceneObject* o) { return &o->scene() == &scene; });
}

}  // namespace hr
