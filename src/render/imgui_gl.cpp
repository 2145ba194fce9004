/*
 * Draws ImGui's output with OpenGL and finds the parts of it that hide whatever lies behind them.
 * Both jobs rest on one splitting step, which cuts a draw command's triangles into runs by whether
 * they need the font texture and whether they need blending. Setup builds two programs and uploads
 * the font atlas, and must succeed before anything is drawn, because the atlas's texture name is
 * how later commands are recognised as splittable. Drawing then uploads each command list and
 * issues one GL call per run, in ImGui's order.
 */
#include "render/imgui_gl.hpp"

#include <cstddef>
#include <cstdint>

#include "render/gl_shader.hpp"

namespace hr {

// Walks the indices a triangle at a time and lengthens the last run while both flags stay the
// same. Two opaque solid triangles, a translucent solid one and a glyph's give {0, 6}, {6, 3} and
// {9, 3} as first and count. Triangles are never reordered, since later ones paint over earlier
// ones. One or two leftover indices are dropped. With a null `solid_uv` nothing is solid, so
// everything falls into one run.
std::vector<UiRun> split_opaque_runs(std::span<const ImDrawVert> vertices,
                                     std::span<const ImDrawIdx> indices, const ImVec2* solid_uv) {
    // Dereferences `solid_uv`, so the null test must come first. An index beyond the vertices
    // counts as not solid instead of being read. The comparison is exact on purpose: a nearby
    // coordinate may sample a glyph.
    const auto solid_corner = [&](ImDrawIdx i) {
        if (i >= vertices.size()) return false;
        const ImDrawVert& v = vertices[i];
        return v.uv.x == solid_uv->x && v.uv.y == solid_uv->y;
    };
    // Has no range check of its own: it is reached only after `solid_corner` has accepted the same
    // index.
    const auto opaque_corner = [&](ImDrawIdx i) {
        return (vertices[i].col & IM_COL32_A_MASK) == IM_COL32_A_MASK;
    };
    std::vector<UiRun> runs;
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
        const bool solid = solid_uv && solid_corner(indices[i]) && solid_corner(indices[i + 1]) &&
                           solid_corner(indices[i + 2]);
        // Opaque implies solid: a textured triangle's final alpha also depends on the atlas, which
        // vertex colours cannot tell.
        const bool opaque = solid && opaque_corner(indices[i]) && opaque_corner(indices[i + 1]) &&
                            opaque_corner(indices[i + 2]);
        if (!runs.empty() && runs.back().opaque == opaque && runs.back().solid == solid) {
            runs.back().count += 3;
        } else {
            runs.push_back({static_cast<unsigned>(i), 3, opaque, solid});
        }
    }
    return runs;
}

// Deleting GL objects needs their context still current, so this must be destroyed before the
// context is.
ImGuiGl::~ImGuiGl() {
    if (program_) glDeleteProgram(program_);
    if (solid_program_) glDeleteProgram(solid_program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (font_texture_) glDeleteTextures(1, &font_texture_);
}

// Needs a current GL context and an ImGui context with its fonts already added. The second program
// is built only if the first succeeded, so `error` keeps the message of the one that failed. On
// failure, a program already built is left to the destructor.
bool ImGuiGl::init(std::string& error) {
    program_ = build_program(game_shader("ui"), current_glsl_target(), error);
    if (program_)
        solid_program_ = build_program(game_shader("ui_solid"), current_glsl_target(), error);
    if (!program_ || !solid_program_) return false;
    projection_ = glGetUniformLocation(program_, "u_projection");
    texture_ = glGetUniformLocation(program_, "u_texture");
    solid_projection_ = glGetUniformLocation(solid_program_, "u_projection");

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    // The vertex array records the index buffer binding, and each attribute pointer records the
    // vertex buffer bound at that moment, so both buffers are bound before the pointers are set.
    // draw() refills the same buffers, which keeps this layout valid.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // Normalised: a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);

    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    // The atlas is coverage only: one byte a texel, read as white with that alpha (a quarter
    // of the memory of RGBA, in the driver and here).
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    glGenTextures(1, &font_texture_);
    glBindTexture(GL_TEXTURE_2D, font_texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // One channel at a time: GL ES has no GL_TEXTURE_SWIZZLE_RGBA.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    // Rows are packed at one byte a texel. With the default alignment of 4, a width of 510 would
    // be read as rows of 512 bytes and the glyphs would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_)));
    // The glyphs are laid out and on the GPU: ImGui's copies of the pixels and of the font
    // files are no longer needed.
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();
    return true;
}

// Returns three corners per triangle, in pixels of a `width` by `height` target with y down. A
// display 800 wide drawn at 1600 puts x = 100 at 200. The result may miss opaque triangles but
// must not include a translucent one, or what shows through it would be lost.
std::vector<glm::vec2> ImGuiGl::opaque_triangles(const ImDrawData& data, int width,
                                                 int height) const {
    std::vector<glm::vec2> out;
    if (width <= 0 || height <= 0 || data.DisplaySize.x <= 0 || data.DisplaySize.y <= 0) return out;
    const ImVec2 white_uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const glm::vec2 origin(data.DisplayPos.x, data.DisplayPos.y);
    const glm::vec2 scale(static_cast<float>(width) / data.DisplaySize.x,
                          static_cast<float>(height) / data.DisplaySize.y);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        const std::span<const ImDrawVert> vertices(list->VtxBuffer.Data,
                                                   static_cast<std::size_t>(list->VtxBuffer.Size));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            const auto tex = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
            // The white pixel's coordinate means something only in the font atlas.
            if (tex != font_texture_) continue;
            const std::span<const ImDrawIdx> indices(list->IdxBuffer.Data + cmd.IdxOffset,
                                                     cmd.ElemCount);
            for (const UiRun& run : split_opaque_runs(vertices, indices, &white_uv)) {
                if (!run.opaque) continue;
                for (unsigned i = run.first; i + 3 <= run.first + run.count; i += 3) {
                    // A triangle partly outside its clip rectangle is drawn cut; it is left out
                    // rather than cut here.
                    bool inside = true;
                    for (unsigned k = 0; k < 3; ++k) {
                        const ImVec2 p = vertices[indices[i + k]].pos;
                        // Tested in ImGui's own coordinates, before scaling, with the edges
                        // counted as inside. A rectangle is convex, so three corners inside put
                        // the whole triangle inside.
                        inside = inside && p.x >= cmd.ClipRect.x && p.x <= cmd.ClipRect.z &&
                                 p.y >= cmd.ClipRect.y && p.y <= cmd.ClipRect.w;
                    }
                    if (!inside) continue;
                    for (unsigned k = 0; k < 3; ++k) {
                        const ImVec2 p = vertices[indices[i + k]].pos;
                        out.push_back((glm::vec2(p.x, p.y) - origin) * scale);
                    }
                }
            }
        }
    }
    return out;
}

// Leaves blending enabled, and culling and the depth test disabled: code drawing afterwards has to
// set those itself.
void ImGuiGl::draw(const ImDrawData& data, int width, int height) {
    if (width <= 0 || height <= 0 || data.CmdListsCount == 0) return;
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);

    // Window pixels (origin top-left) to clip space.
    const float l = data.DisplayPos.x;
    const float r = data.DisplayPos.x + data.DisplaySize.x;
    const float t = data.DisplayPos.y;
    const float b = data.DisplayPos.y + data.DisplaySize.y;
    // Column by column, as GL expects. For an 800 by 600 display at the origin, x = 0 and 800 map
    // to -1 and 1, y = 0 and 600 to 1 and -1.
    const float projection[16] = {
        2.0f / (r - l),    0, 0,    0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1.0f, 0, (r + l) / (l - r),
        (t + b) / (b - t), 0, 1.0f,
    };
    const float sx = static_cast<float>(width) / data.DisplaySize.x;
    const float sy = static_cast<float>(height) / data.DisplaySize.y;
    // Uniforms belong to a program, so both need the projection. `program_` is bound last, to
    // match the starting value of `in_use`.
    glUseProgram(solid_program_);
    glUniformMatrix4fv(solid_projection_, 1, GL_FALSE, projection);
    glUseProgram(program_);
    glUniformMatrix4fv(projection_, 1, GL_FALSE, projection);
    glUniform1i(texture_, 0);
    GLuint in_use = program_;
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    const ImVec2 white_uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        // The buffers hold one list at a time, so its commands are drawn before the next upload
        // replaces it.
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->VtxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            const float x0 = (cmd.ClipRect.x - l) * sx;
            const float y0 = (cmd.ClipRect.y - t) * sy;
            const float x1 = (cmd.ClipRect.z - l) * sx;
            const float y1 = (cmd.ClipRect.w - t) * sy;
            // An empty rectangle shows nothing, and a negative size would be a GL error.
            if (x1 <= x0 || y1 <= y0) continue;
            // GL counts scissor rows from the bottom: at a height of 600, a clip from y = 10 to 50
            // starts at 550 and is 40 high.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(height) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            const auto tex = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
            glBindTexture(GL_TEXTURE_2D, tex);
            // Filled shapes read only the atlas's white pixel: they are drawn without the
            // texture, and inside their anti-aliased edges, where they are opaque, without
            // blending, which on a software rasterizer costs a fraction (the HUD's panels and
            // buttons cover about a third of the screen).
            const std::span<const ImDrawVert> vertices(
                list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size));
            const std::span<const ImDrawIdx> indices(list->IdxBuffer.Data + cmd.IdxOffset,
                                                     cmd.ElemCount);
            for (const UiRun& run :
                 split_opaque_runs(vertices, indices, tex == font_texture_ ? &white_uv : nullptr)) {
                const GLuint program = run.solid ? solid_program_ : program_;
                if (program != in_use) glUseProgram(in_use = program);
                if (run.opaque) glDisable(GL_BLEND);
                // Vertex offsets stay 0: the backend does not announce RendererHasVtxOffset, so
                // GL ES 3.0 without base-vertex draws works too.
                glDrawElements(
                    GL_TRIANGLES, static_cast<GLsizei>(run.count),
                    sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(cmd.IdxOffset + run.first) *
                                            sizeof(ImDrawIdx)));
                // Restored at once, so that each run starts with blending on.
                if (run.opaque) glEnable(GL_BLEND);
            }
        }
    }
    // Left on, the last clip rectangle would also cut later draws and clears.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace hr
