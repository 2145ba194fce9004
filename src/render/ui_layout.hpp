#pragma once

#include <glm/vec2.hpp>
#include <vector>

#include "engine/ui.hpp"

namespace hr {

class Scene;
class SceneObject;

// How the 1920x1080 reference layout sits in a window: scaled uniformly to fit and centred, so
// any aspect from 4:3 to 21:9 shows the whole layout with bars on two sides (letterboxing).
struct UiView {
    float scale = 1.0f;      ///< window pixels per reference pixel
    glm::vec2 offset{0.0f};  ///< window pixels of the reference origin
    glm::vec2 window{1920.0f, 1080.0f};

    glm::vec2 to_window(glm::vec2 ref) const { return ref * scale + offset; }
    glm::vec2 to_reference(glm::vec2 px) const { return (px - offset) / scale; }
};

UiView letterbox(glm::vec2 window_px);

// The shown button under a point (reference pixels): the last one in scene order, since later
// objects are drawn on top. Null if none.
SceneObject* button_at(const Scene& scene, glm::vec2 ref);

// The shown buttons of a scene with a handler bound, in scene order: what keyboard and gamepad
// focus moves between.
std::vector<SceneObject*> focusable_buttons(const Scene& scene);

// The button to move the focus to from `from` in direction `dir` (a unit step such as {1, 0}
// for right): the nearest whose centre lies in that direction, preferring ones in line with it.
// `from` itself when there is none that way; the first button when `from` is null or not among
// them.
SceneObject* move_focus(const std::vector<SceneObject*>& buttons, SceneObject* from, glm::vec2 dir);

}  // namespace hr
