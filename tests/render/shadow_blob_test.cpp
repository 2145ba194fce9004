// Shadows where the renderer is software: a soft blob under each caster instead of the shadow
// map. It must cover the caster's footprint and the shadow of its top, as dark as the shadow
// map's shade, and leave what the sun lights alone.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "gl_context.hpp"
#include "render/renderer.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

TEST(ShadowBlob, CoversTheFootprintAndTheShadowOfTheTop) {
    const Bounds box{{-1.0f, 0.5f, -2.0f}, {1.0f, 2.5f, 2.0f}};  // 2 m high, its foot at 0.5 m
    const struct {
        const char* what;
        glm::vec3 sun;
        glm::vec2 half;
    } cases[] = {
        {"noon: the footprint alone", {0.0f, -1.0f, 0.0f}, {1.0f, 2.0f}},
        // The top's shadow falls 2 m along x: half of that each way.
        {"45 degrees along -x", {-1.0f, -1.0f, 0.0f}, {2.0f, 2.0f}},
        {"45 degrees along +z", {0.0f, -1.0f, 1.0f}, {1.0f, 3.0f}},
        // Taken as high as kLowestSunY (0.2): the shadow five times the height, not endless.
        {"at the horizon along x", {1.0f, -0.001f, 0.0f}, {6.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShadowBlob b = shadow_blob(box, glm::normalize(c.sun));
        EXPECT_NEAR(b.half.x, c.half.x, 0.01f);
        EXPECT_NEAR(b.half.y, c.half.y, 0.01f);
        EXPECT_FLOAT_EQ(b.centre.x, 0.0f);
        EXPECT_FLOAT_EQ(b.centre.y, 0.0f);
        EXPECT_FLOAT_EQ(b.ground, 0.5f);
        EXPECT_FLOAT_EQ(b.height, 2.0f);
    }
    // The renderer moves the blob the other half of the shadow along the sun, in the world.
    EXPECT_NEAR(shadow_slope({-1.0f, -1.0f, 0.0f}).x, -1.0f, 1e-5f);
    EXPECT_NEAR(shadow_slope({0.0f, -0.5f, 1.0f}).y, 2.0f, 1e-5f);
}

TEST(ShadowBlob, ShadeLeavesTheAmbientLightAlone) {
    const glm::vec3 ambient{0.35f, 0.38f, 0.45f};
    const glm::vec3 sun{1.0f, 0.97f, 0.9f};
    const glm::vec3 noon = shadow_shade(ambient, sun, {0.0f, -1.0f, 0.0f});
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(noon[k], ambient[k] / (ambient[k] + sun[k]), 1e-5f);
    // A sun that lights the ground less leaves a lighter shadow; one under it, none.
    EXPECT_GT(shadow_shade(ambient, sun, {0.9f, -0.3f, 0.0f}).r, noon.r);
    EXPECT_EQ(shadow_shade(ambient, sun, {0.0f, 1.0f, 0.0f}), glm::vec3(1.0f));
}

// A crate on flat ground seen from straight above, and a sign (a post with a plate on it) out of
// view, drawn once with each style.
struct Drawn {
    RenderStats stats;
    std::array<unsigned char, 4> shadow{}, sunlit{}, crate_top{};
};

Drawn draw_yard(ShadowStyle style) {
    constexpr int kSide = 256;
    GlContext gl(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, kSide, kSide);
    Drawn d;
    if (!gl.ok()) return d;
    TestWorld w{{{"S", R"({
        "materials": {"Grey": {"color": [0.6, 0.6, 0.6, 1]},
                      "Crate": {"color": [0.8, 0.3, 0.1, 1]}},
        "objects": [
          {"name": "Eye", "position": [0, 20, 0], "rotation": [-90, 0, 0],
           "components": [{"type": "Camera", "fields": {"fov_deg": 40, "near_m": 1}}]},
          {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "MeshRenderer",
           "fields": {"shape": "box", "size": [60, 1, 60], "material": "Grey",
                      "casts_shadow": false}}]},
          {"name": "Crate", "position": [0, 1, 0], "components": [{"type": "MeshRenderer",
           "fields": {"shape": "box", "size": [2, 2, 2], "material": "Crate"}}]},
          {"name": "Sign", "position": [25, 0, 0], "children": [
            {"name": "Post", "position": [0, 1.5, 0], "components": [{"type": "MeshRenderer",
             "fields": {"shape": "box", "size": [0.2, 3, 0.2], "material": "Grey"}}]},
            {"name": "Plate", "position": [0, 3.5, 0], "components": [{"type": "MeshRenderer",
             "fields": {"shape": "box", "size": [2, 1, 0.2], "material": "Grey"}}]}]}]})"}}};
    if (!w.engine->open("S")) {
        ADD_FAILURE() << w.engine->last_load_error();
        return d;
    }
    Log log{false};
    Renderer renderer(log);
    if (!renderer.init()) {
        ADD_FAILURE() << "renderer init";
        return d;
    }
    renderer.set_shadow_style(style);
    renderer.draw(w.scene(), {kSide, kSide}, glm::vec3(0.0f));
    d.stats = renderer.stats();
    const SceneObject* eye = w.scene().find("Eye");
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye->world_position()) *
                                        glm::mat4_cast(eye->world_rotation()));
    const glm::mat4 view_proj = glm::perspective(glm::radians(40.0f), 1.0f, 1.0f, 1000.0f) * view;
    const auto read = [&](glm::vec3 p) {
        const glm::vec4 c = view_proj * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(c) / c.w;
        std::array<unsigned char, 4> rgba{};
        glReadPixels(static_cast<int>((ndc.x * 0.5f + 0.5f) * kSide),
                     static_cast<int>((ndc.y * 0.5f + 0.5f) * kSide), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    // The renderer's own sun, (-0.4, -0.8, -0.45): the crate's shadow falls towards -x and -z.
    d.shadow = read({-1.4f, 0.0f, -1.5f});
    d.sunlit = read({2.5f, 0.0f, 2.5f});
    d.crate_top = read({0.3f, 2.0f, 0.3f});
    return d;
}

TEST(ShadowBlobDrawing, DarkensTheGroundWhereTheShadowMapDoesAndNothingElse) {
    const Drawn map = draw_yard(ShadowStyle::Map);
    if (map.sunlit[0] == 0) GTEST_SKIP() << "no GL 3.3 context";
    const Drawn blobs = draw_yard(ShadowStyle::Blobs);
    EXPECT_GT(map.stats.shadow_regions, 0);
    EXPECT_EQ(map.stats.shadow_blobs, 0);
    EXPECT_EQ(blobs.stats.shadow_regions, 0) << "no shadow map where blobs are drawn";
    // The crate and the sign's post; the plate rests on the post and casts none of its own.
    EXPECT_EQ(blobs.stats.shadow_blobs, 2);
    for (const Drawn* d : {&map, &blobs}) {
        SCOPED_TRACE(d == &map ? "shadow map" : "blobs");
        for (int k = 0; k < 3; ++k) {
            EXPECT_LT(d->shadow[k] * 10, d->sunlit[k] * 6) << "the crate's shadow, channel " << k;
        }
    }
    for (int k = 0; k < 3; ++k) {
        // About as dark as each other, and the same where the sun shines.
        EXPECT_NEAR(blobs.shadow[k], map.shadow[k], 12) << "channel " << k;
        EXPECT_NEAR(blobs.sunlit[k], map.sunlit[k], 2) << "channel " << k;
        EXPECT_NEAR(blobs.crate_top[k], map.crate_top[k], 2)
            << "the crate's lit top, channel " << k;
    }
}

}  // namespace
}  // namespace hr::test
