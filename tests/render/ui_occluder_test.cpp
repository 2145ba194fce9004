// The UI's opaque parts and the 3D scene under them: which triangles count as opaque, and that
// the scene is left unshaded exactly there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_context.hpp"
#include "render/imgui_gl.hpp"
#include "render/renderer.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

ImDrawVert corner(float x, float y, ImVec2 uv, ImU32 col) {
    ImDrawVert v;
    v.pos = ImVec2(x, y);
    v.uv = uv;
    v.col = col;
    return v;
}

TEST(UiOpaqueRuns, TrianglesOnTheSolidTexelAreSolidAndAtFullAlphaOpaqueInTheirOrder) {
    const ImVec2 white(0.5f, 0.5f);
    const ImVec2 glyph(0.1f, 0.2f);
    const ImU32 solid = IM_COL32(200, 40, 40, 255);
    const ImU32 faded = IM_COL32(200, 40, 40, 254);
    // Vertices 0-2 opaque on the solid texel; 3 has a glyph's texel; 4 is a fringe corner.
    const std::vector<ImDrawVert> v = {corner(0, 0, white, solid), corner(10, 0, white, solid),
                                       corner(0, 10, white, solid), corner(10, 10, glyph, solid),
                                       corner(10, 10, white, faded)};
    const struct {
        const char* what;
        std::vector<ImDrawIdx> indices;
        bool solid_texture;
        std::vector<std::array<unsigned, 4>> runs;  // first, count, opaque, solid
    } cases[] = {
        {"one opaque triangle", {0, 1, 2}, true, {{0, 3, 1, 1}}},
        {"a corner off the solid texel", {0, 1, 3}, true, {{0, 3, 0, 0}}},
        {"a corner not fully opaque: solid, blended", {0, 1, 4}, true, {{0, 3, 0, 1}}},
        {"another texture", {0, 1, 2}, false, {{0, 3, 0, 0}}},
        {"alike triangles join, order kept",
         {0, 1, 2, 2, 1, 0, 0, 1, 4, 0, 1, 3, 0, 1, 2},
         true,
         {{0, 6, 1, 1}, {6, 3, 0, 1}, {9, 3, 0, 0}, {12, 3, 1, 1}}},
        {"an index past the vertices is neither", {0, 1, 9}, true, {{0, 3, 0, 0}}},
        {"no triangles", {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<UiRun> runs =
            split_opaque_runs(v, c.indices, c.solid_texture ? &white : nullptr);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].first, c.runs[i][0]);
            EXPECT_EQ(runs[i].count, c.runs[i][1]);
            EXPECT_EQ(runs[i].opaque, c.runs[i][2] == 1);
            EXPECT_EQ(runs[i].solid, c.runs[i][3] == 1);
        }
    }
}

std::array<unsigned char, 4> pixel_at(int x, int y_down) {
    std::array<unsigned char, 4> p{};
    glReadPixels(x, 63 - y_down, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

TEST(UiOccluders, TheSceneIsLeftUnshadedUnderTheOpaqueUiOnly) {
    // A hidden 64x64 window with a GL 3.3 core context, as the game draws into.
    GlContext gl(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!gl.ok()) GTEST_SKIP() << gl.why();
    // A red wall filling the view of a camera at the origin looking down -z.
    TestWorld w{{{"S", R"({
        "materials": {"Red": {"color": [1, 0, 0, 1]}},
        "objects": [
          {"name": "Eye", "components": [{"type": "Camera", "fields": {"fov_deg": 60}}]},
          {"name": "Wall", "position": [0, 0, -10], "components": [{"type": "MeshRenderer",
           "fields": {"shape": "box", "size": [100, 100, 1], "material": "Red",
                      "casts_shadow": false}}]}]})"}}};
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    Log log{false};
    Renderer renderer(log);
    ASSERT_TRUE(renderer.init());
    const glm::ivec2 size(64, 64);
    const glm::vec3 backdrop(0.0f);

    renderer.draw(w.scene(), size, backdrop);
    const auto wall = pixel_at(48, 48);
    ASSERT_GT(wall[0], 100) << "the wall should show red";
    ASSERT_LT(wall[1], 60);
    EXPECT_EQ(pixel_at(8, 8), wall);

    // Two triangles over the top-left quarter, in window pixels with y down.
    const std::vector<glm::vec2> top_left = {{0, 0}, {32, 0}, {0, 32}, {32, 0}, {32, 32}, {0, 32}};
    renderer.draw(w.scene(), size, backdrop, top_left);
    EXPECT_EQ(renderer.stats().ui_occluded_triangles, 2);
    EXPECT_NE(pixel_at(8, 8), wall) << "under the UI the wall is not drawn";
    EXPECT_NE(pixel_at(30, 30), wall);
    for (const auto& [x, y] : {std::pair{48, 48}, {8, 48}, {48, 8}, {34, 34}}) {
        SCOPED_TRACE("at " + std::to_string(x) + ", " + std::to_string(y));
        EXPECT_EQ(pixel_at(x, y), wall) << "beside the UI the wall is drawn as before";
    }
}

}  // namespace
}  // namespace hr::test
