#pragma once

#include <epoxy/gl.h>

#include <string>

struct ImDrawData;

namespace hr {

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

  private:
    GLuint program_ = 0;
    GLint projection_ = -1;
    GLint texture_ = -1;
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    GLuint ibo_ = 0;
    GLuint font_texture_ = 0;
};

}  // namespace hr
