#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "gl_context.hpp"
#include "render/gl_shader.hpp"
#include "render/renderer.hpp"

namespace hr {
namespace {

TEST(GlShaders, EveryProgramBuildsForDesktopGlAndGlEsAlsoAfterTheCompilerIsReleased) {
    const struct {
        const char* name;
        int profile, major, minor;
        GlslTarget target;
    } targets[] = {
        {"OpenGL 3.3 core", SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, GlslTarget::Desktop330},
        {"OpenGL ES 3.0", SDL_GL_CONTEXT_PROFILE_ES, 3, 0, GlslTarget::Es300},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        GlContext gl(t.profile, t.major, t.minor);
        if (!gl.ok()) GTEST_SKIP() << "cannot test shaders without a display: " << gl.why();
        EXPECT_EQ(current_glsl_target(), t.target);
        for (const ShaderSource& s : game_shaders()) {
            std::string error;
            const GLuint program = build_program(s, t.target, error);
            EXPECT_NE(program, 0u) << s.name << ": " << error;
            if (program) glDeleteProgram(program);
        }
        // With the compiler's tables let go, the next program still builds (it makes them
        // again), and telling the driver raises no error on either kind of context.
        while (glGetError() != GL_NO_ERROR) {
        }
        release_shader_compiler();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::string error;
        const GLuint again = build_program(game_shaders().front(), t.target, error);
        EXPECT_NE(again, 0u) << error;
        if (again) glDeleteProgram(again);
    }
}

TEST(GlShaders, ABrokenShaderIsReportedByName) {
    GlContext gl(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!gl.ok()) GTEST_SKIP() << "cannot test shaders without a display: " << gl.why();
    const ShaderSource broken{"broken", "void main() { gl_Position = vec4(0.0); }",
                              "void main() { undeclared = 1.0; }"};
    std::string error;
    EXPECT_EQ(build_program(broken, GlslTarget::Desktop330, error), 0u);
    EXPECT_NE(error.find("broken"), std::string::npos) << error;
    EXPECT_NE(error.find("fragment"), std::string::npos) << error;
}

TEST(RenderChoices, AnisotropyIsCappedAndOffOnSoftwareRenderers) {
    const struct {
        bool allows, asks, software;
        float driver_max, level;
    } cases[] = {
        {true, true, false, 16.0f, kAnisotropyCap},  // top band, hardware: capped
        {true, true, false, 2.0f, 2.0f},             // the driver's own limit is lower
        {true, true, true, 16.0f, 1.0f},             // llvmpipe stalls with it: off
        {false, true, false, 16.0f, 1.0f},           // the quality band says off
        {true, false, false, 16.0f, 1.0f},           // the texture does not ask
        {true, true, false, 1.0f, 1.0f},             // no extension
    };
    for (const auto& c : cases) {
        EXPECT_EQ(anisotropy_level(c.allows, c.asks, c.software, c.driver_max), c.level)
            << c.allows << c.asks << c.software << c.driver_max;
    }
}

TEST(RenderChoices, ResolutionFactorScalesTheSceneTarget) {
    EXPECT_EQ(scene_target_size({1280, 720}, 1.0f), glm::ivec2(1280, 720));
    EXPECT_EQ(scene_target_size({1280, 720}, 0.5f), glm::ivec2(640, 360));
    EXPECT_EQ(scene_target_size({1280, 720}, 0.4f), glm::ivec2(512, 288));
    EXPECT_EQ(scene_target_size({1280, 720}, 3.0f), glm::ivec2(1280, 720));
    EXPECT_EQ(scene_target_size({1280, 720}, 0.0f), glm::ivec2(320, 180));
    EXPECT_EQ(scene_target_size({1, 1}, 0.4f), glm::ivec2(1, 1));
}

TEST(RenderChoices, TerrainChunksAsCoarseAsTheirDistanceAllows) {
    // A chunk's levels: the full chunk, then each coarser one further from the ground; level 2
    // would come up through a road.
    const std::vector<LevelError> levels{{0.0f, 0.0f}, {0.03f, 0.0f}, {0.2f, 0.5f}, {0.9f, 0.0f}};
    const struct Case {
        float allowed_m;
        float max_rise_m;
        int level;
    } cases[] = {
        {0.0f, 0.08f, 0},                      // right at the eye
        {0.029f, 0.08f, 0},                    // just short of level 1
        {0.03f, 0.08f, 1},  {0.5f, 0.08f, 1},  // level 2 is close enough, but rises under the road
        {0.5f, 1.0f, 2},    {1.0f, 0.08f, 3},  // level 3 keeps clear of the road again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terrain_level(levels, c.allowed_m, c.max_rise_m), c.level)
            << c.allowed_m << " allowed, " << c.max_rise_m << " rise";
    }
    EXPECT_EQ(terrain_level({{0.0f, 0.0f}}, 10.0f, 1.0f), 0);  // a chunk with no coarser level
    // Flat ground is drawn coarsest even under the eye.
    EXPECT_EQ(terrain_level({{}, {}, {}}, 0.0f, 0.08f), 2);

    // 1.5 pixels at 100 m, 60 degrees over 720 pixels: 2 tan 30 * 100 / 720 m a pixel.
    EXPECT_NEAR(terrain_allowed_error(100.0f, 60.0f, 720), 1.5f * 0.16038f, 1e-4f);
    EXPECT_NEAR(terrain_allowed_error(100.0f, 60.0f, 1440), 0.5f * 1.5f * 0.16038f, 1e-4f);
    EXPECT_EQ(terrain_allowed_error(0.0f, 60.0f, 720), 0.0f);

    // Each side names the step of a finer neighbour, none for coarser or missing ones.
    const std::vector<int> grid{2, 0, 3,  //
                                1, 2, 2,  //
                                2, 3, 2};
    const struct Sides {
        glm::ivec2 at;
        ChunkSides expected;
    } sides[] = {{{1, 1}, {1, 0, 2, 0}},  // level 0 below, level 1 left, coarser beyond
                 {{0, 0}, {0, 2, 0, 1}},
                 {{1, 2}, {4, 0, 4, 4}},
                 {{1, 0}, {0, 0, 0, 0}}};  // the finest has no finer neighbour
    for (const Sides& c : sides) {
        const ChunkSides got = finer_sides(grid, {3, 3}, c.at);
        EXPECT_EQ(got.z_low, c.expected.z_low) << c.at.x << "," << c.at.y;
        EXPECT_EQ(got.z_high, c.expected.z_high) << c.at.x << "," << c.at.y;
        EXPECT_EQ(got.x_low, c.expected.x_low) << c.at.x << "," << c.at.y;
        EXPECT_EQ(got.x_high, c.expected.x_high) << c.at.x << "," << c.at.y;
    }
}

TEST(RenderChoices, FrustumKeepsWhatIsInViewOnly) {
    const glm::mat4 view_proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.5f, 500.0f);
    const Frustum f = Frustum::from(view_proj);  // camera at the origin looking down -Z
    EXPECT_TRUE(f.intersects({-1, -1, -11}, {1, 1, -9}));
    EXPECT_FALSE(f.intersects({-1, -1, 9}, {1, 1, 11})) << "behind";
    EXPECT_FALSE(f.intersects({200, -1, -11}, {210, 1, -9})) << "far to the side";
    EXPECT_FALSE(f.intersects({-1, -1, -700}, {1, 1, -600})) << "beyond the far plane";
    EXPECT_TRUE(f.intersects({-100, -1, -300}, {100, 1, 300})) << "a box around the camera";
}

// Where a world point lands in the shadow map, in texels.
glm::vec3 shadow_texel(const ShadowView& v, const glm::vec3& p, int map_size) {
    const glm::vec4 c = v.view_proj * glm::vec4(p, 1.0f);
    return {(c.x * 0.5f + 0.5f) * static_cast<float>(map_size),
            (c.y * 0.5f + 0.5f) * static_cast<float>(map_size), c.z};
}

TEST(ShadowView, HoldsTheCastersAndTheGroundTheirShadowFallsOn) {
    // A truck-sized box standing on the ground at y = 0.
    const Bounds truck{{-1.3f, 0.0f, -4.0f}, {1.3f, 3.8f, 4.0f}};
    const float radius = glm::length(truck.max - truck.min) * 0.5f;
    const glm::vec3 suns[] = {
        glm::normalize(glm::vec3(-0.4f, -0.8f, -0.45f)),  // high
        glm::normalize(glm::vec3(0.8f, -0.5f, 0.2f)),     // afternoon, 30 degrees up
        glm::vec3(0.0f, -1.0f, 0.0f),                     // straight down
        glm::normalize(glm::vec3(1.0f, -0.05f, 0.0f)),    // nearly level: held higher
        glm::normalize(glm::vec3(1.0f, 0.3f, 0.0f)),      // below the horizon: held higher
    };
    for (const glm::vec3& sun : suns) {
        const ShadowView v = fit_shadow_view(truck, radius, sun, 512, 3.0f);
        glm::vec3 s = sun;
        if (s.y > -kLowestSunY) {
            s.y = -kLowestSunY;
            s = glm::normalize(glm::vec3(sun.x, 0, sun.z)) * std::sqrt(1 - s.y * s.y) +
                glm::vec3(0, s.y, 0);
        }
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner{i & 1 ? truck.max.x : truck.min.x,
                                   i & 2 ? truck.max.y : truck.min.y,
                                   i & 4 ? truck.max.z : truck.min.z};
            // Each corner of the truck and the ground its shadow reaches (at y = 0, and 3 m
            // lower for a slope) are inside the map, clear of its border texels.
            const float to_ground = corner.y / -s.y;
            const float to_dip = (corner.y + 3.0f) / -s.y;
            for (const glm::vec3& p : {corner, corner + s * to_ground, corner + s * to_dip}) {
                const glm::vec3 t = shadow_texel(v, p, 512);
                EXPECT_GT(t.x, 1.0f) << sun.x << "," << sun.y;
                EXPECT_LT(t.x, 511.0f) << sun.x << "," << sun.y;
                EXPECT_GT(t.y, 1.0f) << sun.x << "," << sun.y;
                EXPECT_LT(t.y, 511.0f) << sun.x << "," << sun.y;
                EXPECT_GT(t.z, -1.0f) << sun.x << "," << sun.y;
                EXPECT_LT(t.z, 1.0001f) << sun.x << "," << sun.y;
                const glm::vec3 q = glm::clamp(p, v.reach_box.min, v.reach_box.max);
                EXPECT_LT(glm::distance(p, q), 1e-3f) << "the reach box holds it";
            }
        }
        // The truck is nearer the sun than the ground its shadow falls on.
        const glm::vec3 top = shadow_texel(v, {0, 3.8f, 0}, 512);
        const glm::vec3 ground = shadow_texel(v, glm::vec3(0, 3.8f, 0) + s * (3.8f / -s.y), 512);
        EXPECT_LT(top.z, ground.z);
    }
}

TEST(ShadowView, KeepsItsSizeAsTheCasterTurnsAndMovesInWholeTexels) {
    const glm::vec3 sun = glm::normalize(glm::vec3(0.5f, -0.6f, 0.3f));
    const float radius = 5.0f;
    // The box around a turning truck changes; the sphere around it does not.
    const ShadowView straight =
        fit_shadow_view({{-1.3f, 0, -4}, {1.3f, 3.8f, 4}}, radius, sun, 512, 3.0f);
    const ShadowView turned =
        fit_shadow_view({{-3.5f, 0, -3.5f}, {3.5f, 3.8f, 3.5f}}, radius, sun, 512, 3.0f);
    const float scale = glm::length(glm::vec3(straight.view_proj[0]));
    EXPECT_FLOAT_EQ(glm::length(glm::vec3(turned.view_proj[0])), scale);
    // Driving on by less than a texel at a time, a point of the ground stays on the texel grid:
    // it moves by whole texels or not at all.
    const glm::vec3 ground{2.0f, 0.0f, -1.0f};
    const glm::vec3 first = shadow_texel(straight, ground, 512);
    for (float dx = 0.013f; dx < 0.6f; dx += 0.071f) {
        const ShadowView moved =
            fit_shadow_view({{-1.3f + dx, 0, -4}, {1.3f + dx, 3.8f, 4}}, radius, sun, 512, 3.0f);
        const glm::vec3 t = shadow_texel(moved, ground, 512);
        EXPECT_NEAR(t.x - first.x, std::round(t.x - first.x), 2e-3f) << dx;
        EXPECT_NEAR(t.y - first.y, std::round(t.y - first.y), 2e-3f) << dx;
    }
}

TEST(ShadowView, TurnedAlongTheCastersLengthTheirLongEdgesFallAlongTexelRows) {
    const glm::vec3 suns[] = {glm::normalize(glm::vec3(-0.4f, -0.8f, -0.45f)),
                              glm::normalize(glm::vec3(0.8f, -0.5f, 0.2f)),
                              glm::normalize(glm::vec3(0.1f, -0.3f, 0.9f))};
    for (const glm::vec3& sun : suns) {
        for (const float heading_deg : {0.0f, 27.0f, 90.0f, 143.0f}) {
            SCOPED_TRACE(testing::Message() << "sun " << sun.x << "," << sun.y << "," << sun.z
                                            << ", heading " << heading_deg);
            const float a = glm::radians(heading_deg);
            const glm::vec3 along{std::cos(a), 0.0f, std::sin(a)};
            const Bounds rig{{-16, 0, -16}, {16, 4, 16}};
            const ShadowView v = fit_shadow_view(rig, 17.0f, sun, 512, 3.0f, along);
            // A trailer's top edge, 14 m of it: every point of it in the same texel column.
            const glm::vec3 first = shadow_texel(v, -7.0f * along + glm::vec3(0, 4, 0), 512);
            for (float t = -7.0f; t <= 7.0f; t += 1.75f) {
                const glm::vec3 p = shadow_texel(v, t * along + glm::vec3(0, 4, 0), 512);
                EXPECT_NEAR(p.x, first.x, 1e-2f) << t;
            }
            const glm::vec3 last = shadow_texel(v, 7.0f * along + glm::vec3(0, 4, 0), 512);
            EXPECT_GT(std::abs(last.y - first.y), 50.0f) << "and running down the map";
        }
    }
    // Without a direction the map keeps the world's up as its vertical.
    const glm::vec3 sun = suns[0];
    const ShadowView plain = fit_shadow_view({{-2, 0, -2}, {2, 4, 2}}, 3.0f, sun, 512, 3.0f);
    const ShadowView zero =
        fit_shadow_view({{-2, 0, -2}, {2, 4, 2}}, 3.0f, sun, 512, 3.0f, glm::vec3(0.0f));
    EXPECT_EQ(plain.view_proj, zero.view_proj);
}

TEST(ShadowView, TheCastersLongAxisIsTheirLengthToHalfADegreeAndNoneForARoundSpread) {
    // A 2.5 x 13 m trailer's box turned `deg` about the vertical, its eight corners.
    const auto trailer = [](float deg, glm::vec3 at) {
        const glm::mat4 m =
            glm::rotate(glm::translate(glm::mat4(1.0f), at), glm::radians(deg), glm::vec3(0, 1, 0));
        std::vector<glm::vec3> corners;
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c{i & 1 ? 1.25f : -1.25f, i & 2 ? 4.0f : 0.0f, i & 4 ? 6.5f : -6.5f};
            corners.push_back(glm::vec3(m * glm::vec4(c, 1.0f)));
        }
        return corners;
    };
    const struct {
        float deg;
        float want_deg;  // the axis's heading, as a line (either way along it)
    } cases[] = {{0.0f, 0.0f}, {30.1f, 30.0f}, {90.0f, 90.0f}, {-44.0f, -44.0f}, {135.2f, 135.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deg);
        const glm::vec3 axis = casters_long_axis(trailer(c.deg, {5, 0, -3}));
        // The box's length runs along its local z: turned by `deg`, (sin, 0, cos).
        const float w = glm::radians(c.want_deg);
        const glm::vec3 want{std::sin(w), 0.0f, std::cos(w)};
        EXPECT_NEAR(std::abs(glm::dot(axis, want)), 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(axis.y, 0.0f);
    }
    // A tractor and two trailers in a row: the row's length.
    std::vector<glm::vec3> rig = trailer(0.0f, {0, 0, 0});
    for (const glm::vec3& c : trailer(90.0f, {0, 0, 10}))  // a short box across, further on
        rig.push_back(c);
    for (const glm::vec3& c : trailer(0.0f, {0, 0, 24}))
        rig.push_back(c);
    EXPECT_NEAR(std::abs(casters_long_axis(rig).z), 1.0f, 1e-4f);
    // A square crate, or nothing: no direction.
    std::vector<glm::vec3> crate;
    for (int i = 0; i < 8; ++i)
        crate.push_back({i & 1 ? 1.5f : -1.5f, i & 2 ? 3.0f : 0.0f, i & 4 ? 1.5f : -1.5f});
    EXPECT_EQ(casters_long_axis(crate), glm::vec3(0.0f));
    EXPECT_EQ(casters_long_axis({}), glm::vec3(0.0f));
}

TEST(ShadowView, ScreenRectangleOfWhereShadowsFall) {
    // Camera at the origin looking down -Z at 1280 x 720.
    const glm::mat4 view_proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.5f, 500.0f);
    const auto box = [](glm::vec3 lo, glm::vec3 hi) {
        std::array<glm::vec3, 16> c{};
        for (int i = 0; i < 16; ++i) {
            c[static_cast<std::size_t>(i)] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y,
                                              i & 4 ? hi.z : lo.z};
        }
        return c;
    };
    const glm::ivec2 size{1280, 720};
    // Ahead: a rectangle around the centre of the screen, inside it.
    const glm::ivec4 ahead = screen_rect(box({-1, -1, -11}, {1, 1, -9}), view_proj, size);
    EXPECT_GT(ahead.z, 0);
    EXPECT_GT(ahead.w, 0);
    EXPECT_LE(ahead.x, 640);
    EXPECT_GE(ahead.x + ahead.z, 640);
    EXPECT_LE(ahead.y, 360);
    EXPECT_GE(ahead.y + ahead.w, 360);
    EXPECT_LT(ahead.z, 400) << "a 2 m box 10 m away is not the whole screen";
    // Behind the camera: nothing; around it: everything; off to the side: nothing.
    EXPECT_EQ(screen_rect(box({-1, -1, 9}, {1, 1, 11}), view_proj, size), glm::ivec4(0));
    EXPECT_EQ(screen_rect(box({-1, -1, -1}, {1, 1, 1}), view_proj, size),
              glm::ivec4(0, 0, 1280, 720));
    const glm::ivec4 aside = screen_rect(box({200, -1, -11}, {210, 1, -9}), view_proj, size);
    EXPECT_TRUE(aside.z == 0 || aside.w == 0) << aside.x << " " << aside.z;
    // Partly behind the eye, below and to the right (a trailer beside a chase camera): only the
    // lower right of the screen, cut where the box passes the near plane, not all of it.
    const glm::ivec4 beside = screen_rect(box({3, -3, -10}, {5, -2, 5}), view_proj, size);
    EXPECT_GT(beside.z, 0);
    EXPECT_GE(beside.x, 640) << "all of it right of the centre";
    EXPECT_EQ(beside.x + beside.z, 1280) << "out to the edge: it passes beside the eye";
    EXPECT_EQ(beside.y, 0);
    EXPECT_LE(beside.y + beside.w, 360) << "all of it below the centre";
}

TEST(ShadowView, EachCastersReachAndRegionsJoinedWhereTheyOverlap) {
    // A 2 m cube on the ground under a sun 45 degrees high: its shadow reaches along the sun
    // until the top is 3 m below the bottom, (2 + 3) / sin 45 metres.
    const glm::vec3 sun = glm::normalize(glm::vec3(1, -1, 0));
    const auto reach = shadow_reach({{0, 0, 0}, {2, 2, 2}}, sun, 3.0f);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 moved = reach[static_cast<std::size_t>(i + 8)];
        const glm::vec3 from = reach[static_cast<std::size_t>(i)];
        EXPECT_NEAR(glm::distance(moved, from), 5.0f * std::sqrt(2.0f), 1e-4f);
        EXPECT_NEAR(glm::dot(glm::normalize(moved - from), sun), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(reach[8 + 2].y, -3.0f, 1e-4f) << "a top corner ends 3 m below the bottom";

    const auto region = [](int x, int y, int w, int h, float at) {
        return ShadowRegion{{x, y, w, h}, {glm::vec3(at), glm::vec3(at + 1.0f)}};
    };
    const struct Case {
        const char* name;
        std::vector<ShadowRegion> in;
        std::vector<glm::ivec4> rects;  // in any order
    } cases[] = {
        {"apart",
         {region(0, 0, 10, 10, 0), region(20, 0, 10, 10, 5)},
         {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {"touching is not overlapping",
         {region(0, 0, 10, 10, 0), region(10, 0, 10, 10, 5)},
         {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"overlapping", {region(0, 0, 10, 10, 0), region(5, 5, 10, 10, 5)}, {{0, 0, 15, 15}}},
        // The join of the first two reaches the third, which overlapped neither.
        {"a chain",
         {region(0, 0, 10, 10, 0), region(30, 0, 10, 30, 1), region(8, 8, 4, 4, 2),
          region(11, 11, 20, 2, 3)},
         {{0, 0, 40, 30}}},
        {"empty ones dropped", {region(0, 0, 0, 10, 0), region(3, 3, 5, 0, 1)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ShadowRegion> out = merge_shadow_regions(c.in);
        ASSERT_EQ(out.size(), c.rects.size());
        for (const glm::ivec4& want : c.rects) {
            const auto found = std::find_if(out.begin(), out.end(),
                                            [&](const ShadowRegion& r) { return r.rect == want; });
            ASSERT_NE(found, out.end()) << want.x << " " << want.y << " " << want.z;
            // A joined region's box holds the boxes of the regions inside its rectangle.
            for (const ShadowRegion& r : c.in) {
                const bool inside = r.rect.z > 0 && r.rect.w > 0 && r.rect.x >= want.x &&
                                    r.rect.y >= want.y && r.rect.x + r.rect.z <= want.x + want.z &&
                                    r.rect.y + r.rect.w <= want.y + want.w;
                if (!inside) continue;
                EXPECT_LE(found->reach.min.x, r.reach.min.x);
                EXPECT_GE(found->reach.max.x, r.reach.max.x);
            }
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                const glm::ivec4 a = out[i].rect, b = out[j].rect;
                EXPECT_FALSE(a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w &&
                             b.y < a.y + a.w);
            }
        }
    }
}

TEST(ShadowView, TerrainCellsUnderABox) {
    // A chunk of 32 x 32 cells of 2 m, its corner at (-10, -20), on a terrain moved by (100, 0, 0).
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(100, 0, 0));
    const struct {
        Bounds box;
        glm::ivec4 cells;
    } cases[] = {
        {{{91, -5, -19}, {93, 5, -15}}, {0, 0, 2, 3}},     // the -x, -z corner
        {{{99, -5, -1}, {101.5f, 5, 1}}, {4, 9, 6, 11}},   // inside, edges rounded outwards
        {{{0, -5, 0}, {10, 5, 10}}, {0, 10, 0, 15}},       // to the -x of it: no cells
        {{{80, -5, -40}, {200, 5, 100}}, {0, 0, 32, 32}},  // over all of it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terrain_cells_within({32, 32}, {-10, -20}, 2.0f, moved, c.box), c.cells)
            << c.box.min.x << " " << c.box.min.z;
    }
    EXPECT_EQ(terrain_cells_within({0, 0}, {0, 0}, 0.0f, moved, cases[0].box), glm::ivec4(-1));
}

TEST(SkyPolygon, SunGlowLeftOutOnlyWhereItWouldNotShow) {
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 3000.0f);
    const glm::vec3 sun_color(1.1f, 1.07f, 0.99f);
    // The sun 30 degrees high, shining towards -z (so it stands in the +z sky).
    const glm::vec3 sun_dir = glm::normalize(glm::vec3(0.0f, -0.5f, -0.866f));
    const struct {
        float yaw_deg, pitch_deg;
        bool shows;
    } cases[] = {
        {180, 30, true},   // looking at the sun
        {0, 0, false},     // the sun behind
        {0, -60, false},   // looking down, the sun behind
        {90, 0, true},     // the sun off to the side, its glow at the screen's edge
        {180, -60, true},  // looking down with the sun above the top of the screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw_deg << " pitch " << c.pitch_deg);
        // Yaw 0 looks down -z, as cameras do.
        const glm::mat4 rotation =
            glm::rotate(glm::mat4(1.0f), glm::radians(c.yaw_deg), glm::vec3(0, 1, 0)) *
            glm::rotate(glm::mat4(1.0f), glm::radians(c.pitch_deg), glm::vec3(1, 0, 0));
        const glm::mat4 inverse = glm::inverse(proj * glm::inverse(rotation));
        const bool shows = sun_glow_in_view(inverse, sun_dir, sun_color);
        EXPECT_EQ(shows, c.shows);
        // Left out, it adds under half an 8-bit step everywhere on the screen.
        float most = 0.0f;
        for (int i = 0; i <= 32; ++i) {
            for (int j = 0; j <= 32; ++j) {
                const glm::vec2 p(-1.0f + static_cast<float>(i) / 16.0f,
                                  -1.0f + static_cast<float>(j) / 16.0f);
                const glm::vec4 a = inverse * glm::vec4(p, 1.0f, 1.0f);
                const glm::vec4 b = inverse * glm::vec4(p, -1.0f, 1.0f);
                const glm::vec3 d = glm::normalize(glm::vec3(a) / a.w - glm::vec3(b) / b.w);
                most = std::max(most, 1.1f * sun_glow(glm::dot(d, -sun_dir)));
            }
        }
        if (!shows) {
            EXPECT_LT(most, 0.5f / 255.0f);
        } else if (c.yaw_deg == 180 && c.pitch_deg == 30) {
            EXPECT_GT(most, 1.0f) << "the disc itself";
        }
    }
    EXPECT_FALSE(sun_glow_in_view(glm::inverse(proj), sun_dir, glm::vec3(0.0f))) << "no sun";
}

TEST(SkyPolygon, CoversWhereTheViewLooksAtOrAboveTheHorizon) {
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 3000.0f);
    const auto sky_of = [&proj](float pitch_deg, float roll_deg) {
        const glm::mat4 rotation =
            glm::rotate(glm::mat4(1.0f), glm::radians(pitch_deg), glm::vec3(1, 0, 0)) *
            glm::rotate(glm::mat4(1.0f), glm::radians(roll_deg), glm::vec3(0, 0, 1));
        return std::make_pair(sky_polygon(glm::inverse(proj * glm::inverse(rotation))),
                              glm::inverse(proj * glm::inverse(rotation)));
    };
    const auto area = [](const std::vector<glm::vec2>& p) {
        float a = 0.0f;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const glm::vec2 u = p[i];
            const glm::vec2 w = p[(i + 1) % p.size()];
            a += u.x * w.y - w.x * u.y;
        }
        return a * 0.5f;
    };
    const auto ray_y = [](const glm::mat4& m, glm::vec2 q) {
        const glm::vec4 f = m * glm::vec4(q, 1, 1);
        const glm::vec4 n = m * glm::vec4(q, -1, 1);
        return f.y / f.w - n.y / n.w;
    };
    const struct {
        float pitch, roll, area;
    } cases[] = {
        {0, 0, 2.0f},     // level: the upper half
        {0, 20, 2.0f},    // rolled: a slanted half
        {-45, 0, 0.0f},   // looking down past the bottom of the view: no sky
        {45, 0, 4.0f},    // looking up: all sky
        {-10, 0, -1.0f},  // a little down: less than half (checked below)
    };
    for (const auto& c : cases) {
        const auto [poly, m] = sky_of(c.pitch, c.roll);
        if (c.area >= 0.0f) {
            EXPECT_NEAR(area(poly), c.area, 1e-3f) << c.pitch << " " << c.roll;
        }
        for (const glm::vec2& q : poly) {
            EXPECT_GE(ray_y(m, q), -1e-3f) << "a corner below the horizon";
            EXPECT_LE(std::abs(q.x), 1.0f + 1e-6f);
            EXPECT_LE(std::abs(q.y), 1.0f + 1e-6f);
        }
        if (c.pitch == -10.0f) {
            EXPECT_GT(area(poly), 0.5f);
            EXPECT_LT(area(poly), 2.0f);
        }
        if (c.roll != 0.0f) {
            // The horizon crosses the screen at a slant: its two ends are at different heights.
            std::vector<float> on_edge;
            for (const glm::vec2& q : poly) {
                if (std::abs(ray_y(m, q)) < 1e-3f) on_edge.push_back(q.y);
            }
            ASSERT_EQ(on_edge.size(), 2u);
            EXPECT_GT(std::abs(on_edge[0] - on_edge[1]), 0.3f);
        }
    }
}

}  // namespace
}  // namespace hr
