#include "content/texture_icons.hpp"

#include <algorithm>
#include <cmath>

namespace hr {

namespace {

// Signed distances in the unit square (x right, y down), negative inside.
float rounded_box(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float radius) {
    const glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(radius);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// Coverage of a shape at distance d with a soft edge one pixel (px) wide.
float cover(float d, float px) {
    return std::clamp(0.5f - d / px, 0.0f, 1.0f);
}

}  // namespace

Image make_padlock_texture(glm::vec3 body, glm::vec3 shackle, int size) {
    Image img;
    img.width = size;
    img.height = size;
    img.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
    // The lock's parts, as fractions of the size.
    const glm::vec2 body_centre{0.5f, 0.665f};
    const glm::vec2 body_half{0.33f, 0.245f};
    constexpr float kBodyRadius = 0.085f;
    const glm::vec2 arc_centre{0.5f, 0.34f};
    constexpr float kArcRadius = 0.19f;
    constexpr float kShackleHalfWidth = 0.06f;
    constexpr float kLegEnd = 0.48f;  // the shackle's legs reach into the body
    constexpr float kOutline = 0.035f;
    const glm::vec3 ink{0.09f, 0.07f, 0.05f};
    const float px = 1.0f / static_cast<float>(size);
    const float body_top = body_centre.y - body_half.y;
    const float body_height = 2.0f * body_half.y;

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec2 p((static_cast<float>(x) + 0.5f) * px,
                              (static_cast<float>(y) + 0.5f) * px);
            const float d_body = rounded_box(p, body_centre, body_half, kBodyRadius);
            // The shackle: the upper half of a ring, then two straight legs down into the body.
            float d_line = std::abs(glm::length(p - arc_centre) - kArcRadius);
            if (p.y > arc_centre.y) {
                const glm::vec2 left{arc_centre.x - kArcRadius, arc_centre.y};
                const glm::vec2 right{arc_centre.x + kArcRadius, arc_centre.y};
                d_line = std::min(segment(p, left, {left.x, kLegEnd}),
                                  segment(p, right, {right.x, kLegEnd}));
            }
            const float d_shackle = d_line - kShackleHalfWidth;
            const float d_lock = std::min(d_body, d_shackle);
            // The keyhole: a round head over a tapering slot.
            const float d_key = std::min(glm::length(p - glm::vec2(0.5f, 0.625f)) - 0.055f,
                                         segment(p, {0.5f, 0.64f}, {0.5f, 0.76f}) - 0.028f);

            // Steel lit from the upper left; the body's face brighter at its top edge.
            const float steel_t = std::clamp((p.x - 0.25f) * 1.6f, 0.0f, 1.0f);
            glm::vec3 c =
                glm::mix(glm::min(shackle * 1.25f, glm::vec3(1.0f)), shackle * 0.7f, steel_t);
            const float down = std::clamp((p.y - body_top) / body_height, 0.0f, 1.0f);
            glm::vec3 face = body * (1.18f - 0.42f * down);
            // A glossy band across the upper part of the body.
            if (down > 0.1f && down < 0.28f) face = glm::mix(face, glm::vec3(1.0f), 0.22f);
            face = glm::min(face, glm::vec3(1.0f));
            c = glm::mix(c, face, cover(d_body, px));
            c = glm::mix(c, ink, cover(d_key, px) * cover(d_body + 0.02f, px));
            // The dark outline round the whole lock, inside the coverage edge.
            c = glm::mix(ink, c, cover(d_lock + kOutline * 0.5f, px));
            const float alpha = cover(d_lock - kOutline * 0.5f, px);

            img.set(x, y, c, alpha);
        }
    }
    return img;
}

}  // namespace hr
