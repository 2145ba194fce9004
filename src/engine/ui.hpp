#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>

namespace hr {

class Component;
struct MethodInfo;

// What a UI element of a scene object is. Panels group other elements (showing and hiding a
// panel object shows and hides everything under it); buttons call a handler when pressed.
enum class WidgetKind { Panel, Button, Label, Image };

// Where an element is pinned inside its parent's rectangle (the screen for top-level elements).
enum class Anchor {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
    Stretch,  // fills the parent, `size` is ignored
};

// A UI element, laid out in reference pixels of a 1920x1080 screen and scaled by the renderer.
struct Widget {
    WidgetKind kind = WidgetKind::Panel;
    Anchor anchor = Anchor::Center;
    glm::vec2 offset{0.0f};         ///< reference px from the anchor point, +x right, +y down
    glm::vec2 size{200.0f, 80.0f};  ///< reference px
    glm::vec4 color{1.0f};          ///< fill colour (panels, buttons) or text colour (labels)
    float font_size = 48.0f;        ///< reference px
    std::string text;               ///< label text or button caption
    std::string image;              ///< texture or icon name, empty for none
    std::string style;              ///< a named look the renderer knows ("primary", "back", ...)
    std::string handler;            ///< buttons: called by a tap (pressed and let go on it)
    std::string down_handler;       ///< buttons: called when it becomes held (the horn)
    std::string up_handler;         ///< buttons: called when it is let go
    /// Held by any finger on it, also one that slid onto it (the pedals); a button is held only
    /// by the finger that went down on it, while that finger stays on it.
    bool pedal = false;
    /// Buttons: the screen's way back, pressed by Escape, a phone's back button and a gamepad's B
    /// as well as by a tap (the back button of a panel, the main menu's exit).
    bool back = false;

    // Buttons: resolved at scene load. All handlers of a button are on one component.
    Component* target = nullptr;
    const MethodInfo* method = nullptr;
    const MethodInfo* down_method = nullptr;
    const MethodInfo* up_method = nullptr;

    // Held down by a finger or the QA console. Written only by the engine's widget holds
    // (WidgetHolds), which also call the down and up handlers; pedals and the drawing read it.
    bool held = false;
    // Drawn pressed though no finger holds it: a pedal or steering button that the keyboard,
    // a gamepad or the autopilot is pressing. Set at run time by the controls, for the look only.
    bool looks_pressed = false;
    // Turned about its centre, clockwise, degrees; set at run time (the steering wheel).
    float rotation_deg = 0.0f;

    void set_text(std::string t) { text = std::move(t); }
};

class SceneObject;

// A rectangle in reference pixels of the 1920x1080 layout, origin top-left.
struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y;
    }
    glm::vec2 center() const { return min + size * 0.5f; }
};

inline constexpr glm::vec2 kReferenceScreen{1920.0f, 1080.0f};

// Where an object's widget sits: laid out inside the rectangle of the nearest ancestor that has a
// widget, or the reference screen. Drawing and touch hit-tests both use it, so what is seen is
// what is touched.
UiRect layout_rect(const SceneObject& object);
// The same for a widget inside a given parent rectangle.
UiRect layout_rect(const Widget& widget, const UiRect& parent);

}  // namespace hr
