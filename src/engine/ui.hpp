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
    std::string handler;            ///< buttons: the handler name the scene binds

    // Buttons: resolved at scene load.
    Component* target = nullptr;
    const MethodInfo* method = nullptr;

    // Press-and-hold buttons (a horn) read this; the input layer sets it.
    bool held = false;

    void set_text(std::string t) { text = std::move(t); }
};

}  // namespace hr
