#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "content/icon_shapes.hpp"
#include "content/texture_icons.hpp"

namespace hr {

namespace {

float play(glm::vec2 p) {
    return icon::triangle(p, {0.34f, 0.22f}, {0.34f, 0.78f}, {0.8f, 0.5f}) - 0.035f;
}

float pause(glm::vec2 p) {
    return std::min(icon::rounded_box(p, {0.35f, 0.5f}, {0.095f, 0.3f}, 0.04f),
                    icon::rounded_box(p, {0.65f, 0.5f}, {0.095f, 0.3f}, 0.04f));
}

// A garage: a roof over a wall, with a roll-up door of slats.
float garage(glm::vec2 p) {
    const float roof = icon::triangle(p, {0.1f, 0.44f}, {0.5f, 0.12f}, {0.9f, 0.44f}) - 0.025f;
    const float wall = icon::rounded_box(p, {0.5f, 0.64f}, {0.33f, 0.24f}, 0.03f);
    float d =
        std::max(std::min(roof, wall), -icon::rounded_box(p, {0.5f, 0.72f}, {0.21f, 0.18f}, 0.02f));
    for (int i = 0; i < 3; ++i) {
        const float y = 0.62f + 0.1f * static_cast<float>(i);
        d = std::min(d, icon::rounded_box(p, {0.5f, y}, {0.17f, 0.028f}, 0.01f));
    }
    return d;
}

// A cog of eight teeth round a hole.
float settings(glm::vec2 p) {
    const glm::vec2 c{0.5f, 0.5f};
    const glm::vec2 q = p - c;
    const float step = 2.0f * icon::kHalfTurn / 8.0f;
    const float a = std::round(std::atan2(q.y, q.x) / step) * step;
    // The point turned so that the nearest tooth lies along +x.
    const glm::vec2 r{q.x * std::cos(a) + q.y * std::sin(a),
                      -q.x * std::sin(a) + q.y * std::cos(a)};
    const float tooth = icon::rounded_box(r, {0.33f, 0.0f}, {0.09f, 0.07f}, 0.025f);
    return std::max(std::min(icon::circle(p, c, 0.29f), tooth), -icon::circle(p, c, 0.12f));
}

// The power mark: a ring open at the top with a bar through the gap.
float power(glm::vec2 p) {
    const float ring = icon::arc(p, {0.5f, 0.54f}, 0.29f, 0.06f, -icon::kHalfTurn / 2.0f + 0.72f,
                                 1.5f * icon::kHalfTurn - 0.72f);
    return std::min(ring, icon::segment(p, {0.5f, 0.12f}, {0.5f, 0.5f}) - 0.06f);
}

// A video camera, with a play mark cut out of its body.
float video(glm::vec2 p) {
    const float body = icon::rounded_box(p, {0.4f, 0.5f}, {0.3f, 0.23f}, 0.07f);
    const float lens = icon::triangle(p, {0.66f, 0.5f}, {0.92f, 0.3f}, {0.92f, 0.7f}) - 0.02f;
    const float mark = icon::triangle(p, {0.31f, 0.37f}, {0.31f, 0.63f}, {0.52f, 0.5f}) - 0.01f;
    return std::min(std::max(body, -mark), lens);
}

// A loudspeaker's cone with two waves of sound.
float horn(glm::vec2 p) {
    const float box = icon::rounded_box(p, {0.22f, 0.5f}, {0.09f, 0.13f}, 0.02f);
    const glm::vec2 a{0.28f, 0.38f};
    const glm::vec2 b{0.54f, 0.16f};
    const glm::vec2 c{0.54f, 0.84f};
    const glm::vec2 d{0.28f, 0.62f};
    const float cone = std::min(icon::triangle(p, a, b, c), icon::triangle(p, a, c, d)) - 0.015f;
    const float near_wave = icon::arc(p, {0.5f, 0.5f}, 0.2f, 0.04f, -0.75f, 0.75f);
    const float far_wave = icon::arc(p, {0.5f, 0.5f}, 0.34f, 0.04f, -0.8f, 0.8f);
    return std::min({box, cone, near_wave, far_wave});
}

// A photo camera: body, viewfinder bump and a ringed lens.
float camera(glm::vec2 p) {
    const glm::vec2 lens{0.5f, 0.57f};
    const float body = std::min(icon::rounded_box(p, {0.5f, 0.58f}, {0.38f, 0.25f}, 0.07f),
                                icon::rounded_box(p, {0.5f, 0.31f}, {0.14f, 0.07f}, 0.03f));
    return std::min(std::max(body, -icon::circle(p, lens, 0.17f)), icon::circle(p, lens, 0.1f));
}

// A ring turning clockwise with an arrowhead at its end.
float restart(glm::vec2 p) {
    const glm::vec2 c{0.5f, 0.53f};
    constexpr float kRadius = 0.29f;
    const float to = 1.5f * icon::kHalfTurn - 0.42f;
    const float ring = icon::arc(p, c, kRadius, 0.06f, -icon::kHalfTurn / 2.0f + 0.3f, to);
    const glm::vec2 out{std::cos(to), std::sin(to)};
    const glm::vec2 along{-out.y, out.x};
    const glm::vec2 end = c + kRadius * out;
    const float head =
        icon::triangle(p, end + along * 0.16f, end + out * 0.14f, end - out * 0.14f) - 0.012f;
    return std::min(ring, head);
}

// The headlamp mark: a lamp's dome facing left, its beams straight ahead.
float headlights(glm::vec2 p) {
    float d = std::max(icon::circle(p, {0.52f, 0.5f}, 0.31f), 0.52f - p.x);
    for (int i = 0; i < 4; ++i) {
        const float y = 0.29f + 0.14f * static_cast<float>(i);
        d = std::min(d, icon::segment(p, {0.1f, y}, {0.42f, y}) - 0.038f);
    }
    return d;
}

float rate(glm::vec2 p) {
    return icon::star(p, {0.5f, 0.53f}, 0.42f, 0.46f) - 0.02f;
}

// A shield with a tick cut out of it.
float privacy(glm::vec2 p) {
    const float top = icon::rounded_box(p, {0.5f, 0.35f}, {0.31f, 0.2f}, 0.05f);
    const float point = icon::triangle(p, {0.19f, 0.45f}, {0.81f, 0.45f}, {0.5f, 0.9f}) - 0.02f;
    const float tick = std::min(icon::segment(p, {0.35f, 0.48f}, {0.46f, 0.6f}),
                                icon::segment(p, {0.46f, 0.6f}, {0.67f, 0.36f})) -
                       0.05f;
    return std::max(std::min(top, point), -tick);
}

using ShapeFn = float (*)(glm::vec2);

ShapeFn shape_named(const std::string& name) {
    static const std::array<std::pair<const char*, ShapeFn>, 12> shapes{{
        {"play", play},
        {"pause", pause},
        {"garage", garage},
        {"settings", settings},
        {"exit", power},
        {"video", video},
        {"horn", horn},
        {"camera", camera},
        {"restart", restart},
        {"headlights", headlights},
        {"rate", rate},
        {"privacy", privacy},
    }};
    for (const auto& [n, f] : shapes) {
        if (name == n) return f;
    }
    return nullptr;
}

}  // namespace

Image make_glyph_texture(const std::string& name, glm::vec3 color, int size) {
    const ShapeFn shape = shape_named(name);
    if (!shape) throw std::invalid_argument("no icon shape named '" + name + "'");
    Image img = blank_image(size, size);
    const float px = 1.0f / static_cast<float>(size);
    constexpr float kOutline = 0.032f;
    const glm::vec2 shadow_offset{0.012f, 0.03f};
    constexpr float kShadowSoftness = 0.05f;
    const glm::vec3 ink{0.06f, 0.07f, 0.1f};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec2 p((static_cast<float>(x) + 0.5f) * px,
                              (static_cast<float>(y) + 0.5f) * px);
            const float d = shape(p);
            const float d_shadow = shape(p - shadow_offset);
            // A face lit from above, a dark rim round it and a soft shadow below: legible on
            // any button colour and over the driving scene.
            const glm::vec3 face = color * (1.04f - 0.16f * p.y);
            const float body = icon::cover(d, px);
            const float rim = icon::cover(d - kOutline, px);
            const float shade = 0.4f * std::clamp(0.5f - d_shadow / kShadowSoftness, 0.0f, 1.0f);
            const glm::vec3 c = glm::mix(ink, glm::min(face, glm::vec3(1.0f)), body);
            const float alpha = std::max(rim, shade);
            img.set(x, y, c, alpha);
        }
    }
    return img;
}

}  // namespace hr
