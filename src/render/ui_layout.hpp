#pragma once

#include <glm/vec2.hpp>
#include <vector>

#include "engine/ui.hpp"
#include "engine/ui_input.hpp"

namespace hr {

class Scene;
class SceneObject;

// How the 1920x1080 reference layout sits in a window: scaled uniformly to fit and centred, so
// any aspect from 4:3 to 21:9 shows the whole layout with bars on two sides (letterboxing).
// Widgets that keep to the screen's edges (Widget::edge) move out into the bars; `screen()` is
// what they are laid out against (engine/ui.hpp's layout_rect, shared with the hit test).
struct UiView {
    float scale = 1.0f;      ///< window pixels per reference pixel
    glm::vec2 offset{0.0f};  ///< window pixels of the reference origin
    glm::vec2 window{1920.0f, 1080.0f};

    glm::vec2 to_window(glm::vec2 ref) const { return ref * scale + offset; }
    glm::vec2 to_reference(glm::vec2 px) const { return (px - offset) / scale; }
    // The whole window in reference pixels.
    UiRect screen() const { return UiRect{to_reference(glm::vec2(0.0f)), window / scale}; }
};

UiView letterbox(glm::vec2 window_px);

}  // namespace hr
