#pragma once

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

// Signed distances of flat shapes in the unit square of an icon (x right, y down), negative
// inside: what the icons are drawn from, with one pixel of soft edge wherever a distance crosses
// zero. Shared by the padlock, the coin and the buttons' glyphs.
namespace hr::icon {

inline constexpr float kHalfTurn = 3.14159265f;  ///< pi, radians

inline float circle(glm::vec2 p, glm::vec2 centre, float radius) {
    return glm::length(p - centre) - radius;
}

inline float rounded_box(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float radius) {
    const glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(radius);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// Distance to the segment ab (a capsule of radius r is segment(...) - r).
inline float segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// A triangle with corners a, b, c (either winding): exact inside, exact enough outside for an
// edge and an outline.
inline float triangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    const float winding =
        (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0f ? 1.0f : -1.0f;
    auto side = [&](glm::vec2 u, glm::vec2 v) {
        const glm::vec2 e = glm::normalize(v - u);
        return -winding * (e.x * (p.y - u.y) - e.y * (p.x - u.x));
    };
    const float inside = std::max({side(a, b), side(b, c), side(c, a)});
    if (inside <= 0.0f) return inside;
    return std::min({segment(p, a, b), segment(p, b, c), segment(p, c, a)});
}

// The part of a ring (radius, half `width`) whose angle from +x, clockwise on screen as y grows
// downwards, lies within [from, to] radians; round ends.
inline float arc(glm::vec2 p, glm::vec2 centre, float radius, float width, float from, float to) {
    const glm::vec2 d = p - centre;
    float a = std::atan2(d.y, d.x);
    while (a < from)
        a += 6.2831853f;
    if (a <= to) return std::abs(glm::length(d) - radius) - width;
    const glm::vec2 e0 = centre + radius * glm::vec2(std::cos(from), std::sin(from));
    const glm::vec2 e1 = centre + radius * glm::vec2(std::cos(to), std::sin(to));
    return std::min(glm::length(p - e0), glm::length(p - e1)) - width;
}

// A five-pointed star, point up, of outer radius r and inner radius k * r.
inline float star(glm::vec2 p, glm::vec2 centre, float r, float k) {
    glm::vec2 q = p - centre;
    // Fold into one tenth of the star: angle measured from the upward point.
    float ang = std::atan2(q.x, -q.y);
    const float sector = 6.2831853f / 5.0f;
    ang = std::fmod(std::abs(ang), sector);
    if (ang > sector * 0.5f) ang = sector - ang;
    const float len = glm::length(q);
    q = len * glm::vec2(std::sin(ang), std::cos(ang));
    const glm::vec2 tip{0.0f, r};
    const glm::vec2 inner = k * r * glm::vec2(std::sin(sector * 0.5f), std::cos(sector * 0.5f));
    const glm::vec2 e = inner - tip;
    const float t = std::clamp(glm::dot(q - tip, e) / glm::dot(e, e), 0.0f, 1.0f);
    const float dist = glm::length(q - (tip + e * t));
    const float s = e.x * (q.y - tip.y) - e.y * (q.x - tip.x);
    return s < 0.0f ? -dist : dist;  // the centre's side of the edge is inside
}

// Coverage of a shape at distance d with a soft edge `px` wide.
inline float cover(float d, float px) {
    return std::clamp(0.5f - d / px, 0.0f, 1.0f);
}

}  // namespace hr::icon
