#pragma once

// Checks on procedural meshes shared by the mesh tests: closed, outward-wound solids, their
// volume and area, where their vertices and texture coordinates lie.
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include <gtest/gtest.h>

#include "content/mesh_builder.hpp"

namespace hr {
namespace {

constexpr double kPi = std::numbers::pi;

inline glm::dvec3 to_d(glm::vec3 v) {
    return glm::dvec3(v);
}

inline std::array<glm::dvec3, 3> triangle(const MeshData& m, std::size_t t) {
    return {to_d(m.vertices[m.indices[3 * t]].position),
            to_d(m.vertices[m.indices[3 * t + 1]].position),
            to_d(m.vertices[m.indices[3 * t + 2]].position)};
}

inline std::size_t triangle_count(const MeshData& m) {
    return m.indices.size() / 3;
}

// Divergence theorem: the volume enclosed by a closed, outward-wound surface is the sum of the
// signed tetrahedra its triangles span with the origin. Inward winding makes it negative.
inline double signed_volume(const MeshData& m) {
    double v = 0.0;
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const auto [a, b, c] = triangle(m, t);
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return v;
}

inline double surface_area(const MeshData& m) {
    double area = 0.0;
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const auto [a, b, c] = triangle(m, t);
        area += 0.5 * glm::length(glm::cross(b - a, c - a));
    }
    return area;
}

// Vertices at the same place are one point of the surface, whatever their normals or UVs.
using PointKey = std::tuple<long long, long long, long long>;
inline PointKey key(glm::vec3 p) {
    return {std::llround(p.x * 1e4), std::llround(p.y * 1e4), std::llround(p.z * 1e4)};
}

// How often each directed edge (a -> b) is walked by the triangles.
inline std::map<std::pair<PointKey, PointKey>, int> directed_edges(const MeshData& m) {
    std::map<std::pair<PointKey, PointKey>, int> edges;
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 a = m.vertices[m.indices[3 * t + static_cast<std::size_t>(k)]].position;
            const glm::vec3 b =
                m.vertices[m.indices[3 * t + static_cast<std::size_t>((k + 1) % 3)]].position;
            ++edges[{key(a), key(b)}];
        }
    }
    return edges;
}

// Indices in range, unit normals, no degenerate triangles.
inline void expect_well_formed(const MeshData& m) {
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (std::uint32_t i : m.indices)
        ASSERT_LT(i, m.vertices.size());
    for (const Vertex& v : m.vertices) {
        ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                    std::isfinite(v.position.z));
    }
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const auto [a, b, c] = triangle(m, t);
        ASSERT_GT(glm::length(glm::cross(b - a, c - a)), 1e-10) << "triangle " << t;
    }
}

// Closed and consistently wound: every edge is walked exactly once in each direction, which
// is what "every edge used by two triangles" means for an orientable solid.
inline void expect_closed(const MeshData& m) {
    const auto edges = directed_edges(m);
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << "an edge is walked twice the same way";
        const auto reverse = edges.find({edge.second, edge.first});
        ASSERT_NE(reverse, edges.end()) << "an edge has a triangle on one side only";
    }
}

// Counter-clockwise winding: each triangle's geometric normal points the same way as the
// normals of its vertices.
inline void expect_winding_matches_normals(const MeshData& m) {
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const auto [a, b, c] = triangle(m, t);
        const glm::dvec3 n = glm::normalize(glm::cross(b - a, c - a));
        for (int k = 0; k < 3; ++k) {
            const glm::dvec3 vn =
                to_d(m.vertices[m.indices[3 * t + static_cast<std::size_t>(k)]].normal);
            ASSERT_GT(glm::dot(n, vn), 0.0) << "triangle " << t << " is wound against its normals";
        }
    }
}

inline void expect_uvs_in_unit_square(const MeshData& m) {
    for (const Vertex& v : m.vertices) {
        ASSERT_GE(v.uv.x, 0.0f);
        ASSERT_LE(v.uv.x, 1.0f);
        ASSERT_GE(v.uv.y, 0.0f);
        ASSERT_LE(v.uv.y, 1.0f);
    }
}

inline void expect_vec_near(glm::vec3 a, glm::vec3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace
}  // namespace hr
