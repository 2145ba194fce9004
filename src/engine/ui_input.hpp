#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/ui.hpp"

namespace hr {

class Scene;
class SceneObject;

// The shown button under a point (reference pixels): the last one in scene order, since later
// objects are drawn on top. Null if none.
SceneObject* button_at(const Scene& scene, glm::vec2 ref);

// The shown buttons of a scene with a tap handler bound, in scene order: what keyboard and
// gamepad focus moves between.
std::vector<SceneObject*> focusable_buttons(const Scene& scene);

// The button to move the focus to from `from` in direction `dir` (a unit step such as {1, 0}
// for right): the nearest whose centre lies in that direction, preferring ones in line with it.
// `from` itself when there is none that way; the first button when `from` is null or not among
// them.
SceneObject* move_focus(const std::vector<SceneObject*>& buttons, SceneObject* from, glm::vec2 dir);

// The shown button bound to `handler` as its tap, down or up handler, in scene order; null if
// none is shown.
SceneObject* shown_button_for(const Scene& scene, std::string_view handler);

// Which widgets are held down, by fingers and by the QA console: the one writer of
// Widget::held. A widget becoming held calls its down handler, one let go its up handler.
// - A finger that goes down on a button holds it while the finger is on it (sliding off lets go,
//   sliding back holds again). A finger on a pedal holds it, also one that slid onto it. A widget
//   is let go once no finger holds it any more.
// - The console (Engine::hold) holds and lets go by handler name. Letting go releases the widget
//   whoever held it: a finger on it holds it again only once it goes down on it anew (or slides
//   onto a pedal). A finger that lifts off a widget the console held lets go of it.
// - A held widget that is hidden is let go.
class WidgetHolds {
  public:
    // The fingers of this frame, on the overlay (drawn on top) and the active scene.
    void track_fingers(const std::vector<Touch>& touches, Scene* active, Scene& overlay);
    void set(SceneObject& object, bool down);
    // A scene is about to go: its widgets are dropped without calling any handler.
    void forget(const Scene& scene);

  private:
    void change(SceneObject& object, bool held);
    void release_finger(std::int64_t id);

    struct Finger {
        SceneObject* pressed = nullptr;  // the button it went down on, while it may hold it
        SceneObject* holding = nullptr;  // what it holds this frame
    };
    std::map<std::int64_t, Finger> fingers_;
    std::set<SceneObject*> held_;
};

}  // namespace hr
