// The vehicles' textures: a wheel whose rim shows it turn and whose tread has blocks, dials whose
// scales sit where their needles point, both as recipes name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "content/mesh_builder_vehicle.hpp"
#include "content/texture_recipe.hpp"
#include "content/texture_vehicle.hpp"
#include "image_checks.hpp"

namespace hr {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// How often the brightness along a circle of the wheel's side (`r`, shares of the radius)
// crosses its middle: twice for each dark and light stretch.
int crossings_round(const Image& img, float r, float threshold) {
    const float n = static_cast<float>(img.width);
    int crossings = 0;
    bool was = false;
    constexpr int kSteps = 720;
    for (int i = 0; i <= kSteps; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / kSteps;
        const glm::vec2 uv = WheelAtlas::kDiscCentre +
                             WheelAtlas::kDiscRadius * r * glm::vec2(std::cos(a), std::sin(a));
        const bool bright = luminance(pixel(img, static_cast<int>(uv.x * n),
                                            static_cast<int>(uv.y * n))) > threshold;
        if (i > 0 && bright != was) ++crossings;
        was = bright;
    }
    return crossings;
}

TEST(WheelTexture, TheRimHasHandHolesAndNutsThatShowItTurn) {
    const glm::vec3 rim{0.8f, 0.81f, 0.84f};
    const Image img = make_wheel_texture(rim, 256);
    expect_opaque_rgba(img, 256, 256);
    // Eight hand holes round the rim, ten nuts round the hub: a wheel that looks the same
    // turned by any angle but an eighth (or a tenth) of a turn could not show it turn.
    EXPECT_EQ(crossings_round(img, 0.41f, 0.3f), 16);
    EXPECT_EQ(crossings_round(img, 0.2f, 0.6f), 20);
    // Between the holes the rim is in its own colour; the sidewall is black rubber.
    const float n = 256.0f;
    const glm::vec2 on_rim =
        WheelAtlas::kDiscCentre + WheelAtlas::kDiscRadius * 0.58f * glm::vec2(1, 0);
    const glm::vec3 c = pixel(img, int(on_rim.x * n), int(on_rim.y * n));
    EXPECT_NEAR(c.r, rim.r, 0.2f);
    EXPECT_NEAR(c.b, rim.b, 0.2f);
    const glm::vec2 side =
        WheelAtlas::kDiscCentre + WheelAtlas::kDiscRadius * 0.72f * glm::vec2(0, 1);
    EXPECT_LT(luminance(pixel(img, int(side.x * n), int(side.y * n))), 0.12f);
}

TEST(WheelTexture, TheTreadIsBlocksBetweenGroovesRoundTheTyre) {
    const Image img = make_wheel_texture({0.8f, 0.8f, 0.8f}, 256);
    // Along the middle of one tread half, grooves cross it some twenty times round the tyre; it
    // tiles round the tyre's seam.
    const float v =
        WheelAtlas::kTreadTopV + 0.28f * (WheelAtlas::kTreadBottomV - WheelAtlas::kTreadTopV);
    const int row = static_cast<int>(v * 256.0f);
    int grooves = 0;
    bool in_groove = false;
    for (int x = 0; x < 256; ++x) {
        const bool dark = luminance(pixel(img, x, row)) < 0.06f;
        if (dark && !in_groove) ++grooves;
        in_groove = dark;
    }
    EXPECT_GE(grooves, 18);
    EXPECT_LE(grooves, 26);
    // The blocks repeat exactly, seam included: at a size that holds a whole number of them,
    // the strip shifted by one block (round past u = 1 to u = 0) is the strip itself.
    const int size = 220;
    const Image even = make_wheel_texture({0.8f, 0.8f, 0.8f}, size);
    const int top = static_cast<int>(WheelAtlas::kTreadTopV * size) + 1;
    const int bottom = static_cast<int>(WheelAtlas::kTreadBottomV * size);
    int period = 0;
    for (int p = 4; p <= size / 4 && period == 0; ++p) {
        bool same = true;
        for (int y = top; y < bottom && same; ++y) {
            for (int x = 0; x < size && same; ++x) {
                same = glm::length(pixel(even, x, y) - pixel(even, (x + p) % size, y)) < 0.02f;
            }
        }
        if (same) period = p;
    }
    ASSERT_GT(period, 0) << "the tread repeats round the tyre";
    EXPECT_EQ(size % period, 0);
    EXPECT_NEAR(size / period, grooves, 2) << "a block between each two grooves";
}

TEST(GaugeTexture, LongTicksStandWhereTheNeedleReadsTheirValues) {
    const Image img = make_gauge_texture(120.0f, 20.0f, "km/h", 256);
    expect_opaque_rgba(img, 256, 256);
    // A value's tick: 240 degrees clockwise from the zero mark down on the left, 0.8 of the way
    // out; half way between two ticks there is none.
    const auto at = [&](float share) {
        const float beta = glm::radians(-120.0f + 240.0f * share);
        const glm::vec2 p =
            glm::vec2(128.0f) + 128.0f * 0.8f * glm::vec2(std::sin(beta), -std::cos(beta));
        return luminance(pixel(img, static_cast<int>(p.x), static_cast<int>(p.y)));
    };
    for (int i = 0; i <= 6; ++i) {
        SCOPED_TRACE(i * 20);
        EXPECT_GT(at(static_cast<float>(i) / 6.0f), 0.6f);
        if (i < 6) {
            EXPECT_LT(at((static_cast<float>(i) + 0.25f) / 6.0f), 0.2f);
        }
    }
    // Nothing past the full scale, at the bottom.
    EXPECT_LT(at(1.2f), 0.2f);
    // A rev counter's top end is marked red.
    const Image revs = make_gauge_texture(3000.0f, 500.0f, "x100 rpm", 128);
    const float beta = glm::radians(-120.0f + 240.0f * 0.96f);
    const glm::vec2 p =
        glm::vec2(64.0f) + 64.0f * 0.89f * glm::vec2(std::sin(beta), -std::cos(beta));
    const glm::vec3 red = pixel(revs, static_cast<int>(p.x), static_cast<int>(p.y));
    EXPECT_GT(red.r, 0.5f);
    EXPECT_LT(red.g, 0.3f);
}

TEST(VehicleRecipes, NameTheWheelAndTheDials) {
    const RecipeImage wheel = make_recipe_image(
        nlohmann::json::parse(R"({"kind": "wheel", "rim": [0.2, 0.4, 0.9], "size": 64})"));
    EXPECT_TRUE(wheel.error.empty()) << wheel.error;
    EXPECT_TRUE(wheel.repeat) << "the tread wraps round the tyre";
    EXPECT_EQ(wheel.image.width, 64);
    const RecipeImage dial = make_recipe_image(nlohmann::json::parse(
        R"({"kind": "gauge", "max": 3000, "step": 500, "label": "x100 rpm"})"));
    EXPECT_TRUE(dial.error.empty()) << dial.error;
    EXPECT_FALSE(dial.repeat);
    EXPECT_EQ(dial.image.width, 256);
    // Glass reflects the sky at its top and darkens below.
    const RecipeImage glass = make_recipe_image(nlohmann::json::parse(R"({"kind": "glass"})"));
    EXPECT_TRUE(glass.error.empty()) << glass.error;
    const Image& g = glass.image;
    EXPECT_GT(luminance(pixel(g, 2, 2)), 3.0f * luminance(pixel(g, 2, g.height - 3)));
    EXPECT_GT(pixel(g, 2, 2).b, pixel(g, 2, 2).r) << "blue sky";
}

}  // namespace
}  // namespace hr
