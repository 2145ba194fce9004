/*
 * Turns anchors, offsets and screen edges into rectangles in reference pixels. For an object, the
 * layout recurses up to its outermost widget ancestor, places each widget inside its parent's
 * finished rectangle, and then adds the edge shift. The screen rectangle passed along supplies the
 * widths of the bars beside the layout, and only a panel stretched all the way up is drawn over
 * those bars.
 */
#include "engine/ui.hpp"

#include <algorithm>

#include "engine/device.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

UiRect layout_rect(const Widget& w, const UiRect& parent) {
    // Stretch takes the parent's rectangle as it is, so the offset is ignored along with the size.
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
    // BottomRight in a 1920x1080 parent with size 200x80 and offset (-20, -20) puts the point at
    // (1900, 1060) and the top-left corner at (1700, 980).
    const glm::vec2 point = parent.min + parent.size * f + w.offset;
    return UiRect{point - w.size * f, w.size};
}

UiRect screen_in_layout(glm::vec2 window_px) {
    // At least one pixel each way keeps the scale above zero for the division below, even for a
    // 0x0 window.
    const glm::vec2 window = glm::max(window_px, glm::vec2(1.0f));
    // The smaller ratio makes the whole layout fit. A 2400x1080 window gives min(1.25, 1) = 1, so
    // the result is 2400 wide and starts at x = -240.
    const float scale = std::min(window.x / kReferenceScreen.x, window.y / kReferenceScreen.y);
    const glm::vec2 size = window / scale;
    return UiRect{(kReferenceScreen - size) * 0.5f, size};
}

glm::vec2 edge_shift(ScreenEdge edge, const UiRect& screen) {
    const glm::vec2 low = screen.min;                                    // left and top bars
    const glm::vec2 high = screen.min + screen.size - kReferenceScreen;  // right and bottom
    switch (edge) {
        case ScreenEdge::Centre:
            return {0.0f, 0.0f};
        case ScreenEdge::Left:
            return {low.x, 0.0f};
        case ScreenEdge::Right:
            return {high.x, 0.0f};
        case ScreenEdge::Top:
            return {0.0f, low.y};
        case ScreenEdge::Bottom:
            return {0.0f, high.y};
        case ScreenEdge::TopLeft:
            return low;
        case ScreenEdge::TopRight:
            return {high.x, low.y};
        case ScreenEdge::BottomLeft:
            return {low.x, high.y};
        case ScreenEdge::BottomRight:
            return high;
    }
    return {0.0f, 0.0f};
}

namespace {

const SceneObject* widget_parent(const SceneObject& object) {
    // Ancestors without a widget are passed over, so plain grouping objects do not affect the
    // layout.
    for (const SceneObject* p = object.parent(); p; p = p->parent()) {
        if (p->widget()) return p;
    }
    return nullptr;
}

// The edge an object moves with: its own, or else the nearest ancestor's that has one.
ScreenEdge kept_edge(const SceneObject* object) {
    for (const SceneObject* o = object; o; o = o->parent()) {
        // Centre counts as unset here, so a child cannot use it to opt out of an ancestor's edge.
        if (o->widget() && o->widget()->edge != ScreenEdge::Centre) return o->widget()->edge;
    }
    return ScreenEdge::Centre;
}

}  // namespace

UiRect layout_rect(const SceneObject& object, const UiRect& screen) {
    const SceneObject* parent = widget_parent(object);
    const UiRect inside = parent ? layout_rect(*parent, screen) : kReferenceRect;
    if (!object.widget()) return inside;
    UiRect r = layout_rect(*object.widget(), inside);
    // The parent's rectangle has already moved with the parent's edge; only a different edge of
    // its own moves this one further.
    const ScreenEdge own = kept_edge(&object);
    // Without a widget parent this is Centre, whose shift is zero, so the object's own edge
    // applies in full.
    const ScreenEdge inherited = kept_edge(parent);
    // Taking off the inherited shift avoids counting it twice. With 240 px bars, a Right child of
    // a Left parent has already moved by -240; adding 240 - (-240) = 480 leaves it 240 to the
    // right of its layout place.
    if (own != inherited) r.min += edge_shift(own, screen) - edge_shift(inherited, screen);
    return r;
}

UiRect layout_rect(const SceneObject& object) {
    return layout_rect(object, object.scene().ctx().device.ui_screen());
}

bool fills_screen(const SceneObject& object) {
    const Widget* w = object.widget();
    if (!w || w->anchor != Anchor::Stretch) return false;
    const SceneObject* parent = widget_parent(object);
    // One ancestor widget that is not stretched makes the whole chain false.
    return !parent || fills_screen(*parent);
}

UiRect drawn_rect(const SceneObject& object) {
    if (fills_screen(object)) return object.scene().ctx().device.ui_screen();
    return layout_rect(object);
}

}  // namespace hr
