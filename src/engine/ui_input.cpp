/*
 * Turns touches, navigation keys and handler names into button presses and held widgets. UiStack
 * snapshots the shown widgets front to back; hit tests, the focus and finger tracking ask it, so
 * they agree on what lies on top. UiFocus builds a fresh stack per query and presses through
 * press_button(), while WidgetHolds keeps fingers and held widgets between frames and switches
 * them through change(). Both keep raw SceneObject pointers, so their forget() has to run while a
 * departing scene's objects still exist.
 */
#include "engine/ui_input.hpp"

#include <algorithm>
#include <cmath>

#include "engine/camera.hpp"
#include "engine/device.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

namespace {

// A pedal needs no target or method, since change() sets its held flag either way; a button
// without a handler to call is not worth holding.
bool holdable(const Widget& w) {
    if (w.pedal) return true;
    return w.kind == WidgetKind::Button && w.target && (w.method || w.down_method || w.up_method);
}

// A button with only down or up methods is holdable but has no tap, so it gets no focus and
// press_button() refuses it.
bool has_tap(const Widget& w) {
    return w.kind == WidgetKind::Button && w.method && w.target;
}

// The button `top` is or lies on: what is drawn on a button (its caption, an icon, a mark) is
// part of it.
SceneObject* button_of(SceneObject* top) {
    for (SceneObject* o = top; o; o = o->parent()) {
        if (o->widget() && o->widget()->kind == WidgetKind::Button) return o;
    }
    return nullptr;
}

// What a finger on `top` can hold: the button it lies on, or the pedal it is.
SceneObject* holdable_of(SceneObject* top) {
    for (SceneObject* o = top; o; o = o->parent()) {
        const Widget* w = o->widget();
        // The nearest pedal or button decides, even when it cannot be held: a button without
        // handlers lying on a pedal gives null, not the pedal.
        if (w && (w->pedal || w->kind == WidgetKind::Button)) return holdable(*w) ? o : nullptr;
    }
    return nullptr;
}

bool fills_layout(const UiRect& r) {
    // Two opposite corners suffice for an axis-aligned rectangle. The far one is pulled in by half
    // a unit, so a backdrop ending slightly short still counts.
    return r.contains({0.0f, 0.0f}) && r.contains(kReferenceScreen - glm::vec2(0.5f));
}

// The part of `r` on the screen (the layout box and the bars beside it).
UiRect clip_to_screen(const UiRect& r, const UiRect& screen) {
    const glm::vec2 lo = glm::max(r.min, screen.min);
    const glm::vec2 hi = glm::min(r.min + r.size, screen.min + screen.size);
    // A rectangle wholly off the screen would get a negative size (10..20 against a screen
    // starting at 30 gives -10); it becomes zero, which press_point() rejects.
    return UiRect{lo, glm::max(hi - lo, glm::vec2(0.0f))};
}

}  // namespace

std::vector<SceneObject*> shown_widgets(const Scene& scene) {
    std::vector<SceneObject*> out;
    for (const auto& obj : scene.objects()) {
        if (obj->widget() && obj->shown()) out.push_back(obj.get());
    }
    return out;
}

bool takes_touches(const Widget& w) {
    switch (w.kind) {
        case WidgetKind::Button:
        case WidgetKind::Image:
            return true;
        case WidgetKind::Panel:
            return w.color.a > 0.0f || !w.image.empty();
        case WidgetKind::Label:
            return false;
    }
    return false;
}

// The entries must be complete before the second loop, because press_point() hit-tests against
// them through at().
UiStack::UiStack(const Scene* active, const Scene& overlay) {
    const std::vector<SceneObject*> on_top = shown_widgets(overlay);
    const std::vector<SceneObject*> beneath =
        active ? shown_widgets(*active) : std::vector<SceneObject*>{};
    for (const auto* drawn : {&on_top, &beneath}) {
        for (auto it = drawn->rbegin(); it != drawn->rend(); ++it) {
            if (takes_touches(*(*it)->widget())) entries_.push_back({*it, drawn_rect(**it)});
        }
    }
    // The opposite scene order to the hit list: the active scene's first button gets the initial
    // focus, and walking the list backwards, as Back does, meets the overlay first.
    for (const auto* drawn : {&beneath, &on_top}) {
        for (SceneObject* b : *drawn) {
            // press_point() comes last because it may cost 65 hit tests: the centre and then 64
            // grid cells.
            if (has_tap(*b->widget()) && !fills_layout(drawn_rect(*b)) && press_point(*b))
                focusable_.push_back(b);
        }
    }
}

UiHit UiStack::at(glm::vec2 ref) const {
    for (const Entry& e : entries_) {
        // The first match is the frontmost. An image lying on no button still ends the search,
        // with a null button, so nothing beneath it can be pressed.
        if (e.rect.contains(ref)) return UiHit{e.object, button_of(e.object)};
    }
    return {};
}

std::optional<glm::vec2> UiStack::press_point(const SceneObject& button) const {
    if (!button.shown() || !button.widget()) return std::nullopt;
    // Clipping first lets a button that is partly off the screen be pressed in the middle of its
    // visible part.
    const UiRect r = clip_to_screen(drawn_rect(button), button.scene().ctx().device.ui_screen());
    if (r.size.x <= 0.0f || r.size.y <= 0.0f) return std::nullopt;
    const glm::vec2 centre = r.center();
    // Compares the button rather than the top widget, so an icon drawn on the button does not
    // count as covering it.
    if (at(centre).button == &button) return centre;
    // Partly covered: the cell centre nearest the middle that is still the button's own.
    std::optional<glm::vec2> best;
    float best_d2 = INFINITY;
    const glm::vec2 cell = r.size / static_cast<float>(kPressGrid);
    for (int y = 0; y < kPressGrid; ++y) {
        for (int x = 0; x < kPressGrid; ++x) {
            // Cell middles: a clipped width of 80 gives cells of 10 and points at 5, 15, ... 75
            // from the left edge.
            const glm::vec2 p =
                r.min + cell * (glm::vec2(static_cast<float>(x), static_cast<float>(y)) + 0.5f);
            const glm::vec2 d = p - centre;
            const float d2 = d.x * d.x + d.y * d.y;
            // The distance is tested first so that only points that would improve the result cost
            // a hit test. Of equally near points, the first in row order stays.
            if (d2 < best_d2 && at(p).button == &button) {
                best = p;
                best_d2 = d2;
            }
        }
    }
    return best;
}

SceneObject* button_at(const Scene& scene, glm::vec2 ref) {
    return UiStack(scene).at(ref).button;
}

std::vector<SceneObject*> focusable_buttons(const Scene& scene) {
    return UiStack(scene).focusable();
}

SceneObject* move_focus(const std::vector<SceneObject*>& buttons, SceneObject* from,
                        glm::vec2 dir) {
    if (buttons.empty()) return nullptr;
    // `from` may be a button that has since gone from the list, so it is only compared here and
    // not dereferenced until it is found.
    if (!from || std::find(buttons.begin(), buttons.end(), from) == buttons.end())
        return buttons.front();
    const glm::vec2 origin = layout_rect(*from).center();
    SceneObject* best = from;
    float best_cost = INFINITY;
    for (SceneObject* b : buttons) {
        if (b == from) continue;
        const glm::vec2 d = layout_rect(*b).center() - origin;
        const float along = d.x * dir.x + d.y * dir.y;
        // Centres must differ by more than one unit along `dir`, which keeps buttons level with
        // `from` from counting as ahead.
        if (along <= 1.0f) continue;
        // Sideways offset, counted double in the cost: going right, a button at (100, 0) costs 100
        // and one at (60, 30) costs 60 + 2 * 30 = 120, so the one in line wins.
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

std::vector<SceneObject*> shown_buttons_for(const Scene* active, const Scene& overlay,
                                            std::string_view handler) {
    std::vector<SceneObject*> out;
    auto add = [&](const Scene& scene) {
        for (SceneObject* o : shown_widgets(scene)) {
            const Widget& w = *o->widget();
            if (w.kind != WidgetKind::Button) continue;
            // Matches by handler name alone, whether or not the button is covered. One bound to
            // the same name in two slots is listed once.
            if (w.handler == handler || w.down_handler == handler || w.up_handler == handler)
                out.push_back(o);
        }
    };
    add(overlay);
    if (active) add(*active);
    return out;
}

SceneObject* cover_of(SceneObject* top, const SceneObject& button) {
    // True for the button itself and for its ancestors, the groups the climb below must not reach.
    const auto holds_button = [&button](const SceneObject* o) {
        for (const SceneObject* b = &button; b; b = b->parent()) {
            if (b == o) return true;
        }
        return false;
    };
    SceneObject* cover = top;
    // Climbs from a padlock to its lock cover, then stops if the next parent also contains the
    // button. A parent without a widget ends the climb too, and a null `top` stays null.
    while (cover && cover->parent() && cover->parent()->widget() && !holds_button(cover->parent()))
        cover = cover->parent();
    return cover;
}

bool press_button(SceneObject& button) {
    Widget* w = button.widget();
    if (!w || !button.shown() || !has_tap(*w)) return false;
    button.scene().call_handler(*w->target, *w->method);
    return true;
}

bool UiFocus::navigates(const Scene* active, const Scene& overlay) {
    const Camera* camera = active ? active_camera(*active) : nullptr;
    // With no active scene there is nothing to drive, so the keys navigate. A camera marked
    // behind_menu counts as no camera.
    if (!camera || camera->behind_menu) return true;
    const UiStack stack(nullptr, overlay);
    return !stack.focusable().empty();
}

SceneObject* UiFocus::focused(const Scene* active, const Scene& overlay) const {
    if (!shown_ || !focused_) return nullptr;
    const UiStack stack(active, overlay);
    const auto& f = stack.focusable();
    // Checked against a fresh stack, since the button may have been hidden or covered after it got
    // the focus.
    return std::find(f.begin(), f.end(), focused_) != f.end() ? focused_ : nullptr;
}

bool UiFocus::key(UiKey key, const Scene* active, const Scene& overlay) {
    if (!navigates(active, overlay)) return false;
    const UiStack stack(active, overlay);
    const std::vector<SceneObject*>& buttons = stack.focusable();
    if (key == UiKey::Back) {
        // The frontmost way back a finger could reach: a dialog's over its screen's.
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
            if ((*it)->widget()->back) {
                press_button(**it);
                break;
            }
        }
        // Back is used up even when no button is marked as a way back.
        return true;
    }
    const bool on_button =
        shown_ && std::find(buttons.begin(), buttons.end(), focused_) != buttons.end();
    // This key only reveals the focus, so a first Confirm presses nothing. With no buttons
    // move_focus() gives null and the focus stays hidden.
    if (!on_button) {
        focused_ = move_focus(buttons, nullptr, {0.0f, 0.0f});
        shown_ = focused_ != nullptr;
        return true;
    }
    switch (key) {
        case UiKey::Left:
            focused_ = move_focus(buttons, focused_, {-1.0f, 0.0f});
            break;
        case UiKey::Right:
            focused_ = move_focus(buttons, focused_, {1.0f, 0.0f});
            break;
        // Layout y grows downwards, so up is negative.
        case UiKey::Up:
            focused_ = move_focus(buttons, focused_, {0.0f, -1.0f});
            break;
        case UiKey::Down:
            focused_ = move_focus(buttons, focused_, {0.0f, 1.0f});
            break;
        case UiKey::Confirm:
            press_button(*focused_);
            break;
        case UiKey::Back:
            break;
    }
    return true;
}

void UiFocus::forget(const Scene& scene) {
    if (focused_ && &focused_->scene() == &scene) {
        focused_ = nullptr;
        shown_ = false;
    }
}

void WidgetHolds::change(SceneObject& object, bool held) {
    Widget* w = object.widget();
    // Repeating the current state does nothing, so the handlers run once per transition however
    // many fingers or console calls ask for it.
    if (!w || w->held == held) return;
    w->held = held;
    if (held)
        held_.insert(&object);
    else
        held_.erase(&object);
    // The flag and the set are already updated here, so a handler sees the new state.
    const MethodInfo* m = held ? w->down_method : w->up_method;
    if (m && w->target) object.scene().call_handler(*w->target, *m);
}

void WidgetHolds::release_finger(std::int64_t id) {
    auto it = fingers_.find(id);
    if (it == fingers_.end()) return;
    SceneObject* was = it->second.holding;
    // Erased before the search below, so that only the remaining fingers can keep the widget held.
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
    // Collected first, because release_finger() erases from the map this loop walks.
    std::vector<std::int64_t> lifted;
    for (const auto& [id, f] : fingers_) {
        const std::int64_t fid = id;
        if (std::none_of(touches.begin(), touches.end(),
                         [fid](const Touch& t) { return t.id == fid; }))
            lifted.push_back(id);
    }
    for (std::int64_t id : lifted)
        release_finger(id);

    // Releases wait until all fingers are placed: if one slides off a pedal as another slides onto
    // it, the pedal stays held and neither handler runs.
    std::set<SceneObject*> lost;  // let go by a finger this frame
    const std::optional<UiStack> stack =
        touches.empty() ? std::nullopt : std::optional<UiStack>(std::in_place, active, overlay);
    for (const Touch& t : touches) {
        Finger& f = fingers_[t.id];
        SceneObject* under = holdable_of(stack->at(t.position).top);
        // Set only when a touch begins, so a finger sliding onto a button from elsewhere does not
        // hold it.
        if (t.began) f.pressed = under && !under->widget()->pedal ? under : nullptr;
        // A button holds the finger that went down on it while it stays there; a pedal any.
        SceneObject* next = nullptr;
        if (f.pressed && under == f.pressed) {
            next = f.pressed;
        } else if (under && under->widget()->pedal) {
            next = under;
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
        // Without clearing `pressed`, a finger still resting on a button would hold it again on
        // the next frame.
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
    // Bypasses change(), so no up handler runs in a scene that is going away. The fingers stay
    // tracked, holding nothing from it.
    std::erase_if(held_, [&scene](SceneObject* o) { return &o->scene() == &scene; });
}

}  // namespace hr
