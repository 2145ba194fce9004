// The sky's cloud layer: how the wind drifts it and which texture a cover asks for.
#include "render/sky_clouds.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace hr {
namespace {

// The distance between two offsets on the wrapping tile, in tiles.
float wrapped_gap(glm::vec2 a, glm::vec2 b) {
    const auto one = [](float d) {
        d = std::abs(d);
        return std::min(d, 1.0f - d);
    };
    return std::hypot(one(a.x - b.x), one(a.y - b.y));
}

TEST(SkyClouds, TheWindDriftsTheLayerSteadilyAndItWrapsWithoutAJump) {
    const float drift_mps = 8.0f, tile_m = 3000.0f;
    EXPECT_EQ(cloud_offset(0.0, drift_mps, tile_m), glm::vec2(0.0f));
    // 375 s at 8 m/s is one whole tile along x, a third of one along z.
    const glm::vec2 one_tile = cloud_offset(375.0, drift_mps, tile_m);
    EXPECT_NEAR(one_tile.x, 0.0f, 1e-5f);
    EXPECT_NEAR(one_tile.y, 1.0f / 3.0f, 1e-5f);
    // A frame's drift is the same small step at the start, across a wrap and after ten hours.
    const double frame_s = 1.0 / 60.0;
    const float step =
        std::hypot(1.0f, 1.0f / 3.0f) * drift_mps * static_cast<float>(frame_s) / tile_m;
    for (double t : {1.0, 374.99, 36000.0}) {
        SCOPED_TRACE(t);
        const glm::vec2 a = cloud_offset(t, drift_mps, tile_m);
        const glm::vec2 b = cloud_offset(t + frame_s, drift_mps, tile_m);
        EXPECT_GE(a.x, 0.0f);
        EXPECT_LT(a.x, 1.0f);
        EXPECT_GE(a.y, 0.0f);
        EXPECT_LT(a.y, 1.0f);
        EXPECT_NEAR(wrapped_gap(a, b), step, step * 0.01f);
    }
    EXPECT_EQ(cloud_offset(100.0, 0.0f, tile_m), glm::vec2(0.0f)) << "no wind, no drift";
}

TEST(SkyClouds, CoversWithinAStepShareOneTexture) {
    EXPECT_EQ(cloud_recipe(0.45f), cloud_recipe(0.46f));
    EXPECT_NE(cloud_recipe(0.45f), cloud_recipe(0.55f));
    EXPECT_EQ(cloud_recipe(1.7f)["cover"], 1.0);
    EXPECT_EQ(cloud_recipe(0.45f)["kind"], "clouds");
}

}  // namespace
}  // namespace hr
