#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/common.hpp>
#include <memory>
#include <stdexcept>
#include <vector>

#include "content/icon_shapes.hpp"
#include "content/texture_backdrop.hpp"
#include "content/texture_gen.hpp"

namespace hr {

namespace {

inline glm::vec3 mix3(glm::vec3 a, glm::vec3 b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// The picture's layout, in units of its height (x from the middle, positive right; y from the
// top, down). The middle 16:9 of it is what a 16:9 screen shows; wider screens see more sky and
// road at the sides.
constexpr float kHorizon = 0.655f;
constexpr float kRoadTop = 0.705f;
constexpr float kRoadBottom = 0.81f;
constexpr float kLane = 0.785f;  // where the wheels touch the road
const glm::vec2 kSun{-0.52f, 0.6f};

// The rig, drawn side on and facing right, in metres from the cab's front at the ground.
constexpr float kRigLength_m = 17.6f;
constexpr float kRigFront = 0.86f;                 // x of the cab's front
constexpr float kRigScale = 0.74f / kRigLength_m;  // picture units per metre

// The sky's colour from the top down to the horizon.
glm::vec3 sky_gradient(float y) {
    const float t = y / kHorizon;
    glm::vec3 c =
        mix3({0.05f, 0.06f, 0.18f}, {0.32f, 0.17f, 0.38f}, glm::smoothstep(0.0f, 0.55f, t));
    c = mix3(c, {0.93f, 0.45f, 0.3f}, glm::smoothstep(0.5f, 0.86f, t));
    return mix3(c, {1.0f, 0.77f, 0.46f}, glm::smoothstep(0.84f, 1.0f, t));
}

// The sun and the clouds over the sky's colour `c`.
glm::vec3 sky(glm::vec3 c, float x, float y) {
    const glm::vec2 d{x - kSun.x, y - kSun.y};
    const float r2 = d.x * d.x * 0.35f + d.y * d.y;
    if (r2 < 0.5f) {
        c += glm::vec3(1.0f, 0.55f, 0.25f) * 0.55f * std::exp(-r2 / 0.03f);
        c = mix3(c, {1.0f, 0.93f, 0.72f}, icon::cover(glm::length(d) - 0.055f, 0.004f));
    }
    // Long clouds lit from below by the low sun.
    const struct {
        float x, y, w, h;
    } clouds[] = {{-0.7f, 0.3f, 0.5f, 0.025f},
                  {0.2f, 0.22f, 0.7f, 0.02f},
                  {0.95f, 0.38f, 0.45f, 0.03f},
                  {-0.15f, 0.45f, 0.6f, 0.018f}};
    for (const auto& k : clouds) {
        const float fx = (x - k.x) / k.w;
        const float fy = (y - k.y) / k.h;
        if (std::abs(fy) > 3.0f || std::abs(fx) > 3.0f) continue;
        const float streak = 0.5f + 0.5f * std::sin(x * 23.0f + k.y * 40.0f) * std::sin(x * 7.0f);
        const float f = std::exp(-fx * fx - fy * fy) * (0.55f + 0.45f * streak);
        const glm::vec3 lit = mix3({0.35f, 0.18f, 0.32f}, {1.0f, 0.6f, 0.48f}, 0.5f + fy * 0.5f);
        c = mix3(c, lit, f * 0.75f);
    }
    return c;
}

float far_ridge(float x) {
    return 0.585f - 0.035f * std::sin(2.7f * x + 1.1f) - 0.02f * std::sin(6.3f * x + 0.4f) -
           0.008f * std::sin(17.0f * x);
}

float near_ridge(float x) {
    return 0.64f - 0.022f * std::sin(1.9f * x + 2.3f) - 0.012f * std::sin(5.1f * x + 1.7f) -
           0.004f * std::sin(23.0f * x);
}

glm::vec3 land(float x, float y, std::uint32_t noise) {
    if (y < kRoadTop) {
        const float t = (y - kHorizon) / (kRoadTop - kHorizon);
        const float grain = static_cast<float>(noise & 255U) / 255.0f;
        return mix3({0.16f, 0.12f, 0.17f}, {0.1f, 0.1f, 0.12f}, t) * (0.92f + 0.1f * grain);
    }
    if (y < kRoadBottom) {
        // Asphalt catching the sky's glow towards the far edge, white edge lines, a dashed
        // centre line.
        glm::vec3 c = mix3({0.3f, 0.22f, 0.25f}, {0.13f, 0.13f, 0.16f},
                           (y - kRoadTop) / (kRoadBottom - kRoadTop));
        c += glm::vec3(0.25f, 0.12f, 0.06f) * std::exp(-(x - kSun.x) * (x - kSun.x) * 4.0f) *
             (1.0f - (y - kRoadTop) / (kRoadBottom - kRoadTop));
        const float px = 0.0025f;
        const float edge =
            std::min(std::abs(y - (kRoadTop + 0.006f)), std::abs(y - (kRoadBottom - 0.006f)));
        c = mix3(c, {0.85f, 0.82f, 0.8f}, icon::cover(edge - 0.0022f, px));
        const float dash = std::fmod(x + 10.0f, 0.16f);
        if (dash < 0.09f)
            c = mix3(c, {0.95f, 0.75f, 0.2f}, icon::cover(std::abs(y - 0.757f) - 0.002f, px));
        return c;
    }
    const float t = (y - kRoadBottom) / (1.0f - kRoadBottom);
    return mix3({0.09f, 0.08f, 0.1f}, {0.03f, 0.03f, 0.05f}, t);
}

struct Paint {
    glm::vec3 color;
    float alpha;
};

void over(Paint& p, glm::vec3 c, float a) {
    p.color = mix3(p.color, c, a);
    p.alpha = std::max(p.alpha, a);
}

float box(glm::vec2 m, float x0, float x1, float y0, float y1, float r = 0.08f) {
    return icon::rounded_box(m, {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f},
                             {(x1 - x0) * 0.5f, (y1 - y0) * 0.5f}, r);
}

// The rig at metre point m (x forward from the cab's front, y up from the ground); px is a
// picture pixel in metres. Dusk light: the side towards us in shade, warm rims along the top.
Paint rig(glm::vec2 m, float px) {
    Paint p{{0.0f, 0.0f, 0.0f}, 0.0f};
    if (m.y > 4.4f || m.x < -17.8f || m.x > 0.35f || (m.y > 4.1f && m.x < -2.7f)) return p;
    const glm::vec3 shade{0.55f, 0.5f, 0.55f};
    const glm::vec3 warm{0.3f, 0.16f, 0.1f};
    auto lit = [&](glm::vec3 paint, float top_m, float y) {
        // Rim light within a few centimetres of a top edge.
        const float rim = std::exp(-std::max(top_m - y, 0.0f) * 9.0f);
        return paint * shade + warm * 0.6f + glm::vec3(1.0f, 0.62f, 0.38f) * rim * 0.35f;
    };
    // The trailer: a box van with ribs, the game's orange band, skirts, legs and a red tail lamp.
    const float van = box(m, -17.6f, -3.9f, 1.25f, 4.0f, 0.06f);
    if (van < px) {
        glm::vec3 c = lit({0.86f, 0.87f, 0.9f}, 4.0f, m.y);
        if (m.y > 2.05f && m.y < 2.5f) c = lit({0.98f, 0.5f, 0.08f}, 4.0f, m.y);
        const float rib = std::fmod(-m.x, 0.9f);
        if (rib < 0.05f) c *= 0.9f;
        c = mix3(c, c * 0.7f, glm::smoothstep(1.6f, 1.25f, m.y));
        over(p, c, icon::cover(van, px));
    }
    over(p, {0.06f, 0.06f, 0.07f}, icon::cover(box(m, -13.0f, -7.2f, 0.85f, 1.25f, 0.02f), px));
    over(p, {0.12f, 0.12f, 0.13f}, icon::cover(box(m, -6.9f, -6.7f, 0.35f, 1.25f, 0.02f), px));
    // The tractor: chassis, tank, cab with a roof fairing, windows, bumper and lamps.
    over(p, {0.05f, 0.05f, 0.06f}, icon::cover(box(m, -6.4f, 0.0f, 0.7f, 1.15f, 0.04f), px));
    const float cab = std::max(box(m, -2.4f, 0.0f, 0.85f, 3.55f, 0.12f),
                               (m.x + 0.18f * (m.y - 3.55f)) - 0.0f);  // a raked front
    if (cab < px) {
        glm::vec3 c = lit({0.8f, 0.1f, 0.06f}, 3.55f, m.y);
        if (m.y > 1.5f && m.y < 1.72f) c = lit({0.98f, 0.8f, 0.15f}, 3.55f, m.y);
        over(p, c, icon::cover(cab, px));
    }
    const float fairing = std::max(
        icon::triangle(m, {-2.4f, 3.5f}, {-2.4f, 4.05f}, {-0.5f, 3.5f}) - 0.04f, -(m.y - 3.45f));
    over(p, lit({0.8f, 0.1f, 0.06f}, 4.05f, m.y), icon::cover(fairing, px));
    // The windows reflect the sunset: bright at their top, dusk purple below.
    const glm::vec3 glass = mix3({0.35f, 0.2f, 0.35f}, {1.0f, 0.62f, 0.42f}, (m.y - 2.3f) / 1.0f);
    over(p, glass, icon::cover(box(m, -1.9f, -0.85f, 2.35f, 3.25f, 0.08f), px));
    over(p, glass * 1.1f,
         icon::cover(
             std::max(box(m, -0.6f, 0.0f, 2.4f, 3.35f, 0.06f), m.x + 0.18f * (m.y - 3.55f) + 0.07f),
             px));
    over(p, {0.55f, 0.55f, 0.6f}, icon::cover(box(m, -1.95f, -1.0f, 0.62f, 1.15f, 0.2f), px));
    over(p, {0.62f, 0.6f, 0.6f}, icon::cover(box(m, -2.62f, -2.5f, 1.2f, 4.35f, 0.03f), px));
    over(p, {0.08f, 0.08f, 0.09f}, icon::cover(box(m, -0.15f, 0.2f, 0.5f, 1.0f, 0.06f), px));
    over(p, {1.0f, 0.95f, 0.8f}, icon::cover(box(m, -0.05f, 0.12f, 1.1f, 1.35f, 0.04f), px));
    over(p, {1.0f, 0.12f, 0.08f}, icon::cover(box(m, -17.7f, -17.5f, 1.3f, 1.55f, 0.03f), px));
    // Wheels: dark tyres round silver rims with a hub.
    for (const float axle : {-1.1f, -4.7f, -6.0f, -14.1f, -15.4f, -16.7f}) {
        const glm::vec2 hub{axle, 0.52f};
        const float tyre = icon::circle(m, hub, 0.52f);
        if (tyre > px) continue;
        glm::vec3 c{0.05f, 0.05f, 0.055f};
        c = mix3(c, {0.62f, 0.6f, 0.62f}, icon::cover(icon::circle(m, hub, 0.3f), px));
        c = mix3(c, {0.25f, 0.24f, 0.25f}, icon::cover(icon::circle(m, hub, 0.1f), px));
        over(p, c, icon::cover(tyre, px));
    }
    return p;
}

}  // namespace

RowPainter menu_backdrop_painter(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("image sizes must be positive");
    // What depends on the column alone: the ridges and the place among the street lamps.
    struct Columns {
        std::vector<float> far, near, lamp;
    };
    auto columns = std::make_shared<Columns>();
    const float h = static_cast<float>(height);
    const float half_w = static_cast<float>(width) * 0.5f / h;
    for (int i = 0; i < width; ++i) {
        const float x = (static_cast<float>(i) + 0.5f) / h - half_w;
        columns->far.push_back(far_ridge(x));
        columns->near.push_back(near_ridge(x));
        columns->lamp.push_back(std::fmod(x + 10.13f, 0.52f) - 0.26f);
    }
    return [columns, width, h, half_w](int j, std::span<std::uint8_t> row) {
        const float px = 1.0f / h;
        const float rig_px_m = px / kRigScale;
        const float y = (static_cast<float>(j) + 0.5f) / h;
        const glm::vec3 row_sky = sky_gradient(y);
        for (int i = 0; i < width; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) / h - half_w;
            const std::uint32_t noise =
                hash32(static_cast<std::uint32_t>(j) * 7919U + static_cast<std::uint32_t>(i));
            glm::vec3 c;
            if (y < kHorizon) {
                c = sky(row_sky, x, y);
                // A few stars high in the dark part.
                if ((noise & 0xFFFU) < 3U && y < 0.3f) c += glm::vec3(0.7f) * (1.0f - y / 0.3f);
                const float fr = columns->far[static_cast<std::size_t>(i)];
                const float nr = columns->near[static_cast<std::size_t>(i)];
                const glm::vec3 haze =
                    mix3({0.5f, 0.3f, 0.42f}, {0.78f, 0.48f, 0.42f}, (y - fr) / (kHorizon - fr));
                c = mix3(c, haze, icon::cover(fr - y, px));
                c = mix3(c, {0.2f, 0.13f, 0.2f}, icon::cover(nr - y, px));
            } else {
                c = land(x, y, noise);
            }
            // Street lamps along the far verge, their heads glowing.
            const float lamp_x = columns->lamp[static_cast<std::size_t>(i)];
            if (y < kRoadTop && y > 0.5f) {
                c = mix3(c, {0.06f, 0.05f, 0.08f},
                         icon::cover(std::abs(lamp_x) - 0.0022f, px) * icon::cover(0.515f - y, px));
                c = mix3(
                    c, {0.06f, 0.05f, 0.08f},
                    icon::cover(
                        icon::segment({lamp_x, y}, {0.0f, 0.516f}, {0.035f, 0.516f}) - 0.002f, px));
            }
            const float glow_d2 = (lamp_x - 0.035f) * (lamp_x - 0.035f) + (y - 0.52f) * (y - 0.52f);
            if (glow_d2 < 0.006f)
                c += glm::vec3(1.0f, 0.75f, 0.4f) * 0.45f * std::exp(-glow_d2 / 0.0004f);
            // The rig, its soft shadow on the road, and its headlamps' beam ahead of it.
            const glm::vec2 m{(x - kRigFront) / kRigScale, (kLane - y) / kRigScale};
            if (m.y > -0.8f && m.y < 4.6f && m.x > -18.2f && m.x < 9.0f) {
                if (m.x > 0.0f && m.y < 2.5f) {
                    const float spread = (m.y - 1.0f + 0.05f * m.x) / (0.25f + 0.12f * m.x);
                    const float beam = m.x * std::exp(-spread * spread - m.x / 5.0f);
                    c += glm::vec3(1.0f, 0.9f, 0.65f) * 0.22f * beam;
                }
                if (m.y < 0.2f && m.x < 0.3f) {
                    c *= 1.0f - 0.45f * std::exp(-m.y * m.y * 8.0f) *
                                    glm::smoothstep(-18.2f, -17.0f, m.x) *
                                    glm::smoothstep(0.6f, -0.2f, m.x);
                }
                if (m.x < 0.3f) {
                    const Paint r = rig(m, rig_px_m);
                    c = mix3(c, r.color, r.alpha);
                }
            }
            // A darker band at the top and the bottom, so the coins and the buttons over it read.
            c *= 1.0f - 0.35f * glm::smoothstep(0.12f, 0.0f, y) -
                 0.3f * glm::smoothstep(0.86f, 1.0f, y);
            std::uint8_t* out = &row[static_cast<std::size_t>(i) * 4];
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<std::uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
            out[3] = 255;
        }
    };
}

Image make_menu_backdrop(int width, int height) {
    return paint_image(width, height, menu_backdrop_painter(width, height));
}

}  // namespace hr
