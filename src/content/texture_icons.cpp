#include "content/texture_icons.hpp"

#include <algorithm>
#include <cmath>

#include "content/icon_shapes.hpp"

namespace hr {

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
            const float d_body = icon::rounded_box(p, body_centre, body_half, kBodyRadius);
            // The shackle: the upper half of a ring, then two straight legs down into the body.
            float d_line = std::abs(glm::length(p - arc_centre) - kArcRadius);
            if (p.y > arc_centre.y) {
                const glm::vec2 left{arc_centre.x - kArcRadius, arc_centre.y};
                const glm::vec2 right{arc_centre.x + kArcRadius, arc_centre.y};
                d_line = std::min(icon::segment(p, left, {left.x, kLegEnd}),
                                  icon::segment(p, right, {right.x, kLegEnd}));
            }
            const float d_shackle = d_line - kShackleHalfWidth;
            const float d_lock = std::min(d_body, d_shackle);
            // The keyhole: a round head over a tapering slot.
            const float d_key = std::min(glm::length(p - glm::vec2(0.5f, 0.625f)) - 0.055f,
                                         icon::segment(p, {0.5f, 0.64f}, {0.5f, 0.76f}) - 0.028f);

            // Steel lit from the upper left; the body's face brighter at its top edge.
            const float steel_t = std::clamp((p.x - 0.25f) * 1.6f, 0.0f, 1.0f);
            glm::vec3 c =
                glm::mix(glm::min(shackle * 1.25f, glm::vec3(1.0f)), shackle * 0.7f, steel_t);
            const float down = std::clamp((p.y - body_top) / body_height, 0.0f, 1.0f);
            glm::vec3 face = body * (1.18f - 0.42f * down);
            // A glossy band across the upper part of the body.
            if (down > 0.1f && down < 0.28f) face = glm::mix(face, glm::vec3(1.0f), 0.22f);
            face = glm::min(face, glm::vec3(1.0f));
            c = glm::mix(c, face, icon::cover(d_body, px));
            c = glm::mix(c, ink, icon::cover(d_key, px) * icon::cover(d_body + 0.02f, px));
            // The dark outline round the whole lock, inside the coverage edge.
            c = glm::mix(ink, c, icon::cover(d_lock + kOutline * 0.5f, px));
            const float alpha = icon::cover(d_lock - kOutline * 0.5f, px);

            img.set(x, y, c, alpha);
        }
    }
    return img;
}

Image make_coin_texture(int size) {
    Image img = blank_image(size, size);
    const float px = 1.0f / static_cast<float>(size);
    const glm::vec2 centre{0.5f, 0.5f};
    constexpr float kOuter = 0.47f;  // the coin's edge, fraction of the size
    constexpr float kFace = 0.37f;   // where the rim gives way to the face
    constexpr float kOutline = 0.03f;
    constexpr float kBevel = 0.04f;  // the embossed star's sloping edge
    const glm::vec2 light = glm::normalize(glm::vec2(-0.6f, -0.8f));  // from the upper left
    const glm::vec3 gold{1.0f, 0.77f, 0.16f};
    const glm::vec3 deep{0.72f, 0.43f, 0.05f};
    const glm::vec3 ink{0.3f, 0.16f, 0.02f};
    auto mark = [&](glm::vec2 p) { return icon::star(p, centre, 0.25f, 0.46f); };

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec2 p((static_cast<float>(x) + 0.5f) * px,
                              (static_cast<float>(y) + 0.5f) * px);
            const glm::vec2 from = p - centre;
            const float r = glm::length(from);
            const glm::vec2 out = r > 1e-4f ? from / r : glm::vec2(0.0f);
            const float facing = glm::dot(out, light);  // +1 on the lit side
            glm::vec3 c;
            if (r > kFace) {
                // The rim: a rounded band, bright where it faces the light, with fine milling.
                const float across = (r - kFace) / (kOuter - kFace);
                const float round = std::sin(across * 3.14159265f);
                c = glm::mix(deep, gold, 0.55f + 0.45f * facing) * (0.8f + 0.35f * round);
                const float milling = std::sin(std::atan2(from.y, from.x) * 60.0f);
                if (across > 0.7f) c *= 0.93f + 0.07f * milling;
            } else {
                // The face, sunk below the rim: shaded where the rim's inner wall faces away.
                c = glm::mix(gold, deep, 0.25f - 0.25f * (p.y - 0.5f)) *
                    (1.0f - 0.22f * std::max(facing, 0.0f) * std::pow(r / kFace, 6.0f));
                const float d = mark(p);
                if (d < 0.0f) {
                    // Raised star: its slopes lit by how they face the light, a flat top.
                    const float e = 0.002f;
                    glm::vec2 g{mark(p + glm::vec2(e, 0)) - mark(p - glm::vec2(e, 0)),
                                mark(p + glm::vec2(0, e)) - mark(p - glm::vec2(0, e))};
                    const float gl = glm::length(g);
                    g = gl > 0.0f ? g / gl : glm::vec2(0.0f);
                    const float slope = 1.0f - std::clamp(-d / kBevel, 0.0f, 1.0f);
                    const float lit = 1.08f + 0.55f * slope * glm::dot(g, light);
                    c = glm::mix(c, gold * lit, icon::cover(d, px));
                } else if (d < 0.03f) {
                    // Its shadow on the face, to the lower right.
                    c *= 1.0f - 0.25f * (1.0f - d / 0.03f) * std::max(-facing, 0.0f);
                }
                c = glm::mix(c, deep * 0.8f, icon::cover(std::abs(r - kFace) - 0.006f, px));
            }
            // Shine: a soft diagonal band across the upper left, and a glint on the rim.
            const float band = (p.x + p.y - 0.62f) / 0.12f;
            c += glm::vec3(0.35f) * std::exp(-band * band) *
                 std::clamp(1.0f - r / kOuter, 0.0f, 1.0f);
            const glm::vec2 glint{0.31f, 0.29f};
            c = glm::mix(c, glm::vec3(1.0f),
                         icon::cover(std::min(icon::segment(p, glint - glm::vec2(0.06f, 0),
                                                            glint + glm::vec2(0.06f, 0)),
                                              icon::segment(p, glint - glm::vec2(0, 0.06f),
                                                            glint + glm::vec2(0, 0.06f))) -
                                         0.01f,
                                     px) *
                             0.9f);
            const float d_coin = r - kOuter;
            c = glm::mix(ink, glm::min(c, glm::vec3(1.0f)), icon::cover(d_coin + kOutline, px));
            img.set(x, y, c, icon::cover(d_coin, px));
        }
    }
    return img;
}

}  // namespace hr
