#include "engine/road.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <string>

namespace hr {

void Road::reflect(Reflect<Road>& r) {
    r.field("points", &Road::points, kWorldRange);
    r.field("width", &Road::width, {2, 60, "m"});
    r.field("closed", &Road::closed);
    r.field("material", &Road::material).optional();
}

void Road::loaded() {
    if (points.size() > kMaxRoadPoints) {
        throw FieldError("field 'points': " + std::to_string(points.size()) + " points, at most " +
                         std::to_string(kMaxRoadPoints));
    }
    if (closed && points.size() < 3) throw FieldError("field 'closed': a ring needs 3 points");
}

namespace {

// The centripetal Catmull-Rom spline between p1 and p2 at u in [0, 1] (Barry and Goldman's
// pyramid, knots spaced by the square root of the distance between points): unlike the uniform
// spline it never overshoots into a loop or a cusp where the points are unevenly spaced, which
// hand-placed road points always are.
glm::vec3 catmull_rom_at(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                         const glm::vec3& p3, float u) {
    const auto knot = [](const glm::vec3& a, const glm::vec3& b) {
        return std::max(std::sqrt(glm::distance(a, b)), 1e-3f);
    };
    const float t0 = 0.0f, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    const float t = t1 + u * (t2 - t1);
    const glm::vec3 a1 = ((t1 - t) * p0 + (t - t0) * p1) / (t1 - t0);
    const glm::vec3 a2 = ((t2 - t) * p1 + (t - t1) * p2) / (t2 - t1);
    const glm::vec3 a3 = ((t3 - t) * p2 + (t - t2) * p3) / (t3 - t2);
    const glm::vec3 b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
    const glm::vec3 b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
    return ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
}

}  // namespace

std::vector<glm::vec3> sample_centre_line(const std::vector<glm::vec3>& points, bool closed,
                                          float step_m) {
    // Repeated points would give a span of no length; the line does not need them.
    std::vector<glm::vec3> pts;
    for (const glm::vec3& p : points) {
        if (pts.empty() || glm::distance(pts.back(), p) > 1e-4f) pts.push_back(p);
    }
    if (closed && pts.size() > 2 && glm::distance(pts.front(), pts.back()) <= 1e-4f) pts.pop_back();
    std::vector<glm::vec3> out;
    if (pts.size() < 2) {
        out = pts;
        return out;
    }
    const std::size_t n = pts.size();
    const bool ring = closed && n >= 3;
    const std::size_t spans = ring ? n : n - 1;
    const auto at = [&](std::ptrdiff_t i) {
        const auto m = static_cast<std::ptrdiff_t>(n);
        return pts[static_cast<std::size_t>(((i % m) + m) % m)];
    };
    for (std::size_t i = 0; i < spans; ++i) {
        const auto s = static_cast<std::ptrdiff_t>(i);
        const glm::vec3 p1 = pts[i];
        const glm::vec3 p2 = at(s + 1);
        // An open road's ends get mirrored phantom points, as the ribbon's do.
        const glm::vec3 p0 = ring || i > 0 ? at(s - 1) : 2.0f * p1 - p2;
        const glm::vec3 p3 = ring || i + 2 < n ? at(s + 2) : 2.0f * p2 - p1;
        // The span's length along the curve, from a few chords: the steps follow the curve, which
        // is longer than the straight line between its points in a bend.
        float length = 0.0f;
        glm::vec3 prev = p1;
        for (int k = 1; k <= 8; ++k) {
            const glm::vec3 p = catmull_rom_at(p0, p1, p2, p3, static_cast<float>(k) / 8.0f);
            length += glm::distance(prev, p);
            prev = p;
        }
        // A little more than the length needs: the spline runs faster mid-span than near ends.
        const int steps =
            std::max(2, static_cast<int>(std::ceil(1.1f * length / std::max(step_m, 0.1f))));
        out.push_back(p1);  // exactly: the line passes through the points
        for (int k = 1; k < steps; ++k)
            out.push_back(catmull_rom_at(p0, p1, p2, p3, static_cast<float>(k) / steps));
    }
    out.push_back(ring ? pts.front() : pts.back());
    return out;
}

const std::vector<glm::vec3>& Road::centre_line() const {
    if (centre_line_.empty() && !points.empty())
        centre_line_ = sample_centre_line(points, closed, kCentreLineStepM);
    return centre_line_;
}

Road::Nearest Road::nearest(float x, float z) const {
    const std::vector<glm::vec3>& line = centre_line();
    Nearest best{std::numeric_limits<float>::infinity(), 0.0f};
    if (line.size() == 1) {
        best.distance = std::hypot(x - line[0].x, z - line[0].z);
        best.height = line[0].y;
    }
    for (std::size_t i = 1; i < line.size(); ++i) {
        const glm::vec3& a = line[i - 1];
        const glm::vec3& b = line[i];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float len2 = dx * dx + dz * dz;
        float t = len2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float d = std::hypot(x - (a.x + t * dx), z - (a.z + t * dz));
        if (d < best.distance) best = {d, a.y + t * (b.y - a.y)};
    }
    return best;
}

}  // namespace hr
