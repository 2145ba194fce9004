#include "engine/ui.hpp"

#include "engine/scene_object.hpp"

namespace hr {

UiRect layout_rect(const Widget& w, const UiRect& parent) {
    if (w.anchor == Anchor::Stretch) return parent;
    // Anchor point inside the parent, and which point of the widget sits on it (same fractions).
    glm::vec2 f{0.5f, 0.5f};
    switch (w.anchor) {
        case Anchor::TopLeft:
            f = {0.0f, 0.0f};
            break;
        case Anchor::Top:
            f = {0.5f, 0.0f};
            break;
        case Anchor::TopRight:
            f = {1.0f, 0.0f};
            break;
        case Anchor::Left:
            f = {0.0f, 0.5f};
            break;
        case Anchor::Center:
            f = {0.5f, 0.5f};
            break;
        case Anchor::Right:
            f = {1.0f, 0.5f};
            break;
        case Anchor::BottomLeft:
            f = {0.0f, 1.0f};
            break;
        case Anchor::Bottom:
            f = {0.5f, 1.0f};
            break;
        case Anchor::BottomRight:
            f = {1.0f, 1.0f};
            break;
        case Anchor::Stretch:
            break;
    }
    const glm::vec2 point = parent.min + parent.size * f + w.offset;
    return UiRect{point - w.size * f, w.size};
}

UiRect layout_rect(const SceneObject& object) {
    UiRect parent{glm::vec2(0.0f), kReferenceScreen};
    for (const SceneObject* p = object.parent(); p; p = p->parent()) {
        if (p->widget()) {
            parent = layout_rect(*p);
            break;
        }
    }
    return object.widget() ? layout_rect(*object.widget(), parent) : parent;
}

}  // namespace hr
