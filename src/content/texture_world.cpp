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

Image make_traffic_cone_texture(int size) {
    Image image = blank_image(size, size);
    const std::vector<float> grime = make_noise(size, size, 6, 3, 0xc0e1U);
    const glm::vec3 orange{1.0f, 0.4f, 0.04f};
    const glm::vec3 reflective{0.97f, 0.97f, 0.95f};
    const glm::vec3 rubber{0.1f, 0.1f, 0.11f};
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) * px;
        for (int x = 0; x < size; ++x) {
            glm::vec3 c = orange;
            for (const VBand& band : kConeBands) {
                // The sheeting's fine prism grid shows as a faint check.
                const float prism = ((x / 2 + y / 2) % 2) ? 1.0f : 0.96f;
                c = glm::mix(c, reflective * prism, inside(v, band.top, band.bottom, px));
            }
            // A little road dirt, more towards the foot.
            c *= 1.0f - (0.04f + 0.1f * v) * at(grime, size, x, y);
            if (v >= kConeFootV) c = rubber * (0.9f + 0.2f * texel_unit(x, y, 61));
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_ramp_deck_texture(int size) {
    Image image = blank_image(size, size);
    const std::vector<float> stains = make_noise(size, size, 4, 4, 0xdec4U);
    const glm::vec3 concrete{0.6f, 0.6f, 0.58f};
    const glm::vec3 yellow{0.98f, 0.78f, 0.1f};
    constexpr int kStrips = 8;  // grip strips a tile
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px;
            const float v = (static_cast<float>(y) + 0.5f) * px;
            glm::vec3 c = concrete * (0.86f + 0.22f * at(stains, size, x, y));
            c *= 0.93f + 0.14f * texel_unit(x, y, 71);
            // Grip strips: a dark groove with a lit upper lip, across the whole deck.
            const float sv = v * kStrips - std::floor(v * kStrips);
            const float aa = px * kStrips;
            c *= 1.0f - 0.42f * inside(sv, 0.0f, 0.12f, aa) + 0.1f * inside(sv, 0.12f, 0.2f, aa);
            // The chevron: a V whose point is up the slope, across the middle half of the deck.
            const float du = std::abs(u - 0.5f);
            const float arm = v - (0.3f + 0.8f * du);
            const float chevron = du < 0.25f ? inside(arm, 0.0f, 0.12f, px) : 0.0f;
            c = glm::mix(c, yellow * (0.92f + 0.1f * texel_unit(x, y, 72)), chevron);
            // Edge lines, in from each side.
            const float edge = inside(u, 0.03f, 0.06f, px) + inside(u, 0.94f, 0.97f, px);
            c = glm::mix(c, glm::vec3(0.93f), std::clamp(edge, 0.0f, 1.0f));
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_kerb_texture(int size) {
    Image image = blank_image(size, size);
    const std::vector<float> wear = make_noise(size, size, 8, 3, 0x4e4bU);
    const glm::vec3 red{0.8f, 0.08f, 0.07f};
    const glm::vec3 white{0.94f, 0.94f, 0.92f};
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px;
            const float v = (static_cast<float>(y) + 0.5f) * px;
            const float bu = 2.0f * u - std::floor(2.0f * u);  // where in its block, 0..1
            glm::vec3 c = u < 0.5f ? red : white;
            c *= 0.9f + 0.12f * at(wear, size, x, y);
            const float joint =
                1.0f - glm::smoothstep(0.0f, 3.0f * px, std::min(bu, 1.0f - bu) * 0.5f);
            c *= 1.0f - 0.6f * joint;
            const float arris = 1.0f - glm::smoothstep(0.0f, 0.08f, std::min(v, 1.0f - v));
            c = glm::mix(c, glm::min(c * 1.25f, glm::vec3(1.0f)), arris);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_guard_rail_texture(int size) {
    Image image = blank_image(size, size);
    const std::vector<float> zinc = make_noise(size, size, 8, 4, 0x21ecU);
    const glm::vec3 steel{0.72f, 0.74f, 0.76f};
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * px;
            const float v = (static_cast<float>(y) + 0.5f) * px;
            // The W profile: lit ridges at a quarter and three quarters of the way down, the
            // valley between them and the folded edges in shade.
            const float profile = std::cos(v * 4.0f * 3.14159265f);
            glm::vec3 c = steel * (0.78f - 0.22f * profile);
            c *= 0.92f + 0.14f * at(zinc, size, x, y);
            // A bolt head in the valley every half tile, with its shadow below it.
            const float bu = 2.0f * u - std::floor(2.0f * u);
            const float r = std::hypot((bu - 0.5f) * 0.5f, v - 0.5f);
            c = glm::mix(c, steel * 1.1f, 1.0f - glm::smoothstep(0.02f, 0.03f, r));
            c *= 1.0f - 0.3f * (1.0f - glm::smoothstep(0.03f, 0.045f, r)) *
                            glm::smoothstep(0.5f, 0.53f, v);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_cloud_texture(float cover, int size) {
    cover = std::clamp(cover, 0.0f, 1.0f);
    Image image = blank_image(size, size);
    const std::vector<float> density = make_noise(size, size, 4, 5, 0xc10dU);
    // The level above which the clouded fraction of the tile is `cover`.
    std::vector<float> sorted = density;
    const auto rank =
        static_cast<std::size_t>(std::clamp((1.0f - cover) * static_cast<float>(sorted.size()),
                                            0.0f, static_cast<float>(sorted.size() - 1)));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank),
                     sorted.end());
    const float level = cover <= 0.0f ? 2.0f : sorted[rank];
    const float soft = 0.06f;  // of density over which an edge fades in
    // Light comes from above the layer's +v side: a texel whose neighbour that way is thinner
    // is lit, one under a thicker neighbour is in its shade.
    const int shift = std::max(size / 64, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = at(density, size, x, y);
            const float towards_sun = at(density, size, x, (y + size - shift) % size);
            const float alpha = glm::smoothstep(level - soft, level + soft, d);
            const float thickness = std::clamp((d - level) / 0.15f, 0.0f, 1.0f);
            float shade = 1.0f - 0.3f * thickness;
            shade += 2.5f * (d - towards_sun);
            const glm::vec3 c = glm::mix(glm::vec3(0.62f, 0.66f, 0.74f), glm::vec3(1.0f),
                                         std::clamp(shade, 0.0f, 1.0f));
            image.set(x, y, c, alpha);
        }
    }
    return image;
}

}  // namespace hr
