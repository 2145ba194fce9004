// The terrain as the renderer draws it: each chunk's vertices are placed on the GPU from the
// terrain's samples, so what shows on screen must be the ground its heights describe, whole and
// lit by its slopes, in the plain pass and in the shadowed one alike.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "engine/lighting.hpp"
#include "engine/terrain.hpp"
#include "gl_context.hpp"
#include "render/renderer.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

TEST(TerrainDrawing, TheGroundOnScreenIsTheTerrainWholeWhereItsHeightsPutItLitByItsSlopes) {
    // Depth precision to tell centimetres apart at a hundred metres.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    constexpr int kSide = 480;
    GlContext gl(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, kSide, kSide);
    if (!gl.ok()) GTEST_SKIP() << gl.why();
    // Hilly grey ground moved off the origin, seen steeply from above (ground in every pixel),
    // and a crate floating over it whose shadow puts part of the ground through the shadowed
    // pass. No fog, the renderer's own sun.
    TestWorld w{{{"S", R"({
        "materials": {"Grey": {"color": [0.5, 0.5, 0.5, 1]},
                      "Crate": {"color": [0.8, 0.3, 0.1, 1]}},
        "objects": [
          {"name": "Sky", "components": [{"type": "Sky",
           "fields": {"fog_start_m": 2000, "fog_end_m": 2500}}]},
          {"name": "Eye", "position": [10, 75, 40], "rotation": [-70, 10, 0],
           "components": [{"type": "Camera", "fields": {"fov_deg": 70, "near_m": 2}}]},
          {"name": "Ground", "position": [7, -3, -11], "components": [{"type": "Terrain",
           "fields": {"size": 256, "resolution": 129, "max_height": 40, "seed": 11,
                      "material": "Grey"}}]},
          {"name": "Crate", "position": [10, 55, 15], "components": [{"type": "MeshRenderer",
           "fields": {"shape": "box", "size": [6, 6, 6], "material": "Crate"}}]}]})"}}};
    w.registry.add<Sky>("Sky");
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const SceneObject* eye = w.scene().find("Eye");
    const SceneObject* ground = w.scene().find("Ground");
    ASSERT_TRUE(eye && ground);
    const Terrain* terrain = ground->get_component<Terrain>();
    ASSERT_TRUE(terrain);
    Log log{false};
    Renderer renderer(log);
    ASSERT_TRUE(renderer.init());
    // The shadowed pass is what draws the ground a second time: the shadow map's, whatever the
    // renderer would choose here.
    renderer.set_shadow_style(ShadowStyle::Map);
    const glm::ivec2 size(kSide, kSide);
    renderer.draw(w.scene(), size, glm::vec3(0.0f));
    EXPECT_GT(renderer.stats().shadow_regions, 0) << "the crate's shadow falls on the ground";
    EXPECT_GT(renderer.stats().shadow_receivers, 0);

    // Each pixel's depth back to the point of the world it shows.
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye->world_position()) *
                                        glm::mat4_cast(eye->world_rotation()));
    const glm::mat4 unproject =
        glm::inverse(glm::perspective(glm::radians(70.0f), 1.0f, 2.0f, 3000.0f) * view);
    // The renderer's sun when the scene has no light.
    const glm::vec3 to_sun = -glm::normalize(glm::vec3(-0.4f, -0.8f, -0.45f));
    int on_ground = 0;
    int holes = 0;
    float worst_height = 0.0f;  // beyond what the chunk's level of detail may depart by
    float worst_light = 0.0f;
    for (int y = 5; y < size.y; y += 10) {
        for (int x = 5; x < size.x; x += 10) {
            float depth = 1.0f;
            std::array<unsigned char, 4> rgba{};
            glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            if (depth >= 1.0f) {
                ++holes;
                continue;
            }
            const glm::vec4 ndc{(static_cast<float>(x) + 0.5f) / static_cast<float>(size.x) * 2 - 1,
                                (static_cast<float>(y) + 0.5f) / static_cast<float>(size.y) * 2 - 1,
                                depth * 2.0f - 1.0f, 1.0f};
            const glm::vec4 h = unproject * ndc;
            const glm::vec3 seen = glm::vec3(h) / h.w;
            if (seen.y > 45.0f) continue;  // the crate
            const glm::vec3 local = seen - ground->world_position();
            const float allowed =
                terrain_allowed_error(glm::distance(seen, eye->world_position()), 70.0f, kSide);
            worst_height = std::max(
                worst_height, std::abs(local.y - terrain->height_at(local.x, local.z)) - allowed);
            ++on_ground;
            // Where no shadow falls, grey lit by ambient and the sun at the ground's slope.
            if (rgba[0] < 60) continue;
            const float e = 0.5f;
            const glm::vec3 slope{
                terrain->height_at(local.x - e, local.z) - terrain->height_at(local.x + e, local.z),
                2 * e,
                terrain->height_at(local.x, local.z - e) -
                    terrain->height_at(local.x, local.z + e)};
            const float lit =
                0.5f * (0.35f + std::max(glm::dot(glm::normalize(slope), to_sun), 0.0f));
            worst_light =
                std::max(worst_light, std::abs(static_cast<float>(rgba[0]) / 255.0f - lit));
        }
    }
    EXPECT_GT(on_ground, 2000) << "the view is ground";
    EXPECT_EQ(holes, 0) << "pixels where no ground was drawn";
    // Between samples the ground is flat triangles either way.
    EXPECT_LT(worst_height, 0.15f) << "metres between the ground drawn and the terrain's heights";
    EXPECT_LT(worst_light, 0.06f) << "the red channel against the sun on the ground's slope";
}

}  // namespace
}  // namespace hr::test
