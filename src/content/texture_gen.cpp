#include "content/texture_gen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// libstb ships these compiled; only the declarations are wanted here.
#include <stb_image_write.h>
#include <stb_truetype.h>

namespace hr {

// Starts every byte at 255, so the image is opaque white and set_rgb alone is enough for an opaque
// picture. Sizes are checked before the allocation, and the product is taken in size_t so a large
// image does not overflow int.
Image blank_image(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("image sizes must be positive");
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    return image;
}

// Leaves the alpha byte as it was. x and y are not checked, so callers must stay inside the image.
// Components are clamped to 0..1 and rounded by adding a half before truncation: 0.5 gives 127.5 +
// 0.5 = 128.
void Image::set_rgb(int x, int y, const glm::vec3& color) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    for (int k = 0; k < 3; ++k)
        rgba[i + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(std::clamp(color[k], 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Takes colour and alpha separately and does not multiply one by the other, so a texel with alpha
// 0 still keeps its colour.
void Image::set(int x, int y, const glm::vec3& color, float alpha) {
    set_rgb(x, y, color);
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    rgba[i + 3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Alternating shifts and multiplications spread a change in one input bit over the whole word.
// Each step can be undone (the multipliers are odd), so different inputs never collide. Zero maps
// to zero, so a caller that wants noise at zero has to offset its input first.
std::uint32_t hash32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// x and y enter in separate rounds, so swapping them gives a different result and no diagonal
// symmetry shows. The constant added to the seed keeps seed 0 from starting at the hash's fixed
// point, zero.
std::uint32_t hash3(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    return hash32(hash32(hash32(seed + 0x9e3779b9U) ^ x) + y);
}

// Uniform in [0, 1).
float hash_unit(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Dropping 8 bits leaves 24, which a float holds exactly. The largest result is therefore
    // (2^24 - 1) / 2^24, still below 1; converting all 32 bits could round up to 1.
    return static_cast<float>(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// The % operator keeps the sign of its left side, so negatives are lifted back into range:
// wrap(-1, 4) gives -1 + 4 = 3. The period must be positive.
int wrap(int i, int period) {
    const int m = i % period;
    return m < 0 ? m + period : m;
}

// Quintic fade: continuous slope and curvature across lattice cells, so no grid lines show.
float fade(float t) {
    // Maps 0 to 0, 0.5 to 0.5 and 1 to 1, so lattice points keep their exact values and only the
    // path between them is bent.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Each octave doubles the frequency and halves the weight. Dividing by the summed weights keeps
// the result in the range of a single octave: three octaves weigh 1 + 0.5 + 0.25 = 1.75. At least
// one octave is needed, or this divides zero by zero.
float fbm(glm::vec2 p, int period, int octaves, std::uint32_t seed) {
    float sum = 0.0f;
    float norm = 0.0f;
    float amplitude = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        const float scale = static_cast<float>(1 << k);
        // The period doubles along with the scale, so every octave still repeats over the same
        // distance and the sum tiles. With period 4 the octaves repeat after 4, 8 and 16 cells.
        // The seed moves too, so octaves do not share lattice values. The shifted period must fit
        // an int.
        sum += amplitude * tiled_value_noise(p * scale, period << k,
                                             seed + 1013U * static_cast<std::uint32_t>(k));
        norm += amplitude;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

// Is 1 between lo and hi, 0 outside, and passes through one half exactly at both limits. Each ramp
// is 2 * aa wide, so aa must be above zero, and a band much narrower than its ramps never reaches
// 1.
float band(float x, float lo, float hi, float aa) {
    return glm::smoothstep(lo - aa, lo + aa, x) * (1.0f - glm::smoothstep(hi - aa, hi + aa, x));
}

std::uint8_t to_byte(float c) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Unlike set_rgb it also writes alpha 255, so texels written here are opaque whatever was there
// before. Colours may overshoot 0..1, since to_byte clamps them, but the coordinates must be
// inside the image.
void put_pixel(Image& image, int x, int y, glm::vec3 colour) {
    std::uint8_t* p =
        &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)) *
                    4];
    p[0] = to_byte(colour.r);
    p[1] = to_byte(colour.g);
    p[2] = to_byte(colour.b);
    p[3] = 255;
}

// --- Paint -----------------------------------------------------------------------------------

// A smooth maximum: unions of flame tongues melt into each other instead of meeting at creases.
float smooth_max(float a, float b, float k) {
    // h is 0 once a and b differ by k or more, which leaves the plain maximum. The bulge is
    // largest where they are equal, k / 4: with k = 0.035 that adds 0.00875. k must not be zero.
    const float h = std::max(k - std::abs(a - b), 0.0f) / k;
    return std::max(a, b) + h * h * k * 0.25f;
}

// One flame, measured in the uv square of the paint: u runs back from the front and v runs down.
struct FlameTongue {
    float v0;         // where it leaves the front, 0 (top) .. 1 (bottom)
    float length;     // how far back it reaches, in u
    float thickness;  // half-height at the root, in v
    float curl;       // amplitude of its S-bend, in v
    float phase;      // of the S-bend, radians
};
constexpr FlameTongue kFlameTongues[] = {
    {0.42f, 0.58f, 0.050f, 0.045f, 0.4f}, {0.52f, 0.86f, 0.068f, 0.055f, 1.5f},
    {0.63f, 0.97f, 0.074f, 0.050f, 2.3f}, {0.73f, 0.74f, 0.064f, 0.060f, 0.9f},
    {0.82f, 0.48f, 0.048f, 0.040f, 2.0f},
};

// Positive inside the flames, roughly the distance (in v) to their edge.
float flame_field(float u, float v) {
    // The root: one solid mass at the very front that the tongues grow out of.
    float f = std::min({v - 0.38f, 0.87f - v, 0.07f - u});
    // Tongues are merged one at a time into the root's field. Since smooth_max adds a little
    // wherever two are close, a new or moved tongue also swells its neighbours.
    for (const FlameTongue& t : kFlameTongues) {
        // Past its tip a tongue adds nothing. The skip is also needed for the pow below, where 1 -
        // s would be negative and a fractional power of it is NaN.
        if (u >= t.length) continue;
        const float s = u / t.length;
        // Tongues swirl and lift towards their tips, as flames streaming back from a moving truck.
        const float centre = t.v0 + t.curl * std::sin(s * kPi * 1.7f + t.phase) * s - 0.07f * s * s;
        // The half-height shrinks from the full thickness at the root to zero at the tip. The bend
        // in the centre line is scaled by s as well, so the root stays at v0 whatever the curl and
        // phase are.
        const float half = t.thickness * std::pow(1.0f - s, 0.85f);
        f = smooth_max(f, half - std::abs(v - centre), 0.035f);
    }
    return f;
}

// The pattern's own colour at (u, v), before the clear-coat shading. aa is about a pixel in uv.
glm::vec3 pattern_colour(PaintPattern pattern, glm::vec3 base, glm::vec3 accent, float u, float v,
                         float aa) {
    switch (pattern) {
        case PaintPattern::Solid:
            return base;
        case PaintPattern::Stripes: {
            // The pin lines are the accent lightened by 35 % white, and sit above and below the
            // broad band with a gap of 0.025 in v on either side where the base shows.
            const glm::vec3 pin = glm::mix(accent, glm::vec3(1.0f), 0.35f);
            glm::vec3 c = glm::mix(base, accent, band(v, 0.55f, 0.70f, aa));
            c = glm::mix(c, pin, band(v, 0.505f, 0.525f, aa));
            return glm::mix(c, pin, band(v, 0.725f, 0.745f, aa));
        }
        case PaintPattern::Chevrons: {
            glm::vec3 c = glm::mix(base, accent, band(v, 0.32f, 0.345f, aa));
            c = glm::mix(c, accent, band(v, 0.775f, 0.80f, aa));
            // Four chevrons across the face, pointing forward (towards u = 0); g is the signed
            // distance from the middle of the nearest chevron, in chevron periods.
            constexpr float kPerFace = 4.0f;
            // Moving away from v = 0.56 lowers w, so a constant w needs a larger u there: the arms
            // sweep back and the tip is the part nearest u = 0.
            const float w = u * kPerFace - std::abs(v - 0.56f) * 1.8f;
            // g always lands in [-0.5, 0.5) and is zero where w is a whole number plus 0.25. For w
            // = 1.3, floor(1.55) is 1 and g is 0.05, well inside the arm's half width of 0.22. The
            // blur is multiplied by kPerFace below because g counts periods, not u.
            const float g = w - std::floor(w + 0.25f) - 0.25f;
            const float chevron =
                1.0f - glm::smoothstep(0.22f - aa * kPerFace, 0.22f + aa * kPerFace, std::abs(g));
            return glm::mix(c, accent, chevron * band(v, 0.37f, 0.75f, aa));
        }
        case PaintPattern::Flames: {
            const float f = flame_field(u, v);
            constexpr float kOutline = 0.009f;
            const glm::vec3 hot{1.0f, 0.86f, 0.24f};
            // Yellow-hot at the front, turning to the accent colour towards the tips and edges.
            const float heat = glm::smoothstep(0.04f, 0.62f, u + 2.5f * std::max(0.0f, 0.05f - f));
            const glm::vec3 fill = glm::mix(hot, accent, heat);
            const glm::vec3 outline = glm::mix(accent, glm::vec3(0.0f), 0.6f);
            glm::vec3 c = glm::mix(base, outline, glm::smoothstep(-aa, aa, f + kOutline));
            return glm::mix(c, fill, glm::smoothstep(-aa, aa, f - kOutline));
        }
    }
    // Reached only by a value outside the cases above, which then paints plain base colour.
    return base;
}

// --- Text ------------------------------------------------------------------------------------

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    // make_sign_texture treats both as a font that will not load.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The lead byte promises `extra` more bytes, and this checks that the last of them lies
        // within the text before the loop reads any. A lone 0xC3 at the end fails here.
        bool ok = i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            ok = (c & 0xC0) == 0x80;
            // Each continuation byte adds its low six bits. E2 82 AC starts as 2, becomes 0x82,
            // then 0x20AC, the euro sign.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only the lead byte is skipped, so a good character after a broken sequence survives:
            // C3 followed by 'A' gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Glyphs are kept in font units until the whole text has been measured, because the scale to
// pixels depends on the size of the finished block.
struct PlacedGlyph {
    char32_t codepoint;
    float x;  // pen position, font units
    float y;  // baseline, font units, growing downwards
};

// Signed distance (pixels) to a rounded rectangle centred at c with half extents `half`.
float rounded_box_distance(glm::vec2 p, glm::vec2 c, glm::vec2 half, float radius) {
    // q is the point's offset from the centre of the corner circle, folded into one quadrant. At
    // the centre of a box with half extents (100, 50) and radius 12, q is (-88, -38) and the
    // result is -38 - 12 = -50, the distance to the nearest side.
    const glm::vec2 q = glm::abs(p - c) - half + glm::vec2(radius);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

}  // namespace

// Blends the hashed values of the four lattice corners round p. The corner indices are wrapped, so
// the last cell blends into the first and the noise repeats after `period` cells in both
// directions. The result stays in the range of the hash.
float tiled_value_noise(glm::vec2 p, int period, std::uint32_t seed) {
    period = std::max(period, 1);
    // floor, not a plain cast, so negative coordinates find the cell to their left. The fractions
    // are taken before wrapping and do not depend on the period.
    const float fx = std::floor(p.x);
    const float fy = std::floor(p.y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = fade(p.x - fx);
    const float ty = fade(p.y - fy);
    const auto x0 = static_cast<std::uint32_t>(wrap(ix, period));
    const auto x1 = static_cast<std::uint32_t>(wrap(ix + 1, period));
    const auto y0 = static_cast<std::uint32_t>(wrap(iy, period));
    const auto y1 = static_cast<std::uint32_t>(wrap(iy + 1, period));
    const float top = glm::mix(hash_unit(x0, y0, seed), hash_unit(x1, y0, seed), tx);
    const float bottom = glm::mix(hash_unit(x0, y1, seed), hash_unit(x1, y1, seed), tx);
    return glm::mix(top, bottom, ty);
}

// Fills the area with `cells` lattice cells along both sides, sampled at texel centres, so
// opposite edges join when the image is tiled. On a non-square image the cells are stretched. With
// 4 cells a 256-texel side has 64 texels per cell in the first octave.
std::vector<float> make_noise(int width, int height, int cells, int octaves, std::uint32_t seed) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("make_noise: sizes must be positive");
    cells = std::max(cells, 1);
    // At least one octave avoids the zero division in fbm, and at most 16 limits its shift of the
    // period to 15 bits.
    octaves = std::clamp(octaves, 1, 16);
    std::vector<float> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const glm::vec2 p{(static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                              (static_cast<float>(y) + 0.5f) / static_cast<float>(height)};
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)] =
                fbm(p * static_cast<float>(cells), cells, octaves, seed);
        }
    }
    return out;
}

// The pattern is averaged from four samples first and the lighting is applied once per texel
// afterwards, so the sheen and the flake are not part of the pattern. A size below 1 throws from
// blank_image.
Image make_paint_texture(PaintPattern pattern, glm::vec3 base, glm::vec3 accent, int size) {
    Image image = blank_image(size, size);
    const float pixel = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // 2 x 2 supersampling keeps the pattern edges smooth at any size.
            glm::vec3 c(0.0f);
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    const float u =
                        (static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(sx)) * pixel;
                    const float v =
                        (static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(sy)) * pixel;
                    // The samples lie at 0.25 and 0.75 of the texel, half a texel apart, so the
                    // softening handed to the pattern is half a texel too.
                    c += pattern_colour(pattern, base, accent, u, v, 0.5f * pixel);
                }
            }
            c *= 0.25f;
            const float u = (static_cast<float>(x) + 0.5f) * pixel;
            const float v = (static_cast<float>(y) + 0.5f) * pixel;
            // Clear coat: lit from the sky above, a soft horizon reflection across the upper third.
            const float shade = 0.82f + 0.24f * std::pow(1.0f - v, 1.5f);
            const float sheen = 0.13f * std::exp(-std::pow((v - 0.22f - 0.05f * u) / 0.07f, 2.0f));
            // Metal flake: a per-texel sparkle, too fine to read as a pattern.
            const float speck = 0.03f * (hash_unit(static_cast<std::uint32_t>(x),
                                                   static_cast<std::uint32_t>(y), 0x5eedU) -
                                         0.5f);
            // The shade multiplies the paint, from 1.06 at the top to 0.82 at the bottom, while
            // the sheen is added, so it shows even on black paint. Sums above 1 are clamped by
            // put_pixel.
            put_pixel(image, x, y, c * (shade + speck) + glm::vec3(sheen));
        }
    }
    return image;
}

// u runs across the road and v along it. The noise wraps and the dash stays clear of v = 0 and v =
// 1, so copies can be laid end to end along v, giving dashes and gaps of equal length.
Image make_road_texture(int size) {
    Image image = blank_image(size, size);
    const float pixel = 1.0f / static_cast<float>(size);
    // Patches are broad, with 4 cells across the texture; wear uses 24 small cells, so the paint
    // breaks up on a finer scale than the asphalt. Different seeds keep the two fields unrelated.
    const std::vector<float> patches = make_noise(size, size, 4, 5, 0x0a5fa17U);
    const std::vector<float> wear = make_noise(size, size, 24, 2, 0x0bad1e5U);
    const glm::vec3 white{0.90f, 0.90f, 0.87f};
    const glm::vec3 yellow{0.95f, 0.76f, 0.16f};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                  static_cast<std::size_t>(x);
            const float u = (static_cast<float>(x) + 0.5f) * pixel;
            const float v = (static_cast<float>(y) + 0.5f) * pixel;
            // Asphalt: blotchy repairs, aggregate grit, and tyres polishing two darker paths.
            const float grit =
                hash_unit(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0x6a1dU);
            float grey = 0.20f + 0.10f * (patches[i] - 0.5f) + 0.07f * (grit - 0.5f);
            // The grit is uniform, so about 1.5 % of the texels pass this threshold.
            if (grit > 0.985f) grey += 0.10f;  // a pale stone here and there
            // The two wheel paths are bell curves centred at u = 0.27 and 0.73, inside the lanes
            // either side of the centre line.
            const float paths = std::exp(-std::pow((u - 0.27f) / 0.07f, 2.0f)) +
                                std::exp(-std::pow((u - 0.73f) / 0.07f, 2.0f));
            grey -= 0.025f * paths;
            glm::vec3 c{grey, grey, grey * 1.03f};

            // Paint, worn thin in places by traffic.
            const float worn = glm::smoothstep(0.35f, 0.65f, wear[i]) * 0.22f +
                               0.08f * hash_unit(static_cast<std::uint32_t>(x),
                                                 static_cast<std::uint32_t>(y), 0x9a1U);
            const float aa = pixel;
            const float edges = band(u, 0.035f, 0.075f, aa) + band(u, 0.925f, 0.965f, aa);
            const float dash = band(u, 0.485f, 0.515f, aa) * band(v, 0.25f, 0.75f, aa);
            // worn stays below 0.22 + 0.08 = 0.30, so at full coverage the lines keep more than 70
            // % of their paint colour.
            c = glm::mix(c, white, edges * (1.0f - worn));
            c = glm::mix(c, yellow, dash * (1.0f - worn));
            put_pixel(image, x, y, c);
        }
    }
    return image;
}

Image make_grass_texture(int size) {
    Image image = blank_image(size, size);
    // Clumps choose between dark and light green, and the broader, separately seeded dry field
    // adds straw on top, so dry areas cross clumps and hollows alike.
    const std::vector<float> clumps = make_noise(size, size, 6, 5, 0x6a55U);
    const std::vector<float> dry = make_noise(size, size, 3, 4, 0xd1e5U);
    const glm::vec3 dark{0.11f, 0.27f, 0.06f};
    const glm::vec3 light{0.33f, 0.55f, 0.14f};
    const glm::vec3 straw{0.52f, 0.56f, 0.22f};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                  static_cast<std::size_t>(x);
            // fbm clusters around 0.5; stretch it so clumps and hollows read at a distance.
            const float t = std::clamp((clumps[i] - 0.5f) * 2.2f + 0.5f, 0.0f, 1.0f);
            glm::vec3 c = glm::mix(dark, light, t);
            // Only dry values above 0.56 take any straw, and even the driest spot keeps 55 % of
            // its green.
            c = glm::mix(c, straw, 0.45f * glm::smoothstep(0.56f, 0.72f, dry[i]));
            // Blades: texel noise smeared over three rows, so it reads as upright streaks.
            float blade = 0.0f;
            for (int k = 0; k < 3; ++k) {
                // Vertical neighbours share two of their three samples, which makes the streaks,
                // while columns are independent. Wrapping the row lets the last row read rows 0
                // and 1, so the streaks carry on across the tiled edge.
                blade += hash_unit(static_cast<std::uint32_t>(x),
                                   static_cast<std::uint32_t>(wrap(y + k, size)), 0xb1adeU);
            }
            c *= 0.80f + 0.40f * blade / 3.0f;
            put_pixel(image, x, y, c);
        }
    }
    return image;
}

// Returns the first font file found, or an empty path when there is none. The file name is the
// outermost loop, so a bold face in the last directory still beats a regular one in the first;
// bold falls back to regular.
std::filesystem::path find_default_font(FontWeight weight) {
    std::vector<std::filesystem::path> data_dirs;
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    std::string dirs = xdg != nullptr && *xdg != '\0' ? xdg : "/usr/local/share:/usr/share";
    // Splits the list at colons. When no colon is left, end becomes the string's size, and start
    // then moves one past it and ends the loop. Empty entries, as in "a::b", are dropped.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) data_dirs.emplace_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    // Debian's fonts-dejavu-core first, then where other distributions put DejaVu.
    constexpr const char* kFontDirs[] = {"fonts/truetype/dejavu", "fonts/TTF", "fonts/dejavu",
                                         "fonts/dejavu-sans-fonts", "fonts/truetype"};
    std::vector<const char*> names;
    if (weight == FontWeight::Bold) names.push_back("DejaVuSans-Bold.ttf");
    names.push_back("DejaVuSans.ttf");
    for (const char* name : names) {
        for (const auto& dir : data_dirs) {
            for (const char* sub : kFontDirs) {
                const std::filesystem::path candidate = dir / sub / name;
                // The error code form keeps an unreadable directory from throwing; the search
                // simply moves on.
                std::error_code ec;
                if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
            }
        }
    }
    return {};
}

RowPainter sign_painter(std::string_view text, glm::vec3 background, glm::vec3 text_colour,
                        int width, int height, const std::filesystem::path& font_path) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("image sizes must be positive");
    const std::filesystem::path path =
        font_path.empty() ? find_default_font(FontWeight::Bold) : font_path;
    if (path.empty()) throw std::runtime_error("make_sign_texture: no DejaVu Sans font installed");
    std::vector<std::uint8_t> font_data = read_file(path);
    stbtt_fontinfo font{};
    const int offset = font_data.empty() ? -1 : stbtt_GetFontOffsetForIndex(font_data.data(), 0);
    if (offset < 0 || stbtt_InitFont(&font, font_data.data(), offset) == 0) {
        throw std::runtime_error("make_sign_texture: cannot load font " + path.string());
    }

    // Lay the text out in font units, then measure its ink so each line and the whole block can
    // be centred exactly.
    int ascent = 0;
    int descent = 0;
    int line_gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &line_gap);
    const float line_height = static_cast<float>(ascent - descent + line_gap);
    struct Line {
        std::size_t first = 0;  // into glyphs
        float ink_left = 1e30f;
        float ink_right = -1e30f;
    };
    std::vector<PlacedGlyph> glyphs;
    std::vector<Line> lines(1);
    float pen_x = 0.0f;
    float baseline = 0.0f;
    char32_t previous = 0;
    float ink_top = 1e30f;
    float ink_bottom = -1e30f;
    for (char32_t cp : decode_utf8(text)) {
        if (cp == U'\n') {
            pen_x = 0.0f;
            baseline += line_height;
            previous = 0;
            lines.push_back({glyphs.size()});
            continue;
        }
        const int c = static_cast<int>(cp);
        if (previous != 0) {
            pen_x += static_cast<float>(
                stbtt_GetCodepointKernAdvance(&font, static_cast<int>(previous), c));
        }
        int advance = 0;
        int bearing = 0;
        stbtt_GetCodepointHMetrics(&font, c, &advance, &bearing);
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        if (stbtt_GetCodepointBox(&font, c, &x0, &y0, &x1, &y1) != 0) {
            // Font boxes grow upwards; the layout grows downwards.
            Line& line = lines.back();
            line.ink_left = std::min(line.ink_left, pen_x + static_cast<float>(x0));
            line.ink_right = std::max(line.ink_right, pen_x + static_cast<float>(x1));
            ink_top = std::min(ink_top, baseline - static_cast<float>(y1));
            ink_bottom = std::max(ink_bottom, baseline - static_cast<float>(y0));
            glyphs.push_back({cp, pen_x, baseline});
        }
        pen_x += static_cast<float>(advance);
        previous = cp;
    }
    // Centre every line on the widest one; afterwards the block's ink starts at x = 0.
    float block_width = 0.0f;
    for (const Line& line : lines) {
        if (line.ink_right > line.ink_left) {
            block_width = std::max(block_width, line.ink_right - line.ink_left);
        }
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        const std::size_t end = k + 1 < lines.size() ? lines[k + 1].first : glyphs.size();
        const float shift = 0.5f * (block_width - (line.ink_right - line.ink_left)) - line.ink_left;
        for (std::size_t g = line.first; g < end; ++g)
            glyphs[g].x += shift;
    }

    // The plate: a rounded frame in the text colour, inset from the edge, as on real road signs.
    const float unit = static_cast<float>(std::min(width, height));
    const float margin = 0.045f * unit;
    const float frame = 0.035f * unit;
    const glm::vec2 padding{std::max(0.07f * unit, 0.045f * static_cast<float>(width)),
                            0.07f * unit};
    const glm::vec2 centre{0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height)};
    const glm::vec2 outer_half = centre - glm::vec2(margin);
    const float radius = 0.12f * unit;

    // The glyphs' ink, a byte a pixel as stb_truetype draws it (a float a pixel was a megabyte
    // and a half more of the title art's making).
    auto coverage = std::make_shared<std::vector<std::uint8_t>>(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (!glyphs.empty()) {
        const glm::vec2 ink_min{0.0f, ink_top};
        const glm::vec2 ink_size{block_width, ink_bottom - ink_top};
        const glm::vec2 room = 2.0f * (outer_half - glm::vec2(frame) - padding);
        const float scale =
            std::min(room.x / std::max(ink_size.x, 1.0f), room.y / std::max(ink_size.y, 1.0f));
        if (scale > 0.0f) {
            const glm::vec2 origin = centre - 0.5f * ink_size * scale - ink_min * scale;
            std::vector<unsigned char> bitmap;
            for (const PlacedGlyph& g : glyphs) {
                const float gx = origin.x + g.x * scale;
                const float gy = origin.y + g.y * scale;
                const float fx = std::floor(gx);
                const float fy = std::floor(gy);
                const int c = static_cast<int>(g.codepoint);
                int bx0 = 0;
                int by0 = 0;
                int bx1 = 0;
                int by1 = 0;
                stbtt_GetCodepointBitmapBoxSubpixel(&font, c, scale, scale, gx - fx, gy - fy, &bx0,
                                                    &by0, &bx1, &by1);
                const int bw = bx1 - bx0;
                const int bh = by1 - by0;
                if (bw <= 0 || bh <= 0) continue;
                bitmap.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
                stbtt_MakeCodepointBitmapSubpixel(&font, bitmap.data(), bw, bh, bw, scale, scale,
                                                  gx - fx, gy - fy, c);
                for (int y = 0; y < bh; ++y) {
                    const int iy = static_cast<int>(fy) + by0 + y;
                    if (iy < 0 || iy >= height) continue;
                    for (int x = 0; x < bw; ++x) {
                        const int ix = static_cast<int>(fx) + bx0 + x;
                        if (ix < 0 || ix >= width) continue;
                        std::uint8_t& dst = (*coverage)[static_cast<std::size_t>(iy) *
                                                            static_cast<std::size_t>(width) +
                                                        static_cast<std::size_t>(ix)];
                        // Overlapping glyphs (tight kerning) must not add up past full ink.
                        dst = std::max(
                            dst, bitmap[static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) +
                                        static_cast<std::size_t>(x)]);
                    }
                }
            }
        }
    }

    // The font is done with: only the ink is kept for painting the rows.
    return [coverage, background, text_colour, width, height, centre, outer_half, radius, frame](
               int y, std::span<std::uint8_t> row) {
        const std::uint8_t* ink_row =
            coverage->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const glm::vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            const float d = rounded_box_distance(p, centre, outer_half, radius);
            // Inside the frame's outer edge and outside its inner edge, antialiased over a pixel.
            const float ring =
                std::clamp(0.5f - d, 0.0f, 1.0f) * std::clamp(0.5f + d + frame, 0.0f, 1.0f);
            // Retroreflective sheeting is a touch brighter towards the top.
            const glm::vec3 c = background * (1.03f - 0.06f * p.y / static_cast<float>(height));
            const float ink = std::max(ring, static_cast<float>(ink_row[x]) / 255.0f);
            const glm::vec3 colour = glm::mix(c, text_colour, ink);
            std::uint8_t* out = &row[static_cast<std::size_t>(x) * 4];
            out[0] = to_byte(colour.r);
            out[1] = to_byte(colour.g);
            out[2] = to_byte(colour.b);
            out[3] = 255;
        }
    };
}

Image make_sign_texture(std::string_view text, glm::vec3 background, glm::vec3 text_colour,
                        int width, int height, const std::filesystem::path& font_path) {
    return paint_image(width, height,
                       sign_painter(text, background, text_colour, width, height, font_path));
}

// Rejects an image whose buffer does not match its sizes, because the encoder would read width *
// height * 4 bytes regardless. A failed write also returns false.
bool save_png(const Image& image, const std::filesystem::path& path) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return false;
    }
    return stbi_write_png(path.string().c_str(), image.width, image.height, 4, image.rgba.data(),
                          image.width * 4) != 0;
}

namespace {

// Hands the whole pages of `bytes` past its size back to the system while keeping its capacity:
// a picture packed to half its bytes in its own buffer then holds only the half it uses, with no
// second buffer to copy into (for a moment both). Those bytes are never read; written again
// (the vector grown), they start as zeros. Where there is no such call, the pages stay.
void release_pages_past_size(std::vector<std::uint8_t>& bytes) {
#if defined(__linux__)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from =
        (reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) + page - 1) / page * page;
    const auto to = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.capacity()) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)bytes;
#endif
}

// Row y of `width` RGBA texels at `rgba` packed to RGB 5:6:5 at `out` (two bytes a texel), with
// the 4 x 4 ordered dither of the row's place in the picture. `out` may be `rgba` itself, or
// anywhere up to it: texel x's two bytes go where its four were read from or before, so going
// forwards nothing is overwritten before it is read.
void pack_rgb565_row(const std::uint8_t* rgba, int width, int y, std::uint8_t* out) {
    // Bayer's 4 x 4 thresholds: each a sixteenth of a step apart, spread so that neighbours differ.
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const auto quantize = [](std::uint8_t value, int levels, int threshold) {
        // floor(value / 255 * levels + (threshold + 0.5) / 16), in integers.
        const int q = (value * levels * 32 + 255 * (2 * threshold + 1)) / (255 * 32);
        return std::min(q, levels);
    };
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* px = rgba + 4 * static_cast<std::size_t>(x);
        const int t = kBayer[y & 3][x & 3];
        const auto texel =
            static_cast<std::uint16_t>((quantize(px[0], 31, t) << 11) |
                                       (quantize(px[1], 63, t) << 5) | quantize(px[2], 31, t));
        std::memcpy(out + 2 * static_cast<std::size_t>(x), &texel, sizeof texel);
    }
}

// Row `dst` (dst_width texels) of the next mip level from the two rows `a` and `b` (width texels
// each, the same row twice where the picture is one row high): a 2 x 2 box filter, a side of
// length 1 clamping both taps onto the same texel.
void halve_rows(const std::uint8_t* a, const std::uint8_t* b, int width, std::uint8_t* dst,
                int dst_width) {
    for (int x = 0; x < dst_width; ++x) {
        const auto x0 = static_cast<std::size_t>(std::min(2 * x, width - 1)) * 4;
        const auto x1 = static_cast<std::size_t>(std::min(2 * x + 1, width - 1)) * 4;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const unsigned sum = unsigned{a[x0 + ch]} + a[x1 + ch] + b[x0 + ch] + b[x1 + ch];
            dst[static_cast<std::size_t>(x) * 4 + ch] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> pack_rgb565_dithered(Image&& image) {
    std::vector<std::uint8_t> bytes = std::move(image.rgba);
    const std::size_t texels =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::size_t first =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        pack_rgb565_row(&bytes[4 * first], image.width, y, &bytes[2 * first]);
    }
    bytes.resize(2 * texels);
    release_pages_past_size(bytes);
    return bytes;
}

Image paint_image(int width, int height, const RowPainter& paint) {
    Image image = blank_image(width, height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        paint(y, {image.rgba.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes});
    return image;
}

Image half_image(const Image& src) {
    Image dst = blank_image(std::max(src.width / 2, 1), std::max(src.height / 2, 1));
    const auto src_row = [&src](int y) {
        return src.rgba.data() + static_cast<std::size_t>(std::min(y, src.height - 1)) *
                                     static_cast<std::size_t>(src.width) * 4;
    };
    for (int y = 0; y < dst.height; ++y)
        halve_rows(
            src_row(2 * y), src_row(2 * y + 1), src.width,
            dst.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dst.width) * 4,
            dst.width);
    return dst;
}

TextureLevels texture_levels(Image picture, int drop, bool mipmapped, bool pack) {
    TextureLevels out;
    Image level = std::move(picture);
    for (int index = 0;; ++index) {
        const bool smallest = level.width <= 1 && level.height <= 1;
        const bool kept = index >= drop || smallest;
        const bool more = !smallest && (!kept || mipmapped);
        Image next = more ? half_image(level) : Image{};
        if (kept) {
            // Packed in its own buffer once the next level is made from it: its 32-bit pixels
            // are not needed any more.
            if (pack) out.packed.push_back(pack_rgb565_dithered(std::move(level)));
            out.levels.push_back(std::move(level));
        }
        if (!more) break;
        level = std::move(next);
    }
    return out;
}

TextureLevels texture_levels(int width, int height, const RowPainter& paint, int drop,
                             bool mipmapped, bool pack) {
    if (!pack || drop > 0)
        return texture_levels(paint_image(width, height, paint), drop, mipmapped, pack);
    if (width <= 0 || height <= 0) throw std::invalid_argument("image sizes must be positive");
    const bool more = mipmapped && (width > 1 || height > 1);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height) * 2);
    Image next = more ? blank_image(std::max(width / 2, 1), std::max(height / 2, 1)) : Image{};
    // This row and the one before it, which the next level is made from.
    std::vector<std::uint8_t> rows(2 * row_bytes);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(y & 1) * row_bytes;
        paint(y, {row, row_bytes});
        pack_rgb565_row(
            row, width, y,
            packed.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 2);
        // A picture one row high makes its next level from that row twice; one of an odd height
        // leaves its last row out of it, as half_image does.
        if (more && ((y & 1) == 1 || height == 1)) {
            // rows holds the even row first: the one before this, or this one.
            halve_rows(rows.data(), row, width,
                       next.rgba.data() + static_cast<std::size_t>(y / 2) *
                                              static_cast<std::size_t>(next.width) * 4,
                       next.width);
        }
    }
    TextureLevels out;
    out.levels.push_back(Image{width, height, {}});
    out.packed.push_back(std::move(packed));
    if (more) {
        TextureLevels rest = texture_levels(std::move(next), 0, true, true);
        for (auto& level : rest.levels)
            out.levels.push_back(std::move(level));
        for (auto& p : rest.packed)
            out.packed.push_back(std::move(p));
    }
    return out;
}

// Works in coordinates from -1 to 1 with the origin at the wheel's centre, and layers the rim,
// then the spokes, then the hub. Where none of them reaches, alpha is 0.
Image make_steering_wheel_texture(glm::vec3 rim, glm::vec3 hub, int size) {
    Image img;
    img.width = size;
    img.height = size;
    img.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
    const float half = 0.5f * static_cast<float>(size);
    // Radii as fractions of the half size; the spokes point left, right and down, as a truck's do.
    constexpr float kRimOuter = 0.98f, kRimInner = 0.78f, kHub = 0.26f, kSpokeHalfWidth = 0.09f;
    const float spoke_angles[] = {0.0f, kPi, 0.5f * kPi};  // screen y grows downwards
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float px = (static_cast<float>(x) + 0.5f - half) / half;
            const float py = (static_cast<float>(y) + 0.5f - half) / half;
            const float r = std::sqrt(px * px + py * py);
            glm::vec3 c(0.0f);
            float alpha = 0.0f;
            // Coverage with a one-pixel soft edge, so the wheel does not shimmer when it turns.
            const float px_size = 1.0f / half;
            auto edge = [px_size](float inside_by) {
                // Gives one half exactly on the edge. At size 200 a pixel is 0.01 wide, so
                // coverage is full from 0.005 inside and gone from 0.005 outside.
                return std::clamp(inside_by / px_size + 0.5f, 0.0f, 1.0f);
            };
            const float rim_a = std::min(edge(kRimOuter - r), edge(r - kRimInner));
            if (rim_a > 0.0f) {
                // A little shading across the rim makes it read as a tube.
                const float t = (r - kRimInner) / (kRimOuter - kRimInner);
                c = rim * (0.75f + 0.45f * std::sin(t * kPi));
                alpha = rim_a;
            }
            if (r < kRimInner) {
                for (float a : spoke_angles) {
                    const float along = px * std::cos(a) + py * std::sin(a);
                    const float across = std::abs(-px * std::sin(a) + py * std::cos(a));
                    // across is the distance to an endless line through the centre, so without
                    // this test the downward spoke would also appear above the hub.
                    if (along <= 0.0f) continue;
                    const float spoke_a = edge(kSpokeHalfWidth - across);
                    // The larger coverage wins instead of being added, so a spoke takes over from
                    // the rim's fading inner edge without a gap between them.
                    if (spoke_a > alpha) {
                        c = rim * 0.85f;
                        alpha = spoke_a;
                    }
                }
                const float hub_a = edge(kHub - r);
                if (hub_a > 0.0f) {
                    // The hub is blended over whatever is there, so it hides the place where the
                    // spokes meet.
                    c = glm::mix(c, hub, hub_a);
                    alpha = std::max(alpha, hub_a);
                }
            }
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            img.rgba[i] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            img.rgba[i + 1] =
                static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            img.rgba[i + 2] =
                static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            img.rgba[i + 3] = static_cast<std::uint8_t>(alpha * 255.0f + 0.5f);
        }
    }
    return img;
}

// Finds the signed distance from each texel centre to a polygon pointing up, then uses it twice:
// once for the fill and once, pushed out by kOutline, for the border.
Image make_arrow_texture(glm::vec3 fill, glm::vec3 outline, int size) {
    Image img;
    img.width = size;
    img.height = size;
    img.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
    // The arrow's outline in the unit square (x right, y down): a broad head over a shaft.
    static const glm::vec2 shape[] = {{0.5f, 0.06f},  {0.92f, 0.5f}, {0.66f, 0.5f}, {0.66f, 0.94f},
                                      {0.34f, 0.94f}, {0.34f, 0.5f}, {0.08f, 0.5f}};
    // Must equal the number of points in shape, as the loop below walks the edges by this count.
    constexpr int kCorners = 7;
    constexpr float kOutline = 0.06f;  // of the size
    const float px = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec2 p((static_cast<float>(x) + 0.5f) * px,
                              (static_cast<float>(y) + 0.5f) * px);
            // Signed distance to the polygon: negative inside (even-odd crossing test).
            float nearest = 1e9f;
            bool inside = false;
            // j trails i by one and starts at the last corner, so the first edge handled is the
            // one that closes the polygon.
            for (int i = 0, j = kCorners - 1; i < kCorners; j = i++) {
                const glm::vec2 a = shape[j], b = shape[i];
                const glm::vec2 ab = b - a;
                // Clamping holds the nearest point on the edge itself, not on its extension. It
                // also rounds the outer corners of the border.
                const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
                nearest = std::min(nearest, glm::length(p - (a + ab * t)));
                // Counts the edges crossed by a ray towards +x; an odd count means inside. The
                // first test fails for horizontal edges, so ab.y is never zero in the division.
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ab.x / ab.y)
                    inside = !inside;
            }
            const float d = inside ? -nearest : nearest;
            // Coverage with a one-pixel soft edge, outline around the fill.
            const float alpha = std::clamp((kOutline - d) / px + 0.5f, 0.0f, 1.0f);
            const float in_fill = std::clamp(-d / px + 0.5f, 0.0f, 1.0f);
            // Transparent texels also carry the outline colour, so filtering at the border does
            // not pull in a foreign tint.
            const glm::vec3 c = glm::mix(outline, fill, in_fill);
            img.set(x, y, c, alpha);
        }
    }
    return img;
}

}  // namespace hr
