#include "content/mesh_builder_vehicle.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

namespace hr {
namespace {

constexpr float kHalfTurn = std::numbers::pi_v<float>;  // rad
constexpr float kFullTurn = 2.0f * kHalfTurn;

void check_shape(bool condition, const char* message) {
    if (!condition) throw std::invalid_argument(message);
}

std::uint32_t vertex_count(const MeshData& mesh) {
    return static_cast<std::uint32_t>(mesh.vertices.size());
}

void push_triangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// Where a point of a box of half extents `h` lies in the image of the box face along `axis`
// (0 x, 1 y, 2 z) on the side `sign`, as make_box maps its faces.
glm::vec2 box_face_uv(glm::vec3 p, glm::vec3 h, int axis, float sign) {
    switch (axis) {
        case 0:
            return {(-sign * p.z / h.z + 1.0f) * 0.5f, (1.0f - p.y / h.y) * 0.5f};
        case 1:
            return {(p.x / h.x + 1.0f) * 0.5f, (1.0f + sign * p.z / h.z) * 0.5f};
        default:
            return {(sign * p.x / h.x + 1.0f) * 0.5f, (1.0f - p.y / h.y) * 0.5f};
    }
}

// A flat convex face through `points` (in any order) facing along `normal`, mapped as the box
// face of half extents `h` nearest to that normal.
void add_convex_face(MeshData& mesh, std::vector<glm::vec3> points, glm::vec3 normal, glm::vec3 h) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : points)
        centre += p;
    centre /= static_cast<float>(points.size());
    const glm::vec3 e1 = glm::normalize(points.front() - centre);
    const glm::vec3 e2 = glm::cross(normal, e1);
    std::sort(points.begin(), points.end(), [&](const glm::vec3& a, const glm::vec3& b) {
        return std::atan2(glm::dot(a - centre, e2), glm::dot(a - centre, e1)) <
               std::atan2(glm::dot(b - centre, e2), glm::dot(b - centre, e1));
    });
    const glm::vec3 a = glm::abs(normal);
    const int axis = a.x >= a.y && a.x >= a.z ? 0 : (a.z >= a.y ? 2 : 1);
    const float sign = normal[axis] >= 0.0f ? 1.0f : -1.0f;
    const std::uint32_t base = vertex_count(mesh);
    for (const glm::vec3& p : points)
        mesh.vertices.push_back({p, normal, box_face_uv(p, h, axis, sign)});
    for (std::uint32_t i = 1; i + 1 < points.size(); ++i)
        push_triangle(mesh, base, base + i, base + i + 1);
}

// The normal of a flat face through `points`, turned away from `inside`.
glm::vec3 face_normal(const std::vector<glm::vec3>& points, glm::vec3 inside) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : points)
        centre += p;
    centre /= static_cast<float>(points.size());
    glm::vec3 n = glm::normalize(glm::cross(points[1] - points[0], points[2] - points[0]));
    return glm::dot(n, centre - inside) < 0.0f ? -n : n;
}

// A quad of four corners with a normal each, wound so its face points along the normals.
void add_quad(MeshData& mesh, const std::array<glm::vec3, 4>& p, const std::array<glm::vec3, 4>& n,
              const std::array<glm::vec2, 4>& uv) {
    const std::uint32_t base = vertex_count(mesh);
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        mesh.vertices.push_back({p[k], n[k], uv[k]});
    }
    const glm::vec3 facing = glm::cross(p[1] - p[0], p[2] - p[0]);
    if (glm::dot(facing, n[0] + n[1] + n[2] + n[3]) >= 0.0f) {
        push_triangle(mesh, base, base + 1, base + 2);
        push_triangle(mesh, base, base + 2, base + 3);
    } else {
        push_triangle(mesh, base, base + 2, base + 1);
        push_triangle(mesh, base, base + 3, base + 2);
    }
}

void add_box(MeshData& mesh, glm::vec3 size, glm::vec3 centre, float pitch_rad = 0.0f) {
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), centre), pitch_rad,
                                    glm::vec3(1.0f, 0.0f, 0.0f));
    append(mesh, make_box(size), m);
}

// One band of a surface of revolution about the X axis, from profile point a to b (x along the
// axis, rho out from it), the solid to the right of the way from a to b. Normals are given in
// (x, rho) at each end, so neighbouring bands can share them (smooth) or not (a hard edge).
// `disc` bands take their texture coordinates from the wheel atlas's disc, the others from a
// strip: u once round the axis, v from va to vb.
struct Band {
    glm::vec2 a;
    glm::vec2 b;
    glm::vec2 na{0.0f};
    glm::vec2 nb{0.0f};
    bool disc = false;
    float va = 0.0f;
    float vb = 1.0f;
};

// The normal of the band's own slope, in (x, rho): the way from a to b turned a quarter clockwise.
glm::vec2 slope_normal(const Band& band) {
    const glm::vec2 d = band.b - band.a;
    return glm::normalize(glm::vec2(d.y, -d.x));
}

void add_bands(MeshData& mesh, const std::vector<Band>& bands, int segments, float max_rho) {
    for (const Band& band : bands) {
        const std::uint32_t base = vertex_count(mesh);
        for (int j = 0; j <= segments; ++j) {
            const float theta = j == segments ? 0.0f : kFullTurn * static_cast<float>(j) / segments;
            const glm::vec2 cs{std::cos(theta), std::sin(theta)};
            for (int end = 0; end < 2; ++end) {
                const glm::vec2 p = end == 0 ? band.a : band.b;
                const glm::vec2 n = end == 0 ? band.na : band.nb;
                glm::vec2 uv;
                if (band.disc) {
                    // Each side's disc seen from outside that side, so neither shows mirrored.
                    const float side = p.x >= 0.0f ? 1.0f : -1.0f;
                    uv = WheelAtlas::kDiscCentre +
                         WheelAtlas::kDiscRadius * p.y / max_rho * glm::vec2(cs.x, side * cs.y);
                } else {
                    uv = {static_cast<float>(j) / segments, end == 0 ? band.va : band.vb};
                }
                mesh.vertices.push_back(
                    {{p.x, p.y * cs.x, p.y * cs.y}, {n.x, n.y * cs.x, n.y * cs.y}, uv});
            }
        }
        for (int j = 0; j < segments; ++j) {
            const std::uint32_t a0 = base + 2 * static_cast<std::uint32_t>(j);
            if (band.a.y > 0.0f) push_triangle(mesh, a0, a0 + 3, a0 + 2);
            if (band.b.y > 0.0f) push_triangle(mesh, a0, a0 + 1, a0 + 3);
        }
    }
}

// Bands through the points in order, each with its own slope's normal (hard edges).
std::vector<Band> hard_bands(const std::vector<glm::vec2>& points) {
    std::vector<Band> bands;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Band b{points[i], points[i + 1]};
        b.na = b.nb = slope_normal(b);
        bands.push_back(b);
    }
    return bands;
}

// Moves a mesh built round the X axis onto the Y axis by a quarter turn about +Z.
void x_axis_to_y(MeshData& mesh) {
    for (Vertex& v : mesh.vertices) {
        v.position = {-v.position.y, v.position.x, v.position.z};
        v.normal = {-v.normal.y, v.normal.x, v.normal.z};
    }
}

}  // namespace

float bevel_for(glm::vec3 size) {
    return std::min(0.2f * std::min({size.x, size.y, size.z}), kMaxBevelM);
}

MeshData make_bevel_box(glm::vec3 size, float bevel) {
    check_shape(size.x > 0 && size.y > 0 && size.z > 0, "make_bevel_box: sizes must be positive");
    const glm::vec3 h = size * 0.5f;
    const float b = std::clamp(bevel, 0.0f, 0.9f * std::min({h.x, h.y, h.z}));
    if (b <= 0.0f) return make_box(size);
    MeshData mesh;
    // Each of the 26 directions d (each axis -1, 0 or 1, not all 0) is one face: the main faces,
    // the edges' chamfers and the corners' triangles. Its corners are those of the 24 points
    // (a box corner s, pushed out to the full extent along one axis k) with s matching d on
    // every axis d names and k one of those axes.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                const glm::ivec3 d{dx, dy, dz};
                if (d == glm::ivec3(0)) continue;
                std::vector<glm::vec3> corners;
                for (int c = 0; c < 8; ++c) {
                    const glm::ivec3 s{c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1};
                    bool matches = true;
                    for (int i = 0; i < 3; ++i)
                        matches = matches && (d[i] == 0 || d[i] == s[i]);
                    if (!matches) continue;
                    for (int k = 0; k < 3; ++k) {
                        if (d[k] == 0) continue;
                        glm::vec3 p;
                        for (int i = 0; i < 3; ++i)
                            p[i] = static_cast<float>(s[i]) * (i == k ? h[i] : h[i] - b);
                        corners.push_back(p);
                    }
                }
                // The chamfers map as the side, end, top or bottom face they border, in that
                // order of preference: a side's livery runs on round its edges.
                const glm::vec3 n = glm::normalize(glm::vec3(d));
                const glm::vec3 preferred = d.x != 0   ? glm::vec3(static_cast<float>(d.x), 0, 0)
                                            : d.z != 0 ? glm::vec3(0, 0, static_cast<float>(d.z))
                                                       : glm::vec3(0, static_cast<float>(d.y), 0);
                const std::uint32_t first = vertex_count(mesh);
                add_convex_face(mesh, corners, preferred, h);
                for (std::uint32_t i = first; i < vertex_count(mesh); ++i)
                    mesh.vertices[i].normal = n;
            }
        }
    }
    return mesh;
}

MeshData make_wedge(glm::vec3 size) {
    check_shape(size.x > 0 && size.y > 0 && size.z > 0, "make_wedge: sizes must be positive");
    const glm::vec3 h = size * 0.5f;
    const float top_front = -h.z + size.z * kWedgeTop;
    const glm::vec3 b0{-h.x, -h.y, -h.z}, b1{h.x, -h.y, -h.z}, b2{h.x, -h.y, h.z},
        b3{-h.x, -h.y, h.z};
    const glm::vec3 t0{-h.x, h.y, -h.z}, t1{h.x, h.y, -h.z}, t2{h.x, h.y, top_front},
        t3{-h.x, h.y, top_front};
    // A point inside the solid, for turning each face's normal outwards.
    const glm::vec3 inside{0.0f, -0.5f * h.y, -0.5f * h.z};
    MeshData mesh;
    for (const std::vector<glm::vec3>& face : {std::vector<glm::vec3>{b0, b1, b2, b3},
                                               {b0, b1, t1, t0},
                                               {t0, t1, t2, t3},
                                               {b2, b3, t3, t2},
                                               {b1, b2, t2, t1},
                                               {b0, b3, t3, t0}}) {
        add_convex_face(mesh, face, face_normal(face, inside), h);
    }
    return mesh;
}

MeshData make_grille(glm::vec3 size) {
    check_shape(size.x > 0 && size.y > 0 && size.z > 0, "make_grille: sizes must be positive");
    const glm::vec3 h = size * 0.5f;
    const float frame = std::clamp(0.1f * std::min(size.x, size.y), 0.015f, 0.06f);
    MeshData mesh;
    // The bars across reach into the middle of the bars up the sides, so no two boxes share an
    // edge.
    for (const float side : {-1.0f, 1.0f}) {
        add_box(mesh, {frame, size.y, size.z}, {side * (h.x - 0.5f * frame), 0.0f, 0.0f});
        add_box(mesh, {size.x - frame, frame, size.z}, {0.0f, side * (h.y - 0.5f * frame), 0.0f});
    }
    const float inner = size.y - 2.0f * frame;
    const int slats = std::max(2, static_cast<int>(std::lround(inner / kGrilleSlatPitchM)));
    const float pitch = inner / static_cast<float>(slats);
    // Louvres tipped forward a quarter of a right angle: each catches the sun on its top face.
    const float tip = -0.4f;
    const float depth = 0.7f * size.z;
    const float thick = std::min(0.45f * pitch, 0.6f * size.z);
    for (int i = 0; i < slats; ++i) {
        const float y = -h.y + frame + pitch * (static_cast<float>(i) + 0.5f);
        add_box(mesh, {size.x - frame, thick, depth}, {0.0f, y, 0.0f}, tip);
    }
    return mesh;
}

MeshData make_frame(glm::vec3 size) {
    check_shape(size.x > 0 && size.y > 0 && size.z > 0, "make_frame: sizes must be positive");
    const glm::vec3 h = size * 0.5f;
    const float border = std::clamp(kFrameShare * std::min(size.x, size.y), 0.02f,
                                    std::min(0.07f, 0.45f * std::min(size.x, size.y)));
    MeshData mesh;
    // As the grille's frame: the bars across reach into the middle of the sides.
    for (const float side : {-1.0f, 1.0f}) {
        add_box(mesh, {border, size.y, size.z}, {side * (h.x - 0.5f * border), 0.0f, 0.0f});
        add_box(mesh, {size.x - border, border, size.z},
                {0.0f, side * (h.y - 0.5f * border), 0.0f});
    }
    return mesh;
}

MeshData make_ribbed_box(glm::vec3 size) {
    check_shape(size.x > 0 && size.y > 0 && size.z > 0, "make_ribbed_box: sizes must be positive");
    const glm::vec3 h = size * 0.5f;
    const float depth = std::min(kRibDepthM, 0.25f * h.x);
    const float rail = std::min(kRibRailM, 0.2f * size.y);
    MeshData mesh;
    add_box(mesh, {size.x - 2.0f * depth, size.y, size.z}, glm::vec3(0.0f));
    add_box(mesh, {size.x, rail, size.z}, {0.0f, h.y - 0.5f * rail, 0.0f});
    add_box(mesh, {size.x, rail, size.z}, {0.0f, -h.y + 0.5f * rail, 0.0f});
    const int ribs = std::max(1, static_cast<int>(std::lround(size.z / kRibPitchM)));
    const float pitch = size.z / static_cast<float>(ribs);
    const float y0 = -h.y + rail, y1 = h.y - rail;
    // Each rib's cross-section in (x out from the wall, z along it), as a share of the pitch: out
    // from the wall, along its face, back in.
    const glm::vec2 profile[4] = {{0.0f, 0.1f}, {1.0f, 0.25f}, {1.0f, 0.75f}, {0.0f, 0.9f}};
    for (const float side : {-1.0f, 1.0f}) {
        for (int i = 0; i < ribs; ++i) {
            const float z0 = -h.z + pitch * static_cast<float>(i);
            for (int k = 0; k < 3; ++k) {
                const glm::vec2 a = profile[k], b = profile[k + 1];
                const float xa = side * (h.x - depth + depth * a.x);
                const float xb = side * (h.x - depth + depth * b.x);
                const float za = z0 + pitch * a.y, zb = z0 + pitch * b.y;
                glm::vec3 n = glm::normalize(glm::vec3(zb - za, 0.0f, -(xb - xa)));
                if (n.x * side < 0.0f) n = -n;
                const auto uv = [&](float z, float y) {
                    return glm::vec2(z / size.z + 0.5f, (1.0f - y / h.y) * 0.5f);
                };
                add_quad(mesh, {glm::vec3{xa, y0, za}, {xb, y0, zb}, {xb, y1, zb}, {xa, y1, za}},
                         {n, n, n, n}, {uv(za, y0), uv(zb, y0), uv(zb, y1), uv(za, y1)});
            }
        }
    }
    return mesh;
}

MeshData make_ladder(glm::vec3 size) {
    check_shape(size.x > 0 && size.y > 0 && size.z > 0, "make_ladder: sizes must be positive");
    const glm::vec3 h = size * 0.5f;
    const float rail = std::min(0.05f, 0.2f * size.x);
    MeshData mesh;
    for (const float side : {-1.0f, 1.0f})
        add_box(mesh, {rail, size.y, size.z}, {side * (h.x - 0.5f * rail), 0.0f, 0.0f});
    const int rungs = std::max(2, static_cast<int>(std::lround(size.y / kRungPitchM)));
    const float pitch = size.y / static_cast<float>(rungs);
    for (int i = 0; i < rungs; ++i) {
        const float y = -h.y + pitch * (static_cast<float>(i) + 0.5f);
        add_box(mesh, {size.x - rail, std::min(0.035f, 0.3f * pitch), 0.6f * size.z}, {0, y, 0});
    }
    return mesh;
}

MeshData make_ring(float outer_radius, float tube_radius, int segments) {
    check_shape(outer_radius > 0 && tube_radius > 0 && tube_radius < outer_radius,
                "make_ring: the tube must be thinner than the ring");
    check_shape(segments >= 3, "make_ring: needs at least 3 segments");
    const float major = outer_radius - tube_radius;
    const int around = segments;
    const int tube = std::max(4, segments / 4);
    MeshData mesh;
    for (int i = 0; i <= around; ++i) {
        const float theta = i == around ? 0.0f : kFullTurn * static_cast<float>(i) / around;
        for (int j = 0; j <= tube; ++j) {
            const float phi = j == tube ? 0.0f : kFullTurn * static_cast<float>(j) / tube;
            const glm::vec3 n{std::cos(phi) * std::cos(theta), std::sin(phi),
                              std::cos(phi) * std::sin(theta)};
            const glm::vec3 centre{major * std::cos(theta), 0.0f, major * std::sin(theta)};
            mesh.vertices.push_back(
                {centre + tube_radius * n,
                 n,
                 {static_cast<float>(i) / around, static_cast<float>(j) / tube}});
        }
    }
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * (tube + 1) + j); };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < tube; ++j) {
            // Round the axis runs towards +Z at theta = 0, round the tube towards +Y.
            push_triangle(mesh, at(i, j), at(i + 1, j + 1), at(i + 1, j));
            push_triangle(mesh, at(i, j), at(i, j + 1), at(i + 1, j + 1));
        }
    }
    return mesh;
}

MeshData make_tank(float radius, float length, int segments) {
    check_shape(radius > 0 && length > 0, "make_tank: radius and length must be positive");
    check_shape(segments >= 3, "make_tank: needs at least 3 segments");
    const float dome = std::min(0.5f * radius, 0.45f * length);
    const float straight = 0.5f * length - dome;
    // The ends are half ellipses, sampled in steps of their angle; their normals are the
    // ellipse's, so the shading runs smoothly from the barrel over the dome.
    constexpr int kSteps = 3;
    std::vector<glm::vec2> points, normals;
    for (int k = kSteps; k >= 0; --k) {
        const float t = 0.5f * kHalfTurn * static_cast<float>(k) / kSteps;
        points.push_back({straight + dome * std::sin(t), radius * std::cos(t)});
        normals.push_back(glm::normalize(glm::vec2(std::sin(t) / dome, std::cos(t) / radius)));
    }
    for (int k = 0; k <= kSteps; ++k) {
        const float t = 0.5f * kHalfTurn * static_cast<float>(k) / kSteps;
        points.push_back({-straight - dome * std::sin(t), radius * std::cos(t)});
        normals.push_back(glm::normalize(glm::vec2(-std::sin(t) / dome, std::cos(t) / radius)));
    }
    std::vector<Band> bands;
    float along = 0.0f;
    float total = 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        total += glm::distance(points[i], points[i + 1]);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const float step = glm::distance(points[i], points[i + 1]);
        if (step <= 0.0f) continue;
        bands.push_back({points[i], points[i + 1], normals[i], normals[i + 1], false, along / total,
                         (along + step) / total});
        along += step;
    }
    MeshData mesh;
    add_bands(mesh, bands, segments, radius);
    x_axis_to_y(mesh);
    return mesh;
}

MeshData make_arch(float width, float outer_radius, float thickness, int segments) {
    check_shape(width > 0 && outer_radius > 0 && thickness > 0 && thickness < outer_radius,
                "make_arch: sizes must be positive and the shell thinner than its radius");
    check_shape(segments >= 2, "make_arch: needs at least 2 segments");
    const float hw = 0.5f * width;
    const float inner = outer_radius - thickness;
    const auto dir = [&](int k) {
        const float a = kHalfTurn * static_cast<float>(k) / static_cast<float>(segments);
        return glm::vec3(0.0f, std::sin(a), std::cos(a));
    };
    MeshData mesh;
    for (int k = 0; k < segments; ++k) {
        const glm::vec3 r0 = dir(k), r1 = dir(k + 1);
        const float v0 = static_cast<float>(k) / segments,
                    v1 = static_cast<float>(k + 1) / segments;
        const glm::vec3 x{hw, 0.0f, 0.0f};
        // The outside, smooth round the arc; the inside likewise, facing the wheel.
        add_quad(mesh,
                 {-x + outer_radius * r0, x + outer_radius * r0, x + outer_radius * r1,
                  -x + outer_radius * r1},
                 {r0, r0, r1, r1}, {glm::vec2{0, v0}, {1, v0}, {1, v1}, {0, v1}});
        add_quad(mesh, {-x + inner * r0, x + inner * r0, x + inner * r1, -x + inner * r1},
                 {-r0, -r0, -r1, -r1}, {glm::vec2{0, v0}, {1, v0}, {1, v1}, {0, v1}});
        for (const float side : {-1.0f, 1.0f}) {
            const glm::vec3 n{side, 0.0f, 0.0f};
            const glm::vec3 s = side * x;
            add_quad(mesh,
                     {s + inner * r0, s + outer_radius * r0, s + outer_radius * r1, s + inner * r1},
                     {n, n, n, n}, {glm::vec2{0, v0}, {1, v0}, {1, v1}, {0, v1}});
        }
    }
    // The two ends stand on the plane through the axis, facing down.
    const glm::vec3 down{0.0f, -1.0f, 0.0f};
    for (const float end : {1.0f, -1.0f}) {
        add_quad(mesh,
                 {glm::vec3{-hw, 0.0f, end * inner},
                  {hw, 0.0f, end * inner},
                  {hw, 0.0f, end * outer_radius},
                  {-hw, 0.0f, end * outer_radius}},
                 {down, down, down, down}, {glm::vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }
    return mesh;
}

MeshData make_truck_wheel(float radius, float width, int segments, bool dual) {
    check_shape(radius > 0 && width > 0, "make_truck_wheel: radius and width must be positive");
    check_shape(segments >= 3, "make_truck_wheel: needs at least 3 segments");
    const float r = radius;
    const float hw = 0.5f * width;
    // Proportions of a truck wheel: a 22.5" rim in a tyre about 1 m across, set a fifth of the
    // wheel's width into it behind the sidewall.
    const float rim_face = hw - 0.2f * width;
    const float rim = WheelAtlas::kRimEdge * r;
    // Each tyre's tread runs from shoulder to shoulder; a twin wheel has a groove between its two.
    const float gap = dual ? 0.08f * width : 0.0f;
    const float tyre = dual ? 0.5f * (width - gap) : width;
    const float shoulder = 0.2f * tyre;
    const float side_top = 0.9f * r;
    // The outer side, then the tread(s), then the inner side: the same rim on both sides, since a
    // wheel on the truck's other side shows its other face.
    std::vector<glm::vec2> points = {{rim_face, 0.0f},
                                     {rim_face, rim},
                                     {hw, rim + 0.04f * r},
                                     {hw, side_top},
                                     {hw - shoulder, r}};
    if (dual) {
        points.insert(points.end(), {{0.5f * gap + shoulder, r},
                                     {0.5f * gap, 0.85f * r},
                                     {-0.5f * gap, 0.85f * r},
                                     {-0.5f * gap - shoulder, r}});
    }
    points.insert(points.end(), {{-hw + shoulder, r},
                                 {-hw, side_top},
                                 {-hw, rim + 0.04f * r},
                                 {-rim_face, rim},
                                 {-rim_face, 0.0f}});
    std::vector<Band> bands = hard_bands(points);
    // Where each band's texture comes from: the sides from the disc, the tread from the strip
    // (each tyre's tread the whole strip); the shoulders round off smoothly into the tread.
    const float strip = WheelAtlas::kTreadBottomV - WheelAtlas::kTreadTopV;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Band& b = bands[i];
        b.disc = std::max(b.a.y, b.b.y) <= side_top + 1e-6f;
        if (b.disc) continue;
        const auto v_at = [&](float x) {
            const float outer = dual && x < 0.0f ? -0.5f * gap : hw;
            const float t = std::clamp((outer - x) / tyre, 0.0f, 1.0f);
            return WheelAtlas::kTreadTopV + strip * t;
        };
        b.va = v_at(b.a.x);
        b.vb = v_at(b.b.x);
    }
    for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
        Band& a = bands[i];
        Band& b = bands[i + 1];
        if (a.disc || b.disc) continue;
        const glm::vec2 n = glm::normalize(a.nb + b.na);
        a.nb = n;
        b.na = n;
    }
    MeshData mesh;
    add_bands(mesh, bands, segments, r);
    return mesh;
}

}  // namespace hr
