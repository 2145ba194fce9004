#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

#include "render/imgui_gl.hpp"
#include "render/ui_layout.hpp"

struct ImGuiContext;
struct ImFont;
struct ImDrawList;

namespace hr {

class Scene;
class SceneObject;
class Renderer;
class Log;

// What the engine's UI rules tell the drawing about the buttons beyond Widget::held (held
// buttons sink): which one has the keyboard/gamepad focus, drawn with a ring once the player
// uses the keyboard or a gamepad where they work the UI (null otherwise).
struct UiInteraction {
    const SceneObject* focused = nullptr;
};

// Draws the widgets of a scene and of the overlay (above it) with ImGui, styled as a mobile game:
// rounded, raised buttons with large bold captions, panels with soft corners, labels with a drop
// shadow, images from texture recipes turned by Widget::rotation_deg. The layout is the scene's
// own, in 1920x1080 reference pixels, letterboxed into the window.
class UiDrawer {
  public:
    UiDrawer(Renderer& renderer, Log& log);
    ~UiDrawer();
    UiDrawer(const UiDrawer&) = delete;
    UiDrawer& operator=(const UiDrawer&) = delete;

    // Loads DejaVu Sans (bold for captions) and builds the GL side. False if GL fails.
    bool init();

    // Builds this frame's draw lists. Returns a fingerprint of what would be drawn, so a caller
    // can skip presenting a menu frame identical to the last one.
    std::uint64_t build(const Scene* active, const Scene& overlay, glm::ivec2 drawable,
                        const UiInteraction& interaction);
    // Draws what build() made onto the bound framebuffer.
    void render(glm::ivec2 drawable);
    // Where what build() made is opaque: triangles in window pixels (see
    // ImGuiGl::opaque_triangles), for the 3D scene to leave unshaded.
    std::vector<glm::vec2> opaque_area(glm::ivec2 drawable) const;

  private:
    void draw_scene(const Scene& scene, ImDrawList& list, const UiView& view,
                    const UiInteraction& interaction);
    void draw_widget(const SceneObject& obj, ImDrawList& list, const UiView& view,
                     const UiInteraction& interaction);

    Renderer* renderer_;
    Log* log_;
    ImGuiContext* context_ = nullptr;
    ImFont* bold_ = nullptr;
    ImFont* regular_ = nullptr;
    std::unique_ptr<ImGuiGl> gl_;
};

}  // namespace hr
