#pragma once

#include <epoxy/gl.h>

#include <span>
#include <string>
#include <vector>

#include <imgui.h>
#include <glm/vec2.hpp>

namespace hr {

// A run of a draw command's triangles that is drawn alike: `solid` ones without the texture,
// `opaque` ones (solid too) without blending either.
struct UiRun {
    unsigned first = 0;  ///< the run's first index, from the command's first
    unsigned count = 0;  ///< indices in the run (three a triangle)
    bool opaque = false;
    bool solid = false;
};
// Splits a command's triangles, in their order, into runs drawn alike. A triangle is solid when
// all three of its corners read the texture where it is known to be plain white (`solid_uv`: the
// font atlas's white pixel; nullptr for other textures): its colour is its corners', and a
// software rasterizer need not sample the texture for it. A solid triangle whose corners all
// have full alpha is opaque too: its pixels are written without reading those under them. The
// picture is the same as drawing every triangle textured and blended.
std::vector<UiRun> split_opaque_runs(std::span<const ImDrawVert> vertices,
                                     std::span<const ImDrawIdx> indices, const ImVec2* solid_uv);

// Draws ImGui's draw lists with our own shader, written for both desktop GL and GL ES (ImGui's
// stock OpenGL backend is built for one or the other, and its ES variant cannot go through
// epoxy). Uploads the font atlas of the current ImGui context.
class ImGuiGl {
  public:
    ImGuiGl() = default;
    ImGuiGl(const ImGuiGl&) = delete;
    ImGuiGl& operator=(const ImGuiGl&) = delete;
    ~ImGuiGl();

    // False with `error` set if the shader does not build.
    bool init(std::string& error);
    // Draws onto the bound framebuffer of `width` x `height` pixels.
    void draw(const ImDrawData& data, int width, int height);
    // The triangles that draw() will draw opaque (see split_opaque_runs) and that lie wholly
    // inside their clip rectangle, in window pixels of `width` x `height`, three corners each:
    // what the 3D scene under the UI need not shade.
    std::vector<glm::vec2> opaque_triangles(const ImDrawData& data, int width, int height) const;

  private:
    GLuint program_ = 0;
    GLint projection_ = -1;
    GLint texture_ = -1;
    GLuint solid_program_ = 0;  // the solid runs': the corners' colour, no texture
    GLint solid_projection_ = -1;
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    GLuint ibo_ = 0;
    GLuint font_texture_ = 0;
};

}  // namespace hr
