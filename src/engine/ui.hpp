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

// Which of the screen's edges an element keeps to when the window is wider or taller than the
// 16:9 layout (a 20:9 phone: 240 layout px of screen each side of it). Centre, the default,
// keeps it in the layout, centred on the screen with the rest; an edge moves it out with the
// screen's edge, so controls under the thumbs stay at the same distance from the screen's sides.
enum class ScreenEdge {
    Centre,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A UI element, laid out in reference pixels of a 1920x1080 screen and scaled by the renderer.
struct Widget {
    WidgetKind kind = WidgetKind::Panel;
    Anchor anchor = Anchor::Center;
    ScreenEdge edge = ScreenEdge::Centre;  ///< the screen edges it keeps to (children move with it)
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

// The whole layout box: the screen of a 16:9 window, and of headless runs.
inline constexpr UiRect kReferenceRect{glm::vec2(0.0f), kReferenceScreen};

// The window in reference pixels when the 1920x1080 layout is scaled uniformly to fit it and
// centred: the layout box, and the bars beside it (negative on the left or top).
UiRect screen_in_layout(glm::vec2 window_px);

// How far an element keeping to `edge` moves from its place in the layout on `screen`, reference
// px: a left edge by the bar on the left, and so on; nothing for Centre.
glm::vec2 edge_shift(ScreenEdge edge, const UiRect& screen);

// Where an object's widget sits: laid out inside the rectangle of the nearest ancestor that has a
// widget, or the reference layout, then moved out with the screen edges it keeps to (its own, or
// its ancestors'). `screen` is the window in reference pixels (screen_in_layout); the first form
// reads it from the scene's device, where the windowed frontend keeps it up to date. Drawing and
// touch hit-tests both use it, so what is seen is what is touched.
UiRect layout_rect(const SceneObject& object);
UiRect layout_rect(const SceneObject& object, const UiRect& screen);
// The same for a widget inside a given parent rectangle, before any edge moves it.
UiRect layout_rect(const Widget& widget, const UiRect& parent);
// Whether a widget is stretched over the whole screen: stretched, and inside nothing but
// stretched panels (a screen, a dimming curtain behind a dialog, the driving HUD's panels).
bool fills_screen(const SceneObject& object);
// Where an object's widget is drawn and takes touches: its layout rectangle, except that a
// panel that fills the screen covers the bars beside the layout too, so nothing beside it (the
// driving controls kept to the screen's edges) can be tapped through it.
UiRect drawn_rect(const SceneObject& object);

}  // namespace hr
