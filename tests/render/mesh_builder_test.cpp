#include "content/mesh_builder.hpp"
#include "content/texture_world.hpp"
#include "render/mesh_checks.hpp"
#include "render/renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

namespace hr {
namespace {

// --- Solids ----------------------------------------------------------------------------------

TEST(MeshSolids, BoxIsAClosedOutwardSolidOfTheRightSize) {
    for (const glm::vec3 size :
         {glm::vec3{1, 1, 1}, glm::vec3{2, 0.5f, 3}, glm::vec3{0.1f, 4, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << "size " << size.x << " " << size.y << " " << size.z);
        const MeshData box = make_box(size);
        expect_well_formed(box);
        expect_closed(box);
        expect_winding_matches_normals(box);
        expect_uvs_in_unit_square(box);
        EXPECT_NEAR(signed_volume(box), size.x * size.y * size.z, 1e-5);
        EXPECT_NEAR(surface_area(box), 2.0 * (size.x * size.y + size.y * size.z + size.z * size.x),
                    1e-5);
        const Bounds b = bounds(box);
        expect_vec_near(b.min, -0.5f * size, 1e-6f);
        expect_vec_near(b.max, 0.5f * size, 1e-6f);
        // Flat shading: every vertex normal is a face axis and the vertex lies on that face.
        for (const Vertex& v : box.vertices) {
            const glm::vec3 a = glm::abs(v.normal);
            EXPECT_NEAR(a.x + a.y + a.z, 1.0f, 1e-6f);
            EXPECT_NEAR(glm::dot(v.position, v.normal), glm::dot(0.5f * size, a), 1e-6f);
        }
    }
}

TEST(MeshSolids, BoxSidesShowTheirImageUprightAndUnmirrored) {
    // A sign texture on a box face must read correctly from outside: v = 0 (the image's top row)
    // at the top, u growing to the viewer's right.
    const MeshData box = make_box({2, 1, 3});
    int side_vertices = 0;
    for (const Vertex& a : box.vertices) {
        if (std::abs(a.normal.y) > 0.5f) continue;
        ++side_vertices;
        const glm::vec3 viewer_right = glm::cross(-a.normal, glm::vec3{0, 1, 0});
        for (const Vertex& b : box.vertices) {
            if (glm::distance(a.normal, b.normal) > 1e-6f) continue;
            const glm::vec3 d = b.position - a.position;
            if (std::abs(d.y) > 1e-6f) {
                EXPECT_LT((b.uv.y - a.uv.y) * d.y, 0.0f);
            }
            const float along = glm::dot(d, viewer_right);
            if (std::abs(along) > 1e-6f) {
                EXPECT_GT((b.uv.x - a.uv.x) * along, 0.0f);
            }
        }
    }
    EXPECT_EQ(side_vertices, 16);
}

TEST(MeshSolids, CylinderMatchesThePrismOfItsPolygon) {
    struct Case {
        Axis axis;
        int segments;
        float radius;
        float length;
    };
    const Case cases[] = {{Axis::X, 3, 1.0f, 2.0f},
                          {Axis::Y, 8, 0.5f, 3.0f},
                          {Axis::Z, 48, 2.0f, 0.4f},
                          {Axis::Y, 5, 0.3f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "axis " << static_cast<int>(c.axis) << " segments " << c.segments);
        const MeshData cyl = make_cylinder(c.radius, c.length, c.segments, c.axis);
        expect_well_formed(cyl);
        expect_closed(cyl);
        expect_winding_matches_normals(cyl);
        expect_uvs_in_unit_square(cyl);
        // A regular n-gon of circumradius r: area n/2 r^2 sin(2 pi / n), perimeter 2 n r sin(pi /
        // n).
        const double n = c.segments;
        const double r = c.radius;
        const double polygon = 0.5 * n * r * r * std::sin(2.0 * kPi / n);
        const double perimeter = 2.0 * n * r * std::sin(kPi / n);
        EXPECT_NEAR(signed_volume(cyl), polygon * c.length, 1e-4 * polygon * c.length);
        EXPECT_NEAR(surface_area(cyl), 2.0 * polygon + perimeter * c.length,
                    1e-4 * (2.0 * polygon + perimeter * c.length));

        const int ax = static_cast<int>(c.axis);
        glm::vec3 axis_dir(0.0f);
        axis_dir[ax] = 1.0f;
        const Bounds b = bounds(cyl);
        EXPECT_NEAR(b.min[ax], -0.5f * c.length, 1e-6f);
        EXPECT_NEAR(b.max[ax], 0.5f * c.length, 1e-6f);
        for (const Vertex& v : cyl.vertices) {
            // Caps face along the axis, the side straight out from it.
            const float along = std::abs(glm::dot(v.normal, axis_dir));
            EXPECT_TRUE(along > 1.0f - 1e-5f || along < 1e-5f);
            const glm::vec3 radial = v.position - glm::dot(v.position, axis_dir) * axis_dir;
            EXPECT_LE(glm::length(radial), c.radius + 1e-5f);
        }
    }
}

TEST(MeshSolids, SphereAndConeAreClosedOutwardSolidsNearTheirVolume) {
    // Faceted solids fall short of the analytic volume by a few percent at these segment counts;
    // a wrong winding or a missing cap changes the sign or the closure instead.
    struct Case {
        const char* name;
        MeshData mesh;
        double volume;
        float half_height;
    };
    const Case cases[] = {
        {"sphere", make_sphere(1.5f, 32), 4.0 / 3.0 * kPi * 1.5 * 1.5 * 1.5, 1.5f},
        {"coarse sphere", make_sphere(0.5f, 6), 4.0 / 3.0 * kPi * 0.125, 0.5f},
        {"cone", make_cone(1.0f, 2.0f, 32), kPi * 1.0 * 2.0 / 3.0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_well_formed(c.mesh);
        expect_closed(c.mesh);
        expect_uvs_in_unit_square(c.mesh);
        const double v = signed_volume(c.mesh);
        EXPECT_GT(v, 0.6 * c.volume);
        EXPECT_LE(v, c.volume * 1.0001);
        const Bounds b = bounds(c.mesh);
        EXPECT_NEAR(b.max.y, c.half_height, 1e-5f);
        EXPECT_NEAR(b.min.y, -c.half_height, 1e-5f);
    }
    // Smooth: a sphere's normals point away from its centre.
    for (const Vertex& v : make_sphere(2.0f, 12).vertices)
        EXPECT_NEAR(glm::dot(v.normal, glm::normalize(v.position)), 1.0f, 1e-4f);
}

TEST(MeshSolids, RoofIsAClosedPrismWithItsRidgeAlongZ) {
    for (const glm::vec3 size : {glm::vec3{8, 3, 12}, glm::vec3{2, 0.5f, 1}}) {
        SCOPED_TRACE(testing::Message() << "size " << size.x << " " << size.y << " " << size.z);
        const MeshData roof = make_roof(size);
        expect_well_formed(roof);
        expect_closed(roof);
        expect_winding_matches_normals(roof);
        expect_uvs_in_unit_square(roof);
        // A triangular prism: half the box it stands in.
        EXPECT_NEAR(signed_volume(roof), 0.5 * size.x * size.y * size.z, 1e-4);
        const Bounds b = bounds(roof);
        expect_vec_near(b.min, -0.5f * size, 1e-6f);
        expect_vec_near(b.max, 0.5f * size, 1e-6f);
        // The only vertices at the top are on the ridge, above the middle of the base.
        for (const Vertex& v : roof.vertices) {
            if (v.position.y > 0.0f) {
                EXPECT_NEAR(v.position.x, 0.0f, 1e-6f);
            }
        }
    }
    EXPECT_EQ(make_named_shape("roof", {8, 3, 12}, 0).vertices.size(),
              make_roof({8, 3, 12}).vertices.size());
    EXPECT_TRUE(make_named_shape("blob", {1, 1, 1}, 0).vertices.empty());
}

TEST(MeshSolids, TrafficConeStandsOnItsSquareBaseWithItsSkinWhereTheTextureHasIt) {
    const float base = 0.6f, height = 1.0f;
    const MeshData m = make_named_shape("traffic_cone", {base, height, base}, 16);
    expect_well_formed(m);
    expect_winding_matches_normals(m);
    expect_uvs_in_unit_square(m);
    const Bounds b = bounds(m);
    expect_vec_near(b.min, {-base / 2, 0.0f, -base / 2}, 1e-5f);
    expect_vec_near(b.max, {base / 2, height, base / 2}, 1e-5f);
    // The square base is the texture's rubber rows; everything above it is the body's skin,
    // v growing from the tip down to the body's foot.
    const float base_top = 0.05f * height;
    int body = 0, rubber = 0;
    for (const Vertex& v : m.vertices) {
        if (v.position.y <= base_top + 1e-5f && std::abs(v.position.x) > 0.4f * base + 1e-4f) {
            EXPECT_GT(v.uv.y, kConeFootV) << "the base's corners are rubber";
            ++rubber;
        } else if (v.position.y > base_top + 1e-5f) {
            EXPECT_LE(v.uv.y, 1e-6f) << "the top of the body is the first row";
            ++body;
        } else if (v.uv.y <= kConeFootV + 1e-6f) {
            EXPECT_FLOAT_EQ(v.uv.y, kConeFootV) << "the body's foot";
            ++body;
        }
        EXPECT_GT(v.normal.y, -1e-6f - (v.position.y < 1e-6f ? 1.0f : 0.0f))
            << "only the base's underside faces down";
    }
    EXPECT_GT(body, 16);
    EXPECT_GT(rubber, 4);
}

TEST(MeshSolids, WheelIsAClosedTyreWithARecessedRim) {
    const float radius = 0.5f;
    const float width = 0.3f;
    for (const int segments : {6, 24, 64}) {
        SCOPED_TRACE(testing::Message() << "segments " << segments);
        const MeshData wheel = make_wheel(radius, width, segments);
        expect_well_formed(wheel);
        expect_closed(wheel);
        expect_winding_matches_normals(wheel);
        expect_uvs_in_unit_square(wheel);

        const Bounds b = bounds(wheel);
        EXPECT_NEAR(b.min.x, -0.5f * width, 1e-6f);
        EXPECT_NEAR(b.max.x, 0.5f * width, 1e-6f);
        EXPECT_NEAR(b.max.y, radius, 1e-6f);
        EXPECT_GE(b.min.y, -radius - 1e-6f);

        // Less than the full prism it fits in (the recesses and shoulders), but mostly tyre.
        const double prism =
            0.5 * segments * radius * radius * std::sin(2.0 * kPi / segments) * width;
        const double volume = signed_volume(wheel);
        EXPECT_LT(volume, 0.98 * prism);
        EXPECT_GT(volume, 0.6 * prism);

        float axis_x = 1e9f;
        bool rim_wall = false;
        for (const Vertex& v : wheel.vertices) {
            const float rho = std::hypot(v.position.y, v.position.z);
            // The hub's centre sits inside the tyre's width, not flush with the sidewall.
            if (rho < 1e-6f) axis_x = std::min(axis_x, std::abs(v.position.x));
            // The rim's wall faces the axle from between hub and tread.
            if (rho > 0.3f * radius && rho < 0.9f * radius) {
                const glm::vec3 outward{0.0f, v.position.y / rho, v.position.z / rho};
                if (glm::dot(v.normal, outward) < -0.9f) rim_wall = true;
            }
        }
        EXPECT_LT(axis_x, 0.5f * width - 0.05f * width);
        EXPECT_TRUE(rim_wall);
    }
}

// --- Surfaces --------------------------------------------------------------------------------

TEST(MeshSurfaces, PlaneIsAnUpwardGridWithAnOpenBorder) {
    struct Case {
        float size_x, size_z;
        int subdivisions;
    };
    for (const Case c : {Case{1, 1, 1}, Case{10, 4, 3}, Case{2.5f, 7, 16}}) {
        SCOPED_TRACE(testing::Message() << "subdivisions " << c.subdivisions);
        const MeshData plane = make_plane(c.size_x, c.size_z, c.subdivisions);
        expect_well_formed(plane);
        expect_winding_matches_normals(plane);
        expect_uvs_in_unit_square(plane);
        EXPECT_EQ(triangle_count(plane),
                  2u * static_cast<std::size_t>(c.subdivisions * c.subdivisions));
        EXPECT_NEAR(surface_area(plane), c.size_x * c.size_z, 1e-4);
        for (const Vertex& v : plane.vertices) {
            expect_vec_near(v.normal, {0, 1, 0}, 0.0f);
            // UVs stretch over the whole plane, (0, 0) at its -X -Z corner.
            EXPECT_NEAR(v.uv.x, v.position.x / c.size_x + 0.5f, 1e-6f);
            EXPECT_NEAR(v.uv.y, v.position.z / c.size_z + 0.5f, 1e-6f);
        }
        // Border edges have one triangle, inner edges one on each side.
        const auto edges = directed_edges(plane);
        int border = 0;
        for (const auto& [edge, count] : edges) {
            ASSERT_EQ(count, 1);
            if (!edges.contains({edge.second, edge.first})) ++border;
        }
        EXPECT_EQ(border, 4 * c.subdivisions);
    }
}

std::vector<float> sample_grid(int cols, int rows, float cell,
                               const std::function<float(float, float)>& h) {
    std::vector<float> heights;
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < cols; ++x) {
            heights.push_back(
                h((static_cast<float>(x) - 0.5f * static_cast<float>(cols - 1)) * cell,
                  (static_cast<float>(z) - 0.5f * static_cast<float>(rows - 1)) * cell));
        }
    }
    return heights;
}

TEST(MeshSurfaces, HeightfieldOfAPlanarSlopeHasItsExactNormalAndArea) {
    struct Case {
        int cols, rows;
        float cell, a, b;  // h = a x + b z
    };
    for (const Case c : {Case{2, 2, 1.0f, 0.0f, 0.0f}, Case{9, 5, 2.0f, 0.3f, -0.1f},
                         Case{17, 23, 0.5f, -1.0f, 2.0f}}) {
        SCOPED_TRACE(testing::Message()
                     << c.cols << "x" << c.rows << " slope " << c.a << "," << c.b);
        const auto heights = sample_grid(
            c.cols, c.rows, c.cell, [&](float x, float z) { return c.a * x + c.b * z + 3.0f; });
        const MeshData field = make_heightfield(heights, c.cols, c.rows, c.cell);
        expect_well_formed(field);
        expect_winding_matches_normals(field);
        expect_uvs_in_unit_square(field);
        const glm::vec3 expected = glm::normalize(glm::vec3{-c.a, 1.0f, -c.b});
        for (const Vertex& v : field.vertices) {
            expect_vec_near(v.normal, expected, 1e-5f);
            EXPECT_NEAR(v.position.y, c.a * v.position.x + c.b * v.position.z + 3.0f, 1e-4f);
        }
        const double flat = (c.cols - 1) * (c.rows - 1) * double{c.cell} * c.cell;
        EXPECT_NEAR(surface_area(field), flat * std::sqrt(1.0 + c.a * c.a + c.b * c.b),
                    1e-4 * flat);
        const Bounds b = bounds(field);
        EXPECT_NEAR(b.min.x, -0.5f * static_cast<float>(c.cols - 1) * c.cell, 1e-5f);
        EXPECT_NEAR(b.max.x, 0.5f * static_cast<float>(c.cols - 1) * c.cell, 1e-5f);
        EXPECT_NEAR(b.min.z, -0.5f * static_cast<float>(c.rows - 1) * c.cell, 1e-5f);
        EXPECT_NEAR(b.max.z, 0.5f * static_cast<float>(c.rows - 1) * c.cell, 1e-5f);
    }
}

TEST(MeshSurfaces, HeightfieldNormalsFollowACurvedSurface) {
    // h = A sin(kx) cos(kz), sampled finely: interior normals within 1 degree of the analytic
    // normal (-dh/dx, 1, -dh/dz).
    const float amplitude = 3.0f;
    const float k = 0.2f;
    const float cell = 0.25f;
    const int n = 81;
    const auto heights = sample_grid(n, n, cell, [&](float x, float z) {
        return amplitude * std::sin(k * x) * std::cos(k * z);
    });
    const MeshData field = make_heightfield(heights, n, n, cell);
    const float half = 0.5f * static_cast<float>(n - 1) * cell;
    int checked = 0;
    for (const Vertex& v : field.vertices) {
        const float x = v.position.x;
        const float z = v.position.z;
        if (std::abs(x) > half - 0.5f * cell || std::abs(z) > half - 0.5f * cell) continue;
        const glm::vec3 exact =
            glm::normalize(glm::vec3{-amplitude * k * std::cos(k * x) * std::cos(k * z), 1.0f,
                                     amplitude * k * std::sin(k * x) * std::sin(k * z)});
        EXPECT_GT(glm::dot(v.normal, exact), std::cos(1.0f * std::numbers::pi_v<float> / 180.0f));
        ++checked;
    }
    EXPECT_EQ(checked, (n - 2) * (n - 2));
    // The normal of each sample, which the renderer reads the ground's vertices from, is the
    // mesh's, edges included (a rectangle, so rows and columns cannot be mixed up).
    const auto wide = sample_grid(9, 5, cell, [&](float x, float z) { return x * x - 2 * z; });
    const MeshData wide_field = make_heightfield(wide, 9, 5, cell);
    ASSERT_EQ(wide_field.vertices.size(), 9u * 5u);
    for (int z = 0; z < 5; ++z) {
        for (int x = 0; x < 9; ++x) {
            expect_vec_near(heightfield_normal(wide, 9, 5, cell, x, z),
                            wide_field.vertices[static_cast<std::size_t>(z * 9 + x)].normal, 0.0f);
        }
    }
}

TEST(MeshSurfaces, HeightfieldChunksTileTheWholeFieldWithoutSeams) {
    const int cols = 13;
    const int rows = 10;
    const float cell = 1.5f;
    const auto heights = sample_grid(
        cols, rows, cell, [](float x, float z) { return std::sin(0.4f * x) + 0.1f * x * z; });
    const MeshData whole = make_heightfield(heights, cols, rows, cell);

    // A triangle as the sorted keys of its corners, so the same triangle matches wherever found.
    auto triangles = [](const MeshData& m) {
        std::map<std::array<PointKey, 3>, int> out;
        for (std::size_t t = 0; t < triangle_count(m); ++t) {
            std::array<PointKey, 3> k{key(m.vertices[m.indices[3 * t]].position),
                                      key(m.vertices[m.indices[3 * t + 1]].position),
                                      key(m.vertices[m.indices[3 * t + 2]].position)};
            std::sort(k.begin(), k.end());
            ++out[k];
        }
        return out;
    };
    // Chunk sizes that do not divide the 12 x 9 cells evenly, so the last chunks are clamped.
    for (const int chunk : {4, 5, 16}) {
        SCOPED_TRACE(testing::Message() << "chunk " << chunk);
        std::map<std::array<PointKey, 3>, int> tiled;
        std::map<PointKey, glm::vec3> normal_at;
        for (int z0 = 0; z0 < rows - 1; z0 += chunk) {
            for (int x0 = 0; x0 < cols - 1; x0 += chunk) {
                const MeshData part =
                    make_heightfield_chunk(heights, cols, rows, cell, x0, z0, chunk, chunk);
                expect_well_formed(part);
                for (const auto& [k, count] : triangles(part))
                    tiled[k] += count;
                for (const Vertex& v : part.vertices) {
                    const auto [it, fresh] = normal_at.emplace(key(v.position), v.normal);
                    if (!fresh) expect_vec_near(v.normal, it->second, 0.0f);
                }
            }
        }
        EXPECT_EQ(tiled, triangles(whole));
    }
    EXPECT_TRUE(make_heightfield_chunk(heights, cols, rows, cell, cols, 0, 4, 4).indices.empty());
    EXPECT_TRUE(make_heightfield_chunk(heights, cols, rows, cell, -8, -8, 4, 4).indices.empty());
}

// The height of a mesh over (x, z): the triangle under that point, seen from above.
std::optional<float> height_under(const MeshData& m, float x, float z) {
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const auto [a, b, c] = triangle(m, t);
        const glm::dvec2 p{x, z}, pa{a.x, a.z}, pb{b.x, b.z}, pc{c.x, c.z};
        const double d = (pb.y - pc.y) * (pa.x - pc.x) + (pc.x - pb.x) * (pa.y - pc.y);
        if (std::abs(d) < 1e-12) continue;
        const double wa = ((pb.y - pc.y) * (p.x - pc.x) + (pc.x - pb.x) * (p.y - pc.y)) / d;
        const double wb = ((pc.y - pa.y) * (p.x - pc.x) + (pa.x - pc.x) * (p.y - pc.y)) / d;
        const double wc = 1.0 - wa - wb;
        if (wa < -1e-6 || wb < -1e-6 || wc < -1e-6) continue;
        return static_cast<float>(wa * a.y + wb * b.y + wc * c.y);
    }
    return std::nullopt;
}

// A chunk's vertices with a level's indices, to look at that level as a mesh.
MeshData level_mesh(const std::vector<float>& heights, int cols, int rows, float cell, int x0,
                    int z0, int chunk_cols, int chunk_rows, int step) {
    MeshData m = make_heightfield_chunk(heights, cols, rows, cell, x0, z0, chunk_cols, chunk_rows);
    m.indices = heightfield_level_indices(chunk_cols, chunk_rows, step, {});
    return m;
}

TEST(TerrainLevels, StepOneIsTheFullChunkAndCoarserStepsTwoTrianglesACoarseCell) {
    const auto heights =
        sample_grid(17, 9, 2.0f, [](float x, float z) { return std::sin(x) + 0.2f * z; });
    const MeshData full = make_heightfield_chunk(heights, 17, 9, 2.0f, 0, 0, 16, 8);
    EXPECT_EQ(heightfield_level_indices(16, 8, 1, {}), full.indices);
    for (const int step : {2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const MeshData level = level_mesh(heights, 17, 9, 2.0f, 0, 0, 16, 8, step);
        EXPECT_EQ(triangle_count(level), static_cast<std::size_t>(2 * (16 / step) * (8 / step)));
        expect_well_formed(level);
        // Its corners are the chunk's samples every `step` both ways.
        for (const std::uint32_t i : level.indices) {
            EXPECT_EQ(i % 17 % static_cast<std::uint32_t>(step), 0u);
            EXPECT_EQ(i / 17 % static_cast<std::uint32_t>(step), 0u);
        }
    }
    EXPECT_THROW(heightfield_level_indices(16, 8, 3, {}), std::invalid_argument);
    EXPECT_THROW(heightfield_level_indices(16, 8, 16, {}), std::invalid_argument);
}

TEST(TerrainLevels, ChunksAtAnyLevelsMeetEdgeForEdge) {
    // 4 x 4 chunks of 8 x 4 cells: levels 0 (step 1) to 2 (step 4).
    const glm::ivec2 chunks{4, 4};
    const glm::ivec2 cells{8, 4};
    const int cols = chunks.x * cells.x + 1;
    const struct Case {
        const char* name;
        std::vector<int> levels;  // row by row
    } cases[] = {
        {"all full", std::vector<int>(16, 0)},
        {"all coarsest", std::vector<int>(16, 2)},
        {"checkerboard of full and coarsest", {0, 2, 0, 2, 2, 0, 2, 0, 0, 2, 0, 2, 2, 0, 2, 0}},
        {"finer towards a corner", {0, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"one full chunk in coarse ground", {2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every triangle of every chunk, by the grid coordinates of its corners.
        std::vector<std::array<glm::ivec2, 3>> all;
        for (int j = 0; j < chunks.y; ++j) {
            for (int i = 0; i < chunks.x; ++i) {
                const int level = c.levels[static_cast<std::size_t>(j * chunks.x + i)];
                const std::vector<std::uint32_t> indices =
                    level == 0 ? heightfield_level_indices(cells.x, cells.y, 1, {})
                               : heightfield_level_indices(cells.x, cells.y, 1 << level,
                                                           finer_sides(c.levels, chunks, {i, j}));
                for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                    std::array<glm::ivec2, 3> tri{};
                    for (int k = 0; k < 3; ++k) {
                        const auto v = static_cast<int>(indices[t + static_cast<std::size_t>(k)]);
                        tri[static_cast<std::size_t>(k)] = {i * cells.x + v % (cells.x + 1),
                                                            j * cells.y + v / (cells.x + 1)};
                    }
                    all.push_back(tri);
                }
            }
        }
        // Every triangle faces up, together they cover the ground once, and every side is
        // shared by exactly two of them except the ground's outline: no crack, no T-junction.
        long twice_area = 0;
        std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, int> sides;
        for (const auto& tri : all) {
            const glm::ivec2 u = tri[1] - tri[0];
            const glm::ivec2 v = tri[2] - tri[0];
            const int up = u.y * v.x - u.x * v.y;  // (cross(u, v)).y with x, z in the plane
            EXPECT_GT(up, 0);
            twice_area += up;
            for (int k = 0; k < 3; ++k) {
                std::pair<int, int> p{tri[static_cast<std::size_t>(k)].x,
                                      tri[static_cast<std::size_t>(k)].y};
                std::pair<int, int> q{tri[static_cast<std::size_t>((k + 1) % 3)].x,
                                      tri[static_cast<std::size_t>((k + 1) % 3)].y};
                if (q < p) std::swap(p, q);
                ++sides[{p, q}];
            }
        }
        EXPECT_EQ(twice_area, 2L * (cols - 1) * chunks.y * cells.y);
        for (const auto& [side, uses] : sides) {
            const auto [p, q] = side;
            const bool outline =
                (p.first == q.first && (p.first == 0 || p.first == cols - 1)) ||
                (p.second == q.second && (p.second == 0 || p.second == chunks.y * cells.y));
            EXPECT_EQ(uses, outline ? 1 : 2)
                << p.first << "," << p.second << " - " << q.first << "," << q.second;
        }
    }
}

TEST(TerrainLevels, ErrorIsTheMostALevelDepartsFromTheGround) {
    const int cols = 17;
    const int rows = 17;
    const float cell = 2.0f;
    // A tilted plane, which every level follows exactly; a bowl; a levelled ditch (a road's
    // cutting) through hills, which a coarse level bridges above; a bank, which it cuts below.
    const std::function<float(float, float)> plane = [](float x, float z) {
        return 0.3f * x - 0.2f * z + 3.0f;
    };
    const std::function<float(float, float)> bowl = [](float x, float z) {
        return 0.01f * (x * x + z * z);
    };
    const auto band = [](float z) { return std::abs(z + 8.0f) < 3.0f; };  // rows 3 to 5
    const std::function<float(float, float)> ditch = [&](float x, float z) {
        return band(z) ? 0.0f : 1.0f + 0.3f * std::sin(x / 3.0f);
    };
    const std::function<float(float, float)> bank = [&](float x, float z) {
        return band(z) ? 2.0f : 0.3f * std::sin(x / 3.0f);
    };
    const struct Case {
        const char* name;
        const std::function<float(float, float)>& field;
        bool exact;   // every level follows the ground
        float rises;  // how far a coarse level comes up above the band at least; < 0: not at all
    } cases[] = {{"plane", plane, true, -1.0f},
                 {"bowl", bowl, false, 1e-3f},  // a chord lies above a hollow
                 {"ditch", ditch, false, 0.1f},
                 {"bank", bank, false, -1.0f}};
    for (const Case& c : cases) {
        const auto heights = sample_grid(cols, rows, cell, c.field);
        // The band's samples are flagged, as those under a road are.
        std::vector<char> flagged(heights.size(), 0);
        for (int z = 0; z < rows; ++z) {
            const float wz = (static_cast<float>(z) - 0.5f * static_cast<float>(rows - 1)) * cell;
            for (int x = 0; x < cols; ++x)
                flagged[static_cast<std::size_t>(z * cols + x)] = band(wz) ? 1 : 0;
        }
        for (const auto& [x0, z0] : {std::pair{0, 0}, {8, 8}}) {
            for (const int step : {2, 4, 8}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " at " << x0 << "," << z0 << ", step " << step);
                const LevelError e =
                    heightfield_level_error(heights, cols, rows, x0, z0, 8, 8, step, flagged);
                // The level's own mesh, looked at over every sample of the chunk.
                const MeshData level = level_mesh(heights, cols, rows, cell, x0, z0, 8, 8, step);
                const MeshData full =
                    make_heightfield_chunk(heights, cols, rows, cell, x0, z0, 8, 8);
                float most = 0.0f;
                float rise = 0.0f;
                for (std::size_t v = 0; v < full.vertices.size(); ++v) {
                    const glm::vec3 p = full.vertices[v].position;
                    const auto under = height_under(level, p.x, p.z);
                    ASSERT_TRUE(under.has_value());
                    most = std::max(most, std::abs(*under - p.y));
                    const int gx = x0 + static_cast<int>(v % 9);
                    const int gz = z0 + static_cast<int>(v / 9);
                    if (flagged[static_cast<std::size_t>(gz * cols + gx)] != 0)
                        rise = std::max(rise, *under - p.y);
                }
                EXPECT_NEAR(e.most, most, 1e-4f);
                EXPECT_NEAR(e.most_rise_flagged, rise, 1e-4f);
                if (c.exact) {
                    EXPECT_LT(e.most, 1e-4f);
                } else {
                    EXPECT_GT(e.most, 1e-3f);
                }
                if (c.rises < 0.0f) {
                    EXPECT_LT(e.most_rise_flagged, 1e-4f);
                } else if (z0 == 0) {  // the band's rows are in the first chunk
                    EXPECT_GT(e.most_rise_flagged, c.rises);
                }
            }
        }
        // No flags: nothing rises under a road.
        EXPECT_EQ(heightfield_level_error(heights, cols, rows, 0, 0, 8, 8, 4, {}).most_rise_flagged,
                  0.0f);
    }
    const auto heights = sample_grid(cols, rows, cell, plane);
    EXPECT_THROW(heightfield_level_error(heights, cols, rows, 12, 0, 8, 8, 2, {}),
                 std::invalid_argument);
    EXPECT_THROW(heightfield_level_error(heights, cols, rows, 0, 0, 8, 8, 3, {}),
                 std::invalid_argument);
}

// --- Roads -----------------------------------------------------------------------------------

TEST(MeshRoads, CatmullRomInterpolatesItsMiddlePointsAndKeepsEvenSpacingStraight) {
    const glm::vec3 p0{-1, 2, 0}, p1{0, 0, 1}, p2{3, 1, -2}, p3{4, 4, 4};
    expect_vec_near(catmull_rom(p0, p1, p2, p3, 0.0f), p1, 1e-6f);
    expect_vec_near(catmull_rom(p0, p1, p2, p3, 1.0f), p2, 1e-6f);
    // Evenly spaced points on a line: the spline is that line, walked at constant speed.
    const glm::vec3 d{1.0f, 0.5f, -2.0f};
    for (const float t : {0.1f, 0.25f, 0.5f, 0.9f}) {
        expect_vec_near(catmull_rom(-d, glm::vec3(0), d, 2.0f * d, t), t * d, 1e-5f);
    }
}

// Centre of each left/right pair of ribbon vertices.
std::vector<glm::vec3> centre_line(const MeshData& road) {
    std::vector<glm::vec3> centre;
    for (std::size_t i = 0; i + 1 < road.vertices.size(); i += 2) {
        centre.push_back(0.5f * (road.vertices[i].position + road.vertices[i + 1].position));
    }
    return centre;
}

TEST(MeshRoads, StraightRoadHasItsWidthLengthAndLift) {
    struct Case {
        glm::vec3 from, to;
        float width, uv_per_metre;
    };
    const Case cases[] = {{{0, 0, 0}, {40, 0, 0}, 6.0f, 0.25f},
                          {{10, 2, 10}, {-20, 2, -30}, 8.0f, 0.1f},
                          {{0, 0, 0}, {0, 10, 30}, 5.0f, 1.0f}};  // uphill
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.x << " " << c.to.y << " " << c.to.z);
        // Evenly spaced control points on the line, so the spline is the line itself.
        std::vector<glm::vec3> points;
        for (int i = 0; i <= 4; ++i)
            points.push_back(glm::mix(c.from, c.to, static_cast<float>(i) / 4.0f));
        const MeshData road = make_road_ribbon(points, c.width, c.uv_per_metre);
        expect_well_formed(road);
        expect_winding_matches_normals(road);

        const glm::vec3 forward = glm::normalize(c.to - c.from);
        const float length = glm::distance(c.from, c.to);
        const glm::vec3 right_hand = glm::normalize(glm::cross(forward, glm::vec3{0, 1, 0}));
        for (std::size_t i = 0; i + 1 < road.vertices.size(); i += 2) {
            const Vertex& left = road.vertices[i];
            const Vertex& right = road.vertices[i + 1];
            EXPECT_NEAR(glm::distance(left.position, right.position), c.width, 1e-3f);
            EXPECT_FLOAT_EQ(left.uv.x, 0.0f);
            EXPECT_FLOAT_EQ(right.uv.x, 1.0f);
            // u = 1 is on the driver's right, and the surface faces up and away from the slope.
            EXPECT_NEAR(glm::dot(right.position - left.position, right_hand), c.width, 1e-3f);
            EXPECT_GT(left.normal.y, 0.0f);
            EXPECT_NEAR(glm::dot(left.normal, forward), 0.0f, 1e-4f);
            EXPECT_NEAR(glm::dot(left.normal, right_hand), 0.0f, 1e-4f);
            if (i >= 2) {
                EXPECT_GT(left.uv.y, road.vertices[i - 2].uv.y);
            }
        }
        EXPECT_NEAR(road.vertices.front().uv.y, 0.0f, 1e-6f);
        EXPECT_NEAR(road.vertices.back().uv.y, length * c.uv_per_metre,
                    1e-3f * length * c.uv_per_metre);
        const auto centre = centre_line(road);
        expect_vec_near(centre.front(), c.from + glm::vec3{0, kRoadLift, 0}, 1e-4f);
        expect_vec_near(centre.back(), c.to + glm::vec3{0, kRoadLift, 0}, 1e-4f);
        // A straight road needs no samples between its longest quads.
        for (std::size_t i = 1; i < centre.size(); ++i) {
            EXPECT_LE(glm::distance(centre[i - 1], centre[i]), kRoadMaxSpacing + 1e-3f);
        }
        EXPECT_LE(centre.size(), static_cast<std::size_t>(
                                     std::ceil(length / (kRoadMaxSpacing - kRoadSampleSpacing))) +
                                     1);
    }
}

// How far p lies from the polyline through `line`.
float distance_to_polyline(const glm::vec3& p, const std::vector<glm::vec3>& line) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const glm::vec3 ab = line[i] - line[i - 1];
        const float t = std::clamp(
            glm::dot(p - line[i - 1], ab) / std::max(glm::dot(ab, ab), 1e-12f), 0.0f, 1.0f);
        best = std::min(best, glm::distance(p, line[i - 1] + ab * t));
    }
    return best;
}

TEST(MeshRoads, CurvedRoadPassesThroughItsPointsAndFollowsACircle) {
    // Points every 22.5 degrees on a 50 m circle, around three quarters of it.
    const float radius = 50.0f;
    std::vector<glm::vec3> points;
    for (int i = 0; i <= 12; ++i) {
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 8.0f;
        points.push_back({radius * std::cos(a), 0.0f, radius * std::sin(a)});
    }
    const MeshData road = make_road_ribbon(points, 7.0f, 0.2f);
    expect_well_formed(road);
    expect_winding_matches_normals(road);
    const auto centre = centre_line(road);
    for (const glm::vec3& p : points) {
        const glm::vec3 lifted = p + glm::vec3{0, kRoadLift, 0};
        const auto nearest =
            std::min_element(centre.begin(), centre.end(), [&](glm::vec3 a, glm::vec3 b) {
                return glm::distance(a, lifted) < glm::distance(b, lifted);
            });
        EXPECT_LT(glm::distance(*nearest, lifted), 1e-3f);
    }
    // Between the second and the second-last point (the ends have no neighbour to curve by) a
    // Catmull-Rom spline through a circle's points stays within 0.5 % of its radius.
    const float first = std::numbers::pi_v<float> / 8.0f;
    const float last = 11.0f * std::numbers::pi_v<float> / 8.0f;
    int checked = 0;
    for (const glm::vec3& c : centre) {
        float a = std::atan2(c.z, c.x);
        if (a < 0.0f) a += 2.0f * std::numbers::pi_v<float>;
        if (a < first || a > last) continue;
        EXPECT_NEAR(std::hypot(c.x, c.z), radius, 0.005f * radius);
        ++checked;
    }
    EXPECT_GT(checked, 40);
    // The ribbon follows the spline itself to within its chord error, with fewer samples than
    // the metre-by-metre walk along it.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const glm::vec3 p0 = i > 0 ? points[i - 1] : 2.0f * points[i] - points[i + 1];
        const glm::vec3 p3 =
            i + 2 < points.size() ? points[i + 2] : 2.0f * points[i + 1] - points[i];
        for (int k = 0; k <= 50; ++k) {
            const glm::vec3 on_spline =
                catmull_rom(p0, points[i], points[i + 1], p3, static_cast<float>(k) / 50.0f) +
                glm::vec3{0, kRoadLift, 0};
            // (the error is held at the metre steps; between them a 50 m bend sags 2.5 mm)
            EXPECT_LE(distance_to_polyline(on_spline, centre), kRoadChordError + 3e-3f);
        }
    }
    EXPECT_LT(centre.size(),
              static_cast<std::size_t>(radius * 1.5f * std::numbers::pi_v<float> / 2));
    // Along the arc, v measures the distance driven.
    EXPECT_NEAR(road.vertices.back().uv.y, 0.2f * radius * 1.5f * std::numbers::pi_v<float>,
                0.02f * radius);
}

TEST(MeshRoads, DegenerateSplinesGiveNoRoad) {
    EXPECT_TRUE(make_road_ribbon({}, 5.0f, 1.0f).vertices.empty());
    EXPECT_TRUE(make_road_ribbon({{1, 2, 3}}, 5.0f, 1.0f).vertices.empty());
    EXPECT_TRUE(make_road_ribbon({{1, 2, 3}, {1, 2, 3}}, 5.0f, 1.0f).vertices.empty());
    // A repeated point is skipped, not turned into a zero-length, undefined-direction step.
    const MeshData road =
        make_road_ribbon({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 5.0f, 1.0f);
    expect_well_formed(road);
    expect_winding_matches_normals(road);
}

TEST(MeshRoads, RibbonAlongASampledRingClosesWithoutASeam) {
    // A road's own centre line around a 40 m ring, a sample every 2 degrees, ending where it began.
    const float radius = 40.0f;
    std::vector<glm::vec3> ring;
    for (int i = 0; i <= 180; ++i) {
        const float a = static_cast<float>(i % 180) * std::numbers::pi_v<float> / 90.0f;
        ring.push_back({radius * std::cos(a), 2.0f, radius * std::sin(a)});
    }
    const MeshData road = make_road_ribbon_along(ring, 8.0f, 0.1f);
    expect_well_formed(road);
    expect_winding_matches_normals(road);
    ASSERT_GE(road.vertices.size(), 8u);
    // The ribbon's edges keep to the ring's width all round, its two ends lie on one another,
    // and its surface faces straight up (the ring is level).
    for (const Vertex& v : road.vertices) {
        const float r = std::hypot(v.position.x, v.position.z);
        EXPECT_TRUE(std::abs(r - (radius - 4.0f)) < 0.05f || std::abs(r - (radius + 4.0f)) < 0.05f)
            << r;
        EXPECT_NEAR(v.position.y, 2.0f + kRoadLift, 1e-4f);
        EXPECT_NEAR(v.normal.y, 1.0f, 1e-4f);
    }
    const std::size_t n = road.vertices.size();
    expect_vec_near(road.vertices[0].position, road.vertices[n - 2].position, 1e-3f);
    expect_vec_near(road.vertices[1].position, road.vertices[n - 1].position, 1e-3f);
}

// --- Building models out of parts ------------------------------------------------------------

TEST(MeshAppend, TransformedPartsKeepTheirShapeAndFaceOutwards) {
    const glm::vec3 size{2, 1, 0.5f};
    const MeshData box = make_box(size);
    const MeshData wheel = make_wheel(0.5f, 0.3f, 16);
    const double wheel_volume = signed_volume(wheel);
    struct Case {
        const char* name;
        glm::mat4 transform;
    };
    const glm::mat4 id(1.0f);
    const Case cases[] = {
        {"identity", id},
        {"translate", glm::translate(id, {3, -1, 7})},
        {"rotate",
         glm::rotate(glm::translate(id, {1, 2, 3}), 0.7f, glm::normalize(glm::vec3{1, 2, -1}))},
        {"stretch", glm::scale(glm::translate(id, {0, 5, 0}), {2.0f, 1.0f, 0.5f})},
        {"mirror", glm::scale(glm::translate(id, {-4, 0, 0}), {-1.0f, 1.0f, 1.0f})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A wheel kept where it is, a box moved: the box must not disturb the wheel's indices.
        MeshData model;
        append(model, wheel, id);
        append(model, box, c.transform);
        expect_well_formed(model);
        expect_closed(model);
        expect_winding_matches_normals(model);
        const double det = glm::determinant(glm::mat3(c.transform));
        EXPECT_NEAR(signed_volume(model), wheel_volume + std::abs(det) * size.x * size.y * size.z,
                    1e-4);

        // Bounds: the wheel's and the eight moved corners of the box.
        Bounds expected = bounds(wheel);
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner{(i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                   (i & 4 ? 0.5f : -0.5f) * size.z};
            const glm::vec3 moved(c.transform * glm::vec4(corner, 1.0f));
            expected.min = glm::min(expected.min, moved);
            expected.max = glm::max(expected.max, moved);
        }
        const Bounds got = bounds(model);
        expect_vec_near(got.min, expected.min, 1e-5f);
        expect_vec_near(got.max, expected.max, 1e-5f);
    }
}

TEST(MeshAppend, BoundsOfAnEmptyMeshAreThePointAtTheOrigin) {
    const Bounds b = bounds(MeshData{});
    expect_vec_near(b.min, glm::vec3(0.0f), 0.0f);
    expect_vec_near(b.max, glm::vec3(0.0f), 0.0f);
}

TEST(MeshArguments, NonsenseSizesAreRejected) {
    const std::vector<float> four(4, 0.0f);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"box with a zero side",
         [] {
             make_box({1, 0, 1});
         }},
        {"cylinder with 2 segments", [] { make_cylinder(1, 1, 2); }},
        {"cylinder with negative radius", [] { make_cylinder(-1, 1, 8); }},
        {"wheel with zero width", [] { make_wheel(1, 0, 8); }},
        {"plane without subdivisions", [] { make_plane(1, 1, 0); }},
        {"heightfield of the wrong size", [&] { make_heightfield(four, 3, 2, 1.0f); }},
        {"heightfield one sample wide", [&] { make_heightfield(four, 1, 4, 1.0f); }},
        {"heightfield with zero cells", [&] { make_heightfield(four, 2, 2, 0.0f); }},
        {"road without width",
         [] {
             make_road_ribbon({{0, 0, 0}, {1, 0, 0}}, 0.0f, 1.0f);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), std::invalid_argument);
    }
}

}  // namespace
}  // namespace hr
