#include "content/texture_world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <glm/common.hpp>
#include <glm/exponential.hpp>

namespace hr {
namespace {

// Uniform in [0, 1) for a texel or a cell: grit and per-tile variation.
float texel_unit(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// 1 inside [lo, hi], 0 outside, over a soft edge of `aa` either side.
float inside(float x, float lo, float hi, float aa) {
    return glm::smoothstep(lo - aa, lo + aa, x) * (1.0f - glm::smoothstep(hi - aa, hi + aa, x));
}

float at(const std::vector<float>& field, int size, int x, int y) {
    return field[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                 static_cast<std::size_t>(x)];
}

}  // namespace

Image make_facade_texture(glm::vec3 wall, glm::vec3 glass, int floors, int bays, int size) {
    floors = std::clamp(floors, 1, 16);
    bays = std::clamp(bays, 1, 16);
    Image image = blank_image(size, size);
    const std::vector<float> plaster = make_noise(size, size, 8, 4, 0xfaca0eU);
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px;
            const float v = (static_cast<float>(y) + 0.5f) * px;
            // Where in its window cell the texel lies, 0..1 both ways (v down from the cell top).
            const float cu =
                u * static_cast<float>(bays) - std::floor(u * static_cast<float>(bays));
            const float cv =
                v * static_cast<float>(floors) - std::floor(v * static_cast<float>(floors));
            const int cell_x = static_cast<int>(u * static_cast<float>(bays));
            const int cell_y = static_cast<int>(v * static_cast<float>(floors));
            const float aa = px * static_cast<float>(std::max(bays, floors));
            glm::vec3 c = wall * (0.9f + 0.2f * at(plaster, size, x, y)) *
                          (0.97f + 0.06f * texel_unit(x, y, 3));
            // A ledge along the top of each floor, in shadow beneath.
            c *=
                1.0f - 0.28f * inside(cv, 0.0f, 0.035f, aa) - 0.12f * inside(cv, 0.035f, 0.06f, aa);
            // The window: a light frame round dark glass that reflects the sky, brighter at the
            // top; a few have their blinds down.
            const float frame = inside(cu, 0.22f, 0.78f, aa) * inside(cv, 0.2f, 0.78f, aa);
            const float pane = inside(cu, 0.26f, 0.74f, aa) * inside(cv, 0.24f, 0.74f, aa);
            const float mullion = inside(cu, 0.485f, 0.515f, aa);
            const float blind = texel_unit(cell_x, cell_y, 17) < 0.25f ? 1.0f : 0.0f;
            glm::vec3 g = glass * (0.65f + 0.55f * (1.0f - cv));
            g += glm::vec3(0.22f) * inside(cu + 0.6f * cv, 0.55f, 0.75f, aa);  // a streak of sky
            g = glm::mix(g, glm::vec3(0.86f, 0.84f, 0.76f), blind * inside(cv, 0.24f, 0.48f, aa));
            c = glm::mix(c, glm::vec3(0.92f, 0.92f, 0.9f), frame);
            c = glm::mix(c, g, pane * (1.0f - mullion));
            // The sill: a lighter band under the frame with its shadow below.
            c = glm::mix(c, glm::vec3(0.95f),
                         inside(cu, 0.19f, 0.81f, aa) * inside(cv, 0.78f, 0.81f, aa));
            c *= 1.0f - 0.18f * inside(cu, 0.2f, 0.8f, aa) * inside(cv, 0.81f, 0.85f, aa);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_roof_texture(glm::vec3 tile, int size) {
    Image image = blank_image(size, size);
    const std::vector<float> moss = make_noise(size, size, 4, 4, 0x2005U);
    constexpr int kRows = 8, kPerRow = 8;
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px;
            const float v = (static_cast<float>(y) + 0.5f) * px;
            const float rv = v * kRows;
            const int row = static_cast<int>(rv);
            const float in_row = rv - static_cast<float>(row);
            // Alternate rows are offset by half a tile, so the joints are staggered.
            const float ru = u * kPerRow + (row % 2 ? 0.5f : 0.0f);
            const int column = static_cast<int>(std::floor(ru)) % kPerRow;
            const float in_tile = ru - std::floor(ru);
            glm::vec3 c = tile * (0.85f + 0.3f * texel_unit(column, row, 5));
            // Each tile curves: lit along its middle, darker at its sides and lower edge.
            c *= 0.82f + 0.22f * std::sin(in_tile * 3.14159265f);
            c *= 1.0f - 0.45f * glm::smoothstep(0.78f, 1.0f, in_row);
            c *= 1.0f -
                 0.35f * (1.0f - glm::smoothstep(0.0f, 0.06f, std::min(in_tile, 1.0f - in_tile)));
            c = glm::mix(c, glm::vec3(0.3f, 0.33f, 0.2f),
                         0.35f * glm::smoothstep(0.62f, 0.8f, at(moss, size, x, y)));
            c *= 0.95f + 0.1f * texel_unit(x, y, 9);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_bark_texture(glm::vec3 bark, int size) {
    Image image = blank_image(size, size);
    const std::vector<float> furrows = make_noise(size, size, 24, 2, 0xba4cU);
    const std::vector<float> patches = make_noise(size, size, 3, 3, 0xba4dU);
    constexpr int kSmear = 24;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The furrow field smeared along v (wrapping, so it still tiles): long ridges up the
            // trunk.
            float f = 0.0f;
            for (int k = 0; k < kSmear; ++k)
                f += at(furrows, size, x, (y + k * std::max(size / 48, 1)) % size);
            f /= static_cast<float>(kSmear);
            const float ridge = glm::smoothstep(0.46f, 0.54f, f);
            glm::vec3 c = bark * (0.4f + 0.8f * ridge);
            c *= 0.85f + 0.3f * at(patches, size, x, y);
            c *= 0.95f + 0.1f * texel_unit(x, y, 21);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_leaves_texture(glm::vec3 leaves, int size) {
    Image image = blank_image(size, size);
    const std::vector<float> clumps = make_noise(size, size, 16, 3, 0x1eafU);
    const std::vector<float> sprigs = make_noise(size, size, 32, 2, 0x1eaeU);
    const std::vector<float> light = make_noise(size, size, 3, 3, 0x1eb0U);
    const glm::vec3 sunlit = glm::mix(leaves, glm::vec3(0.75f, 0.85f, 0.25f), 0.35f);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float k = 0.6f * at(clumps, size, x, y) + 0.4f * at(sprigs, size, x, y);
            const float leaf = glm::smoothstep(0.42f, 0.5f, k);
            glm::vec3 c = glm::mix(leaves * 0.35f, leaves, leaf);
            c = glm::mix(c, sunlit, leaf * glm::smoothstep(0.5f, 0.75f, at(light, size, x, y)));
            // Single leaves catching the light.
            if (leaf > 0.5f && texel_unit(x, y, 33) > 0.93f) c = glm::mix(c, sunlit, 0.6f);
            c *= 0.9f + 0.2f * texel_unit(x, y, 34);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_concrete_texture(glm::vec3 colour, int size) {
    Image image = blank_image(size, size);
    const std::vector<float> stains = make_noise(size, size, 5, 5, 0xc0c0U);
    constexpr int kSlabs = 4;
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px * kSlabs;
            const float v = (static_cast<float>(y) + 0.5f) * px * kSlabs;
            const float su = u - std::floor(u), sv = v - std::floor(v);
            glm::vec3 c =
                colour * (0.92f + 0.12f * texel_unit(static_cast<int>(u), static_cast<int>(v), 41));
            c *= 0.85f + 0.25f * at(stains, size, x, y);
            c *= 0.92f + 0.16f * texel_unit(x, y, 42);
            const float joint = 1.0f - glm::smoothstep(0.0f, 1.5f * px * kSlabs,
                                                       std::min({su, 1.0f - su, sv, 1.0f - sv}));
            c *= 1.0f - 0.45f * joint;
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_hazard_texture(glm::vec3 colour, glm::vec3 accent, int stripes, int size) {
    stripes = std::clamp(stripes, 1, 32);
    Image image = blank_image(size, size);
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px;
            const float v = (static_cast<float>(y) + 0.5f) * px;
            // Whole stripes across the tile both ways, so it repeats without a step.
            const float s = (u + v) * static_cast<float>(stripes);
            const float t = s - std::floor(s);
            const float aa = px * static_cast<float>(stripes);
            const float band = inside(t, 0.0f, 0.5f, aa) + inside(t, 1.0f, 1.5f, aa);
            glm::vec3 c = glm::mix(colour, accent, std::clamp(band, 0.0f, 1.0f));
            c *= 0.95f + 0.08f * texel_unit(x, y, 51);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

}  // namespace hr
