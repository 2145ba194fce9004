// The proving ground's and the sky's surfaces: cones, ramp decks, kerbs, guard rails, clouds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/image_checks.hpp"
#include "content/texture_recipe.hpp"
#include "content/texture_world.hpp"

namespace hr {
namespace {

bool is_orange(glm::vec3 c) {
    return c.r > 0.7f && c.g > 0.25f && c.g < 0.55f && c.b < 0.2f;
}
bool is_white(glm::vec3 c) {
    return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f;
}
bool is_red(glm::vec3 c) {
    return c.r > 0.55f && c.g < 0.2f && c.b < 0.2f;
}

// The share of a row's texels that `test` holds for.
float row_share(const Image& img, int y, const std::function<bool(glm::vec3)>& test) {
    int n = 0;
    for (int x = 0; x < img.width; ++x)
        n += test(pixel(img, x, y));
    return static_cast<float>(n) / static_cast<float>(img.width);
}

TEST(TextureWorldProps, ATrafficConeIsOrangeWithTwoWhiteCollarsAboveABlackBase) {
    for (int size : {64, 128}) {
        SCOPED_TRACE(size);
        const Image img = make_traffic_cone_texture(size);
        expect_opaque_rgba(img, size, size);
        // Down the cone, row by row: which of orange, white and rubber each row is.
        std::string seen;
        for (int y = 0; y < size; ++y) {
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            char kind = '?';
            if (row_share(img, y, is_orange) > 0.95f) kind = 'o';
            if (row_share(img, y, is_white) > 0.95f) kind = 'w';
            if (row_share(img, y, [](glm::vec3 c) { return luminance(c) < 0.15f; }) > 0.95f)
                kind = 'b';
            bool in_band = false;
            for (const VBand& band : kConeBands)
                in_band = in_band || (v > band.top + 0.02f && v < band.bottom - 0.02f);
            // Away from the bands' soft edges, every row is what the bands say it is.
            const bool near_edge = [&] {
                for (const VBand& band : kConeBands) {
                    if (std::abs(v - band.top) < 0.02f || std::abs(v - band.bottom) < 0.02f)
                        return true;
                }
                return std::abs(v - kConeFootV) < 0.02f;
            }();
            if (near_edge) continue;
            const char expected = v > kConeFootV ? 'b' : in_band ? 'w' : 'o';
            EXPECT_EQ(kind, expected) << "row " << y << " (v " << v << ")";
            if (seen.empty() || seen.back() != kind) seen += kind;
        }
        EXPECT_EQ(seen, "owowob");
    }
}

TEST(TextureWorldProps, TheRampDeckHasGripStripsAChevronAndEdgeLines) {
    const int size = 256;
    const Image img = make_ramp_deck_texture(size);
    expect_opaque_rgba(img, size, size);
    // Grip strips: eight dark grooves down the deck, counted down a column clear of the
    // chevron and the lines.
    int grooves = 0;
    const int column = size / 8;
    for (int y = 0; y < size; ++y) {
        const bool dark = luminance(pixel(img, column, y)) < 0.38f;
        const bool was = luminance(pixel(img, column, (y + size - 1) % size)) < 0.38f;
        grooves += dark && !was;
    }
    EXPECT_EQ(grooves, 8);
    // The chevron's point is up the deck (towards v = 0) from its arms: on the middle line the
    // yellow lies higher than a quarter of the way out.
    const auto first_yellow = [&](int x) {
        for (int y = 0; y < size; ++y) {
            const glm::vec3 c = pixel(img, x, y);
            if (c.r > 0.7f && c.g > 0.55f && c.b < 0.3f) return y;
        }
        return -1;
    };
    const int middle = first_yellow(size / 2);
    const int side = first_yellow(size / 2 + size / 5);
    ASSERT_GE(middle, 0);
    ASSERT_GE(side, 0);
    EXPECT_LT(middle + size / 8, side);
    EXPECT_EQ(first_yellow(size / 10), -1) << "the chevron keeps to the middle of the deck";
    // White edge lines run the whole length near both sides.
    for (int x : {static_cast<int>(0.045f * size), static_cast<int>(0.955f * size)}) {
        int white = 0;
        for (int y = 0; y < size; ++y)
            white += is_white(pixel(img, x, y));
        EXPECT_EQ(white, size) << "column " << x;
    }
}

TEST(TextureWorldProps, KerbBlocksAlternateRedAndWhiteAlongU) {
    const int size = 128;
    const Image img = make_kerb_texture(size);
    expect_opaque_rgba(img, size, size);
    const int y = size / 2;
    for (int x = 0; x < size; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
        const float in_block = 2.0f * u - std::floor(2.0f * u);
        if (in_block < 0.08f || in_block > 0.92f) continue;  // the joints
        EXPECT_TRUE(u < 0.5f ? is_red(pixel(img, x, y)) : is_white(pixel(img, x, y))) << "u " << u;
    }
    // The tile's edge is a joint like the one in its middle: the step back to the first column
    // is no bigger than the step across the middle joint, and the rows repeat up and down.
    double wrap = 0.0, middle = 0.0, wrap_v = 0.0;
    for (int i = 0; i < size; ++i) {
        wrap += std::abs(luminance(pixel(img, 0, i)) - luminance(pixel(img, size - 1, i)));
        middle +=
            std::abs(luminance(pixel(img, size / 2, i)) - luminance(pixel(img, size / 2 - 1, i)));
        wrap_v += std::abs(luminance(pixel(img, i, 0)) - luminance(pixel(img, i, size - 1)));
    }
    EXPECT_LT(wrap, 1.5 * middle + 0.05 * size);
    EXPECT_LT(wrap_v, 0.05 * size);
}

TEST(TextureWorldProps, AGuardRailsRidgesAreLitAndItsValleyShaded) {
    const int size = 128;
    const Image img = make_guard_rail_texture(size);
    expect_opaque_rgba(img, size, size);
    const auto row = [&](float v) {
        const int y = static_cast<int>(v * static_cast<float>(size));
        float sum = 0.0f;
        for (int x = 0; x < size; ++x)
            sum += luminance(pixel(img, x, y));
        return sum / static_cast<float>(size);
    };
    EXPECT_GT(row(0.25f), row(0.5f) + 0.15f);
    EXPECT_GT(row(0.75f), row(0.5f) + 0.15f);
    EXPECT_GT(row(0.25f), row(0.02f) + 0.15f) << "the folded edge is in shade";
}

TEST(TextureWorldProps, CloudsCoverTheirShareTileSeamlesslyAndAreSoft) {
    const int size = 128;
    for (float cover : {0.2f, 0.45f, 0.7f}) {
        SCOPED_TRACE(cover);
        const Image img = make_cloud_texture(cover, size);
        const auto alpha = [&](int x, int y) {
            return static_cast<float>(
                       img.rgba[(static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)) *
                                    4 +
                                3]) /
                   255.0f;
        };
        int clouded = 0, soft = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                clouded += alpha(x, y) > 0.5f;
                soft += alpha(x, y) > 0.05f && alpha(x, y) < 0.95f;
            }
        }
        const float share = static_cast<float>(clouded) / static_cast<float>(size * size);
        EXPECT_NEAR(share, cover, 0.05f);
        EXPECT_GT(soft, size * size / 50) << "cloud edges fade, they do not cut off";
        expect_tiles(size, size, alpha);
        EXPECT_EQ(img.rgba, make_cloud_texture(cover, size).rgba);
    }
    const Image clear = make_cloud_texture(0.0f, 32);
    for (std::size_t i = 3; i < clear.rgba.size(); i += 4)
        ASSERT_EQ(clear.rgba[i], 0) << "no cover, no clouds";
}

}  // namespace
}  // namespace hr
