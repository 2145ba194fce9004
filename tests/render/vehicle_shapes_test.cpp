// The vehicles' shapes: closed, outward solids of the size asked for, with the detail each is
// there for (chamfers that carry a livery, light between a grille's slats, ribs, a rim recessed
// in a tyre) and texture coordinates where the textures expect them.
#include "content/mesh_builder_vehicle.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/mesh.hpp"
#include "render/mesh_checks.hpp"

namespace hr {
namespace {

// Whether a line along Z through (x, y) passes through any triangle of the mesh.
bool blocked_along_z(const MeshData& m, float x, float y) {
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const auto [a, b, c] = triangle(m, t);
        const auto side = [&](glm::dvec3 p, glm::dvec3 q) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
        if ((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0)) return true;
    }
    return false;
}

void expect_solid(const MeshData& m) {
    expect_well_formed(m);
    expect_closed(m);
    expect_winding_matches_normals(m);
}

TEST(VehicleShapes, BevelBoxIsTheBoxLessItsEdgesWithTheSidesImageCarriedRoundThem) {
    for (const auto& [size, bevel] : {std::pair{glm::vec3{2.5f, 2.2f, 2.4f}, 0.12f},
                                      std::pair{glm::vec3{0.3f, 0.1f, 1.0f}, 0.02f}}) {
        SCOPED_TRACE(testing::Message() << "size " << size.x << " " << size.y << " " << size.z);
        const MeshData m = make_bevel_box(size, bevel);
        expect_solid(m);
        expect_uvs_in_unit_square(m);
        const Bounds b = bounds(m);
        expect_vec_near(b.min, -0.5f * size, 1e-6f);
        expect_vec_near(b.max, 0.5f * size, 1e-6f);
        // Less than the box by the prisms cut off its edges (the corners are cut twice over).
        const double box = double(size.x) * size.y * size.z;
        const double edges = 2.0 * bevel * bevel * (size.x + size.y + size.z);
        EXPECT_LT(signed_volume(m), box - 0.5 * edges);
        EXPECT_GT(signed_volume(m), box - edges);
        std::set<std::tuple<int, int, int>> normals;
        for (const Vertex& v : m.vertices) {
            normals.insert({int(std::lround(v.normal.x * 100)), int(std::lround(v.normal.y * 100)),
                            int(std::lround(v.normal.z * 100))});
        }
        EXPECT_EQ(normals.size(), 26u) << "six faces, twelve chamfers, eight corners";
        // Where a chamfer meets the +X side, both show the same point of the image.
        int shared = 0;
        for (const Vertex& side : m.vertices) {
            if (side.normal.x < 0.999f) continue;
            for (const Vertex& edge : m.vertices) {
                if (edge.normal.x <= 0.0f || edge.normal.x > 0.99f) continue;
                if (glm::distance(edge.position, side.position) > 1e-6f) continue;
                ++shared;
                expect_vec_near(glm::vec3(edge.uv, 0.0f), glm::vec3(side.uv, 0.0f), 1e-5f);
            }
        }
        EXPECT_EQ(shared, 12)
            << "each of the side's corners is shared by two chamfers and a corner";
    }
    EXPECT_EQ(make_bevel_box({1, 1, 1}, 0.0f).vertices.size(), make_box({1, 1, 1}).vertices.size());
}

TEST(VehicleShapes, WedgeSlopesUpFromItsFrontToATopOverTheBack) {
    const glm::vec3 size{2.0f, 0.5f, 1.5f};
    const MeshData m = make_wedge(size);
    expect_solid(m);
    EXPECT_NEAR(signed_volume(m), size.x * size.y * size.z * (1.0 + kWedgeTop) / 2.0, 1e-5);
    bool slope = false;
    for (const Vertex& v : m.vertices) {
        if (v.position.y > 0.0f) {
            EXPECT_LE(v.position.z, -0.5f * size.z + kWedgeTop * size.z + 1e-5f);
        }
        slope |= v.normal.y > 0.1f && v.normal.z > 0.1f;
    }
    EXPECT_TRUE(slope) << "a face looks up and forwards";
}

TEST(VehicleShapes, GrilleAndFrameLetTheViewThroughTheirMiddles) {
    const glm::vec3 size{1.8f, 0.72f, 0.05f};
    const MeshData grille = make_grille(size);
    const MeshData frame = make_frame(size);
    for (const MeshData* m : {&grille, &frame}) {
        expect_solid(*m);
        const Bounds b = bounds(*m);
        expect_vec_near(b.min, -0.5f * size, 1e-5f);
        expect_vec_near(b.max, 0.5f * size, 1e-5f);
        EXPECT_TRUE(blocked_along_z(*m, 0.0f, 0.5f * size.y - 0.005f)) << "the frame's top";
    }
    EXPECT_FALSE(blocked_along_z(frame, 0.0f, 0.0f)) << "a window's middle is open";
    // Up the grille's middle, slats and gaps take turns.
    int changes = 0;
    bool was = true;
    for (float y = -0.3f; y <= 0.3f; y += 0.004f) {
        const bool now = blocked_along_z(grille, 0.0f, y);
        changes += now != was ? 1 : 0;
        was = now;
    }
    const int slats = static_cast<int>(std::lround((size.y - 0.12f) / kGrilleSlatPitchM));
    EXPECT_GE(changes, 2 * slats - 4);
}

TEST(VehicleShapes, RibbedBoxHasItsRibsAlongBothLongSides) {
    const glm::vec3 size{2.44f, 2.59f, 12.0f};
    const MeshData m = make_ribbed_box(size);
    expect_well_formed(m);
    expect_winding_matches_normals(m);
    const Bounds b = bounds(m);
    expect_vec_near(b.min, -0.5f * size, 1e-5f);
    expect_vec_near(b.max, 0.5f * size, 1e-5f);
    // Each rib's two flanks face along the wall, one forwards and one back, on each side.
    int flanks[2][2] = {{0, 0}, {0, 0}};
    for (std::size_t t = 0; t < triangle_count(m); ++t) {
        const glm::vec3 n = m.vertices[m.indices[3 * t]].normal;
        if (std::abs(n.z) < 0.1f || std::abs(n.x) < 0.1f) continue;
        ++flanks[n.x > 0 ? 1 : 0][n.z > 0 ? 1 : 0];
    }
    const int ribs = static_cast<int>(std::lround(size.z / kRibPitchM));
    for (auto& side : flanks) {
        for (int f : side)
            EXPECT_EQ(f, 2 * ribs) << "two triangles a flank";
    }
}

TEST(VehicleShapes, RoundShapesEncloseTheirAnalyticVolume) {
    const float r = 0.24f, tube = 0.02f, tank_r = 1.1f, tank_l = 11.0f;
    const double torus = 2.0 * kPi * kPi * (r - tube) * tube * tube;
    const double dome = 0.5 * tank_r;
    const double tank =
        kPi * tank_r * tank_r * (tank_l - 2.0 * dome) + 4.0 / 3.0 * kPi * tank_r * tank_r * dome;
    const double arch = 0.5 * kPi * (0.65 * 0.65 - 0.61 * 0.61) * 0.5;
    // Faceted, each falls short of its volume by what its polygons cut off (a ring's tube is a
    // hexagon at 24 sides round it); a face wound wrongly or missing changes the sign or the
    // closure instead.
    struct Case {
        const char* name;
        MeshData mesh;
        double volume;
        double least;
    };
    const Case cases[] = {{"ring", make_ring(r, tube, 24), torus, 0.8},
                          {"tank", make_tank(tank_r, tank_l, 24), tank, 0.95},
                          {"arch", make_arch(0.5f, 0.65f, 0.04f, 12), arch, 0.95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_solid(c.mesh);
        EXPECT_GT(signed_volume(c.mesh), c.least * c.volume);
        EXPECT_LE(signed_volume(c.mesh), 1.0001 * c.volume);
    }
    // The tank along Y, its barrel shaded straight out and its domes' tips along the axis.
    const Bounds b = bounds(make_tank(tank_r, tank_l, 24));
    EXPECT_NEAR(b.max.y - b.min.y, tank_l, 1e-4f);
    for (const Vertex& v : make_tank(tank_r, tank_l, 24).vertices) {
        if (std::abs(v.position.y) < 0.5f * tank_l - dome - 1e-3f) {
            EXPECT_NEAR(v.normal.y, 0.0f, 1e-5f);
        }
        if (std::hypot(v.position.x, v.position.z) < 1e-5f) {
            EXPECT_NEAR(std::abs(v.normal.y), 1.0f, 1e-5f);
        }
    }
    for (const Vertex& v : make_arch(0.5f, 0.65f, 0.04f, 12).vertices)
        EXPECT_GE(v.position.y, -1e-6f) << "a mudguard covers the top of its wheel";
}

TEST(VehicleShapes, TruckWheelIsAClosedTyreMappedOntoTheWheelTexture) {
    const float radius = 0.52f;
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "twin" : "single");
        const float width = dual ? 0.62f : 0.42f;
        const MeshData m = make_truck_wheel(radius, width, 16, dual);
        expect_solid(m);
        const Bounds b = bounds(m);
        EXPECT_NEAR(b.max.x - b.min.x, width, 1e-5f);
        EXPECT_NEAR(b.max.y, radius, 1e-5f);
        bool groove = false;
        for (const Vertex& v : m.vertices) {
            const float rho = std::hypot(v.position.y, v.position.z);
            const bool on_side = std::abs(std::abs(v.normal.x) - 1.0f) < 1e-4f;
            if (on_side) {
                // The sides take the disc: the wheel's own radius in the texture's.
                const float d = glm::distance(v.uv, WheelAtlas::kDiscCentre);
                EXPECT_NEAR(d, WheelAtlas::kDiscRadius * rho / radius, 1e-4f);
            }
            if (rho > radius - 1e-4f) {
                EXPECT_GE(v.uv.y, WheelAtlas::kTreadTopV - 1e-5f);
                EXPECT_LE(v.uv.y, WheelAtlas::kTreadBottomV + 1e-5f);
            }
            groove |= std::abs(v.position.x) < 0.05f * width && rho < 0.9f * radius;
        }
        EXPECT_EQ(groove, dual) << "twin tyres have a groove between them";
        // The rims are recessed into both sides alike: the hub's face stands inside the tyre.
        float hub = 0.0f;
        for (const Vertex& v : m.vertices) {
            if (std::hypot(v.position.y, v.position.z) < 1e-6f)
                hub = std::max(hub, std::abs(v.position.x));
        }
        EXPECT_LT(hub, 0.4f * width);
    }
}

TEST(VehicleShapes, EveryShapeTheEngineKnowsIsBuilt) {
    for (const std::string& shape : mesh_shape_names()) {
        SCOPED_TRACE(shape);
        const MeshData m = make_named_shape(shape, {0.5f, 0.3f, 0.8f}, 0);
        expect_well_formed(m);
        const Bounds b = bounds(m);
        EXPECT_LE(b.max.x - b.min.x, 0.8f + 1e-5f);
    }
}

}  // namespace
}  // namespace hr
