#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/ui.hpp"

namespace hr {

class Scene;
class SceneObject;

// The UI's input rules, one set for fingers, the mouse, the keyboard, gamepads and the QA
// console, so that what a player sees on top is what every one of them reaches.

// The shown objects of a scene that have a widget, back to front: the order they are drawn in
// (later objects over earlier ones). Hit tests walk it front to back.
std::vector<SceneObject*> shown_widgets(const Scene& scene);

// Whether a shown widget stops a finger where it is drawn: buttons and images do, and panels
// that draw a fill or an image; labels (text on a button or a panel) and see-through panels that
// only group others let it through to what lies beneath.
bool takes_touches(const Widget& widget);

// What a finger at a point would touch.
struct UiHit {
    SceneObject* top = nullptr;     ///< the frontmost widget there that takes touches; null: none
    SceneObject* button = nullptr;  ///< the button `top` is or lies on; null when top covers it
};

// The shown widgets that take touches, overlay (drawn last) before the active scene, each front
// to back, with their rectangles: built once to ask about many points.
class UiStack {
  public:
    UiStack(const Scene* active, const Scene& overlay);
    explicit UiStack(const Scene& scene) : UiStack(nullptr, scene) {}

    UiHit at(glm::vec2 ref) const;
    // Where a finger presses `button`: the point of it nearest its centre (on a grid of
    // kPressGrid x kPressGrid cells, inside the layout) at which it is on top; none when other
    // widgets cover all of it.
    std::optional<glm::vec2> press_point(const SceneObject& button) const;
    // The buttons keyboard and gamepad focus moves between: shown, with a tap handler, reachable
    // by a finger (press_point), and not a backdrop (a button that fills the whole layout to
    // catch taps beside a form); the active scene's first, each scene in its order.
    const std::vector<SceneObject*>& focusable() const { return focusable_; }

    static constexpr int kPressGrid = 8;

  private:
    struct Entry {
        SceneObject* object;
        UiRect rect;
    };
    std::vector<Entry> entries_;  // front to back
    std::vector<SceneObject*> focusable_;
};

// The button a tap at `ref` presses in one scene alone; null if none or covered.
SceneObject* button_at(const Scene& scene, glm::vec2 ref);

// The focusable buttons of one scene alone (see UiStack::focusable).
std::vector<SceneObject*> focusable_buttons(const Scene& scene);

// The button to move the focus to from `from` in direction `dir` (a unit step such as {1, 0}
// for right): the nearest whose centre lies in that direction, preferring ones in line with it.
// `from` itself when there is none that way; the first button when `from` is null or not among
// them.
SceneObject* move_focus(const std::vector<SceneObject*>& buttons, SceneObject* from, glm::vec2 dir);

// The shown buttons bound to `handler` as their tap, down or up handler: the overlay's first,
// then the active scene's, each in scene order.
std::vector<SceneObject*> shown_buttons_for(const Scene* active, const Scene& overlay,
                                            std::string_view handler);

// Calls the tap handler of a shown button on its target, through its scene (a failing handler
// is logged and play goes on). False if it is not shown or has no tap handler.
bool press_button(SceneObject& button);

// What covers `button` when `top` lies over it, named as a player would see it: the outermost
// widget of the group `top` belongs to that the button is not part of (a lock cover rather than
// its padlock, a full-screen ad rather than its backdrop).
SceneObject* cover_of(SceneObject* top, const SceneObject& button);

// A press of the button bound to a handler as a finger would make it (the QA console's `press`).
struct UiPress {
    bool pressed = false;
    SceneObject* button = nullptr;  ///< the shown button bound to the handler; null if none
    SceneObject* cover = nullptr;   ///< what lies on top of it at its centre when not pressed
    explicit operator bool() const { return pressed; }
};

// The keys that navigate the UI: arrows or a d-pad move the focus, Enter or A presses the
// focused button, Escape, a phone's back button or B press the screen's way back.
enum class UiKey { Left, Right, Up, Down, Confirm, Back };

// Keyboard and gamepad focus. The first move or confirm after the focus was hidden (or its
// button went away) only shows where the focus is, on the first focusable button; a finger or
// the mouse hides it again.
class UiFocus {
  public:
    // Whether navigation keys work the UI now rather than drive: the active scene shows no
    // camera (a menu), or the overlay has a button to press (a full-screen ad, the consent form).
    static bool navigates(const Scene* active, const Scene& overlay);

    // False, doing nothing, when the keys do not navigate now.
    bool key(UiKey key, const Scene* active, const Scene& overlay);
    // The focused button while the focus is shown and the button is still focusable.
    SceneObject* focused(const Scene* active, const Scene& overlay) const;
    void hide() { shown_ = false; }
    // A scene is about to go.
    void forget(const Scene& scene);

  private:
    SceneObject* focused_ = nullptr;
    bool shown_ = false;
};

// Which widgets are held down, by fingers and by the QA console: the one writer of
// Widget::held. A widget becoming held calls its down handler, one let go its up handler.
// - A finger that goes down on a button holds it while the finger is on it (sliding off lets go,
//   sliding back holds again). A finger on a pedal holds it, also one that slid onto it. A widget
//   is let go once no finger holds it any more. Fingers reach only what is on top where they are
//   (UiStack): a covered button or pedal is not held.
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
