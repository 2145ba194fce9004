#include "content/texture_vehicle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "content/mesh_builder_vehicle.hpp"

// libstb ships this compiled; only the declarations are wanted here.
#include <stb_truetype.h>

namespace hr {

namespace {

constexpr float kDialSweepDeg = 240.0f;  // as the needle's, vehicle/truck_model.hpp

glm::vec3 texel_colour(const Image& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return glm::vec3(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]) / 255.0f;
}

// 1 inside [lo, hi], 0 outside, blended over `aa` either side.
float in_band(float x, float lo, float hi, float aa) {
    return std::clamp((x - lo) / aa + 0.5f, 0.0f, 1.0f) *
           std::clamp((hi - x) / aa + 0.5f, 0.0f, 1.0f);
}

float wrap01(float x) {
    return x - std::floor(x);
}

// The tread: blocks in a chevron across the tyre, two grooves round it, the shoulders darker.
// `u` runs round the tyre, `t` across it (0 and 1 the shoulders); a pixel is `px_u` and `px_t` of
// them.
glm::vec3 tread_texel(float u, float t, float px_u, float px_t) {
    constexpr float kBlocks = 22.0f;
    constexpr glm::vec3 kRubber{0.11f, 0.11f, 0.115f};
    constexpr glm::vec3 kGroove{0.03f, 0.03f, 0.032f};
    const float across = std::abs(t - 0.5f);
    const float phase = wrap01(u * kBlocks + 0.6f * across);
    const float lateral =
        in_band(phase, 0.0f, 0.16f, px_u * kBlocks) * in_band(t, 0.07f, 0.93f, px_t);
    const float round = in_band(across, 0.15f, 0.2f, px_t);
    const float groove = std::max(lateral, round);
    // Each block a touch lighter at its leading edge, as worn rubber catches the light.
    const glm::vec3 block = kRubber * (0.9f + 0.25f * (1.0f - phase));
    const glm::vec3 shoulder = kRubber * 0.75f;
    const glm::vec3 face = across > 0.43f ? shoulder : block;
    return glm::mix(face, kGroove, groove);
}

// The side of the wheel at `r` (shares of the tyre's radius) and angle `a` (radians).
glm::vec3 wheel_side_texel(float r, float a, glm::vec3 rim, float px) {
    constexpr glm::vec3 kSidewall{0.075f, 0.075f, 0.08f};
    constexpr glm::vec3 kHole{0.03f, 0.03f, 0.035f};
    const float rim_edge = WheelAtlas::kRimEdge;
    if (r > rim_edge + 0.04f) {
        // The sidewall, with a raised band of lettering and the bead by the rim.
        const float letters =
            in_band(wrap01(a / (2.0f * std::numbers::pi_v<float>)*40.0f), 0.0f, 0.62f, 0.08f) *
            in_band(r, 0.76f, 0.83f, px);
        const float bead = in_band(r, rim_edge + 0.04f, rim_edge + 0.065f, px);
        glm::vec3 c = kSidewall * (0.9f + 0.2f * (r - 0.66f) / 0.25f);
        c = glm::mix(c, glm::vec3(0.16f, 0.16f, 0.17f), letters);
        return glm::mix(c, glm::vec3(0.045f), bead);
    }
    if (r > rim_edge) return rim * 1.08f;  // the rim's flange catches the light
    // The rim: a dished face, brighter outwards, a step where the dish begins.
    glm::vec3 c = rim * (0.78f + 0.3f * r / rim_edge);
    c = glm::mix(c, rim * 0.6f, in_band(r, 0.53f, 0.555f, px));
    // Eight hand holes between the dish and the hub.
    const float spacing = 2.0f * std::numbers::pi_v<float> / 8.0f;
    const float off = (wrap01(a / spacing + 0.5f) - 0.5f) * spacing * r;
    const float hole = std::hypot((r - 0.41f) / 0.075f, off / 0.06f);
    c = glm::mix(c, kHole, std::clamp((1.0f - hole) / (px / 0.06f) + 0.5f, 0.0f, 1.0f));
    if (r > 0.3f) return c;
    // The hub, a darker boss with ten nuts round a centre cap.
    const glm::vec3 hub = rim * 0.5f + glm::vec3(0.05f);
    c = glm::mix(c, hub, in_band(r, -1.0f, 0.28f, px));
    const float nut_spacing = 2.0f * std::numbers::pi_v<float> / 10.0f;
    const float nut_off = (wrap01(a / nut_spacing) - 0.5f) * nut_spacing * 0.2f;
    const float nut = std::hypot(r - 0.2f, nut_off) / 0.032f;
    const glm::vec3 steel{0.86f, 0.86f, 0.88f};
    c = glm::mix(c, steel * (1.1f - 0.4f * nut), std::clamp((1.0f - nut) * 6.0f, 0.0f, 1.0f));
    const glm::vec3 cap = glm::vec3(0.25f) + 0.2f * std::max(0.0f, std::sin(a)) * glm::vec3(1.0f);
    return glm::mix(c, cap, in_band(r, -1.0f, 0.1f, px));
}

struct DialFont {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool ok = false;
};

DialFont load_dial_font() {
    DialFont f;
    const std::filesystem::path path = find_default_font(FontWeight::Bold);
    if (path.empty()) return f;
    std::ifstream in(path, std::ios::binary);
    f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const int offset = f.data.empty() ? -1 : stbtt_GetFontOffsetForIndex(f.data.data(), 0);
    f.ok = offset >= 0 && stbtt_InitFont(&f.info, f.data.data(), offset) != 0;
    return f;
}

// Writes `text` (ASCII) on one line centred on `centre`, its digits `height` pixels tall.
void write_dial_text(Image& image, const DialFont& font, std::string_view text, glm::vec2 centre,
                     float height, glm::vec3 colour) {
    if (!font.ok || text.empty()) return;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&font.info, '0', &x0, &y0, &x1, &y1);
    const float scale = height / static_cast<float>(std::max(y1 - y0, 1));
    float width = 0.0f;
    for (const char ch : text) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, ch, &advance, &bearing);
        width += static_cast<float>(advance) * scale;
    }
    float pen = centre.x - 0.5f * width;
    const float baseline = centre.y + 0.5f * height;
    std::vector<unsigned char> bitmap;
    for (const char ch : text) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, ch, &advance, &bearing);
        int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        stbtt_GetCodepointBitmapBox(&font.info, ch, scale, scale, &bx0, &by0, &bx1, &by1);
        const int bw = bx1 - bx0, bh = by1 - by0;
        if (bw > 0 && bh > 0) {
            bitmap.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
            stbtt_MakeCodepointBitmap(&font.info, bitmap.data(), bw, bh, bw, scale, scale, ch);
            for (int y = 0; y < bh; ++y) {
                for (int x = 0; x < bw; ++x) {
                    const int ix = static_cast<int>(std::lround(pen)) + bx0 + x;
                    const int iy = static_cast<int>(std::lround(baseline)) + by0 + y;
                    if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) continue;
                    const float ink =
                        bitmap[static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) +
                               static_cast<std::size_t>(x)] /
                        255.0f;
                    image.set_rgb(ix, iy, glm::mix(texel_colour(image, ix, iy), colour, ink));
                }
            }
        }
        pen += static_cast<float>(advance) * scale;
    }
}

// Distance from `p` to the segment from `a` to `b`.
float distance_to_tick(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab));
}

}  // namespace

Image make_wheel_texture(glm::vec3 rim, int size) {
    Image image = blank_image(size, size);
    const float n = static_cast<float>(size);
    const float px = 1.0f / (WheelAtlas::kDiscRadius * n);  // a pixel, in shares of the radius
    const float strip_bottom =
        0.5f * (WheelAtlas::kTreadBottomV + WheelAtlas::kDiscCentre.y - WheelAtlas::kDiscRadius);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec2 uv{(static_cast<float>(x) + 0.5f) / n,
                               (static_cast<float>(y) + 0.5f) / n};
            glm::vec3 c;
            if (uv.y < strip_bottom) {
                const float t = (uv.y - WheelAtlas::kTreadTopV) /
                                (WheelAtlas::kTreadBottomV - WheelAtlas::kTreadTopV);
                c = tread_texel(uv.x, std::clamp(t, 0.0f, 1.0f), 1.0f / n,
                                1.0f / (n * (WheelAtlas::kTreadBottomV - WheelAtlas::kTreadTopV)));
            } else {
                const glm::vec2 d = (uv - WheelAtlas::kDiscCentre) / WheelAtlas::kDiscRadius;
                c = wheel_side_texel(glm::length(d), std::atan2(d.y, d.x), rim, px);
            }
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_glass_texture(int size) {
    Image image = blank_image(size, size);
    const float n = static_cast<float>(size);
    const glm::vec3 sky{0.46f, 0.56f, 0.66f};
    const glm::vec3 shade{0.06f, 0.08f, 0.11f};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / n;
            const float v = (static_cast<float>(y) + 0.5f) / n;
            const float fall = std::clamp(v / 0.85f, 0.0f, 1.0f);
            glm::vec3 c = glm::mix(sky, shade, fall * fall * (3.0f - 2.0f * fall));
            // The horizon's light band, and two sheens across the pane.
            c += 0.05f * in_band(v, 0.38f, 0.46f, 0.04f) * glm::vec3(1.0f);
            const float diagonal = 0.7f * u + v;
            c += 0.1f * in_band(diagonal, 0.5f, 0.6f, 0.03f) * glm::vec3(1.0f);
            c += 0.06f * in_band(diagonal, 0.68f, 0.71f, 0.015f) * glm::vec3(1.0f);
            image.set_rgb(x, y, c);
        }
    }
    return image;
}

Image make_gauge_texture(float full, float step, std::string_view label, int size) {
    Image image = blank_image(size, size);
    const float n = static_cast<float>(size);
    const glm::vec2 centre(0.5f * n);
    const float radius = 0.5f * n;
    const bool hundreds = label.substr(0, 4) == "x100";
    full = std::max(full, 1.0f);
    step = std::clamp(step, full / 40.0f, full);
    // The face: dark, lighter towards the middle; a red band at the top of a rev counter's scale.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec2 p = glm::vec2(x, y) + 0.5f - centre;
            const float r = glm::length(p) / radius;
            glm::vec3 c = glm::vec3(0.035f, 0.04f, 0.05f) + 0.05f * (1.0f - r) * glm::vec3(1.0f);
            if (hundreds) {
                const float beta = std::atan2(p.x, -p.y) * 180.0f / std::numbers::pi_v<float>;
                const float share = (beta + 0.5f * kDialSweepDeg) / kDialSweepDeg;
                const float band =
                    in_band(r, 0.86f, 0.92f, 1.0f / radius) * in_band(share, 0.83f, 1.0f, 0.004f);
                c = glm::mix(c, glm::vec3(0.85f, 0.1f, 0.05f), band);
            }
            image.set_rgb(x, y, c);
        }
    }
    // The ticks: long ones at every step, short ones between.
    const auto direction = [](float share) {
        const float beta =
            (-0.5f * kDialSweepDeg + kDialSweepDeg * share) * std::numbers::pi_v<float> / 180.0f;
        return glm::vec2(std::sin(beta), -std::cos(beta));  // image y runs down
    };
    const int steps = static_cast<int>(std::floor(full / step + 1e-3f));
    for (int half = 0; half <= 2 * steps; ++half) {
        const bool major = half % 2 == 0;
        const glm::vec2 d = direction(0.5f * static_cast<float>(half) * step / full);
        const glm::vec2 a = centre + d * radius * (major ? 0.7f : 0.78f);
        const glm::vec2 b = centre + d * radius * 0.88f;
        const float width = (major ? 0.018f : 0.009f) * n;
        const glm::ivec2 lo = glm::max(glm::ivec2(glm::min(a, b) - width - 1.0f), glm::ivec2(0));
        const glm::ivec2 hi =
            glm::min(glm::ivec2(glm::max(a, b) + width + 1.0f), glm::ivec2(size - 1));
        for (int y = lo.y; y <= hi.y; ++y) {
            for (int x = lo.x; x <= hi.x; ++x) {
                const float dist = distance_to_tick(glm::vec2(x, y) + 0.5f, a, b);
                const float ink = std::clamp(0.5f * width - dist + 0.5f, 0.0f, 1.0f);
                image.set_rgb(x, y, glm::mix(texel_colour(image, x, y), glm::vec3(0.95f), ink));
            }
        }
    }
    // The numbers of the long ticks (every other one on a crowded scale) and the label.
    const DialFont font = load_dial_font();
    const int every = steps > 8 ? 2 : 1;
    for (int i = 0; i <= steps; i += every) {
        const float value = static_cast<float>(i) * step / (hundreds ? 100.0f : 1.0f);
        char text[16];
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(std::lround(value)));
        const glm::vec2 at =
            centre + direction(static_cast<float>(i) * step / full) * radius * 0.54f;
        write_dial_text(image, font, text, at, 0.085f * n, glm::vec3(0.95f));
    }
    write_dial_text(image, font, label, centre + glm::vec2(0.0f, 0.36f * radius), 0.06f * n,
                    glm::vec3(0.6f, 0.62f, 0.65f));
    return image;
}

}  // namespace hr
