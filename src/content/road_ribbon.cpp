// Road surfaces: ribbons along a road's spline or along a centre line already sampled.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/mesh_builder.hpp"

namespace hr {
namespace {

void ribbon_triangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

glm::vec3 catmull_rom_tangent(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                              const glm::vec3& p3, float t) {
    return 0.5f * ((p2 - p0) + 2.0f * t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) +
                   3.0f * t * t * (-p0 + 3.0f * p1 - 3.0f * p2 + p3));
}

}  // namespace

glm::vec3 catmull_rom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                      const glm::vec3& p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

namespace {

struct RibbonSample {
    glm::vec3 position;
    glm::vec3 tangent;
};

// The ribbon over samples of a centre line: the samples it needs to stay within kRoadChordError
// of them, at most kRoadMaxSpacing apart, each widened across the road, level across.
MeshData ribbon_over(const std::vector<RibbonSample>& samples, float width,
                     float uv_length_per_metre) {
    MeshData mesh;
    if (samples.size() < 2) return mesh;
    // The distance along the road at each sample, measured along the fine samples.
    std::vector<float> along(samples.size(), 0.0f);
    for (std::size_t k = 1; k < samples.size(); ++k)
        along[k] = along[k - 1] + glm::distance(samples[k - 1].position, samples[k].position);
    // From each kept sample, the furthest sample whose chord passes within kRoadChordError of
    // every sample in between.
    const auto chord_holds = [&](std::size_t from, std::size_t to) {
        const glm::vec3 a = samples[from].position;
        const glm::vec3 ab = samples[to].position - a;
        const float len2 = glm::dot(ab, ab);
        for (std::size_t k = from + 1; k < to; ++k) {
            const glm::vec3 p = samples[k].position;
            const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            if (glm::distance(p, a + ab * t) > kRoadChordError) return false;
        }
        return true;
    };
    std::vector<std::size_t> kept{0};
    while (kept.back() + 1 < samples.size()) {
        const std::size_t from = kept.back();
        std::size_t to = from + 1;
        while (to + 1 < samples.size() && along[to + 1] - along[from] <= kRoadMaxSpacing &&
               chord_holds(from, to + 1))
            ++to;
        kept.push_back(to);
    }

    const glm::vec3 up{0, 1, 0};
    glm::vec3 right{1, 0, 0};
    for (const std::size_t k : kept) {
        const RibbonSample& s = samples[k];
        // Across the road stays level, whatever the slope along it.
        const glm::vec3 side = glm::cross(s.tangent, up);
        if (glm::length(side) > 1e-6f) right = glm::normalize(side);
        const glm::vec3 normal = glm::normalize(glm::cross(right, s.tangent));
        const glm::vec3 centre = s.position + up * kRoadLift;
        const float v = along[k] * uv_length_per_metre;
        mesh.vertices.push_back({centre - right * (0.5f * width), normal, {0.0f, v}});
        mesh.vertices.push_back({centre + right * (0.5f * width), normal, {1.0f, v}});
    }
    for (std::uint32_t k = 0; k + 1 < kept.size(); ++k) {
        const std::uint32_t l0 = 2 * k;
        const std::uint32_t r0 = l0 + 1;
        const std::uint32_t l1 = l0 + 2;
        const std::uint32_t r1 = l0 + 3;
        ribbon_triangle(mesh, l0, r0, l1);
        ribbon_triangle(mesh, r0, r1, l1);
    }
    return mesh;
}

}  // namespace

MeshData make_road_ribbon(const std::vector<glm::vec3>& spline_points, float width,
                          float uv_length_per_metre) {
    if (!(width > 0)) throw std::invalid_argument("make_road_ribbon: width must be positive");
    // Repeated points would give a zero tangent; the road does not need them.
    std::vector<glm::vec3> pts;
    for (const glm::vec3& p : spline_points) {
        if (pts.empty() || glm::distance(pts.back(), p) > 1e-4f) pts.push_back(p);
    }
    if (pts.size() < 2) return {};

    std::vector<RibbonSample> samples;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The ends get mirrored phantom points, so the road leaves its first and last points
        // heading straight at its neighbours.
        const glm::vec3 p1 = pts[i];
        const glm::vec3 p2 = pts[i + 1];
        const glm::vec3 p0 = i > 0 ? pts[i - 1] : 2.0f * p1 - p2;
        const glm::vec3 p3 = i + 2 < n ? pts[i + 2] : 2.0f * p2 - p1;
        const int steps =
            std::max(2, static_cast<int>(std::ceil(glm::distance(p1, p2) / kRoadSampleSpacing)));
        const int last = i + 2 == n ? steps : steps - 1;
        for (int k = 0; k <= last; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(steps);
            samples.push_back(
                {catmull_rom(p0, p1, p2, p3, t), catmull_rom_tangent(p0, p1, p2, p3, t)});
        }
    }
    return ribbon_over(samples, width, uv_length_per_metre);
}

MeshData make_road_ribbon_along(const std::vector<glm::vec3>& centre_line, float width,
                                float uv_length_per_metre) {
    if (!(width > 0)) throw std::invalid_argument("make_road_ribbon_along: width must be positive");
    std::vector<RibbonSample> samples;
    for (const glm::vec3& p : centre_line) {
        if (samples.empty() || glm::distance(samples.back().position, p) > 1e-4f)
            samples.push_back({p, glm::vec3(0.0f)});
    }
    if (samples.size() < 2) return {};
    // A line that comes back to its first sample is a ring: its ends share one direction.
    const std::size_t n = samples.size();
    const bool ring = n > 3 && glm::distance(centre_line.front(), centre_line.back()) <= 1e-4f;
    for (std::size_t k = 0; k < n; ++k) {
        const glm::vec3 before = k > 0  ? samples[k - 1].position
                                 : ring ? samples[n - 2].position
                                        : samples[k].position;
        const glm::vec3 after = k + 1 < n ? samples[k + 1].position
                                : ring    ? samples[1].position
                                          : samples[k].position;
        samples[k].tangent = after - before;
    }
    return ribbon_over(samples, width, uv_length_per_metre);
}

}  // namespace hr
