#include "content/mesh_builder.hpp"

#include "content/mesh_builder_vehicle.hpp"
#include "content/texture_world.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <glm/gtc/matrix_inverse.hpp>

namespace hr {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

std::uint32_t next_index(const MeshData& mesh) {
    return static_cast<std::uint32_t>(mesh.vertices.size());
}

void add_triangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// One flat face of a box: `normal`, `right` and `up` are unit axes with right x up = normal, so
// the corners below run counter-clockwise seen from outside. `half` holds the box's half edge
// lengths.
void add_box_face(MeshData& mesh, glm::vec3 normal, glm::vec3 right, glm::vec3 up, glm::vec3 half) {
    const std::uint32_t base = next_index(mesh);
    // (s, t) = corner along right and up; v is flipped so the image's top row sits at the top.
    constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        const float s = c[0];
        const float t = c[1];
        mesh.vertices.push_back(
            {(normal + s * right + t * up) * half, normal, {(s + 1) * 0.5f, (1 - t) * 0.5f}});
    }
    add_triangle(mesh, base, base + 1, base + 2);
    add_triangle(mesh, base, base + 2, base + 3);
}

// A point of a profile revolved about the X axis: x along the axis, rho its distance from it.
struct ProfilePoint {
    float x;
    float rho;
};

// Surface of revolution about the X axis. Walking the profile from one point to the next, the
// solid lies to the right-hand side in the (x, rho) plane (e.g. a cap from the axis outwards at
// the +X end, then the side towards -X). Each profile segment is its own band with its own
// normals, so bands meet at hard edges while each band is smooth around the axis. Points with
// rho = 0 close the surface with a fan. Bands perpendicular to the axis (caps, sidewalls) get a
// planar UV mapping centred on (0.5, 0.5); the others wrap u around the axis and run v along the
// profile.
MeshData lathe(const std::vector<ProfilePoint>& profile, int segments) {
    MeshData mesh;
    float max_rho = 0.0f;
    float total_length = 0.0f;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        max_rho = std::max(max_rho, profile[i].rho);
        if (i + 1 < profile.size()) {
            total_length +=
                std::hypot(profile[i + 1].x - profile[i].x, profile[i + 1].rho - profile[i].rho);
        }
    }
    std::vector<glm::vec2> ring(static_cast<std::size_t>(segments) + 1);
    for (int j = 0; j <= segments; ++j) {
        // The last column repeats the first exactly, so the seam has no crack.
        const float theta = j == segments ? 0.0f : kTwoPi * static_cast<float>(j) / segments;
        ring[static_cast<std::size_t>(j)] = {std::cos(theta), std::sin(theta)};
    }

    float along = 0.0f;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const ProfilePoint a = profile[i];
        const ProfilePoint b = profile[i + 1];
        const float dx = b.x - a.x;
        const float drho = b.rho - a.rho;
        const float length = std::hypot(dx, drho);
        if (length <= 0.0f) continue;
        // The profile's direction turned a quarter clockwise: the outward normal in (x, rho).
        const float nx = drho / length;
        const float nrho = -dx / length;
        const bool planar = std::abs(dx) < 1e-6f * length;

        const std::uint32_t base = next_index(mesh);
        for (int j = 0; j <= segments; ++j) {
            const glm::vec2 cs = ring[static_cast<std::size_t>(j)];
            const float u = static_cast<float>(j) / segments;
            for (int end = 0; end < 2; ++end) {
                const ProfilePoint& p = end == 0 ? a : b;
                const float v = (along + (end == 0 ? 0.0f : length)) / total_length;
                const glm::vec2 uv = planar ? glm::vec2{0.5f + 0.5f * p.rho / max_rho * cs.x,
                                                        0.5f - 0.5f * p.rho / max_rho * cs.y}
                                            : glm::vec2{u, v};
                mesh.vertices.push_back(
                    {{p.x, p.rho * cs.x, p.rho * cs.y}, {nx, nrho * cs.x, nrho * cs.y}, uv});
            }
        }
        for (int j = 0; j < segments; ++j) {
            const std::uint32_t a0 = base + 2 * static_cast<std::uint32_t>(j);
            const std::uint32_t b0 = a0 + 1;
            const std::uint32_t a1 = a0 + 2;
            const std::uint32_t b1 = a0 + 3;
            if (a.rho > 0.0f) add_triangle(mesh, a0, b1, a1);
            if (b.rho > 0.0f) add_triangle(mesh, a0, b0, b1);
        }
        along += length;
    }
    return mesh;
}

// Moves a mesh built about the X axis onto `axis` by a proper rotation, so winding is kept.
void rotate_from_x(MeshData& mesh, Axis axis) {
    if (axis == Axis::X) return;
    for (Vertex& v : mesh.vertices) {
        for (glm::vec3* p : {&v.position, &v.normal}) {
            const glm::vec3 q = *p;
            // X to Y: a quarter turn about +Z. X to Z: a quarter turn about -Y.
            *p = axis == Axis::Y ? glm::vec3{-q.y, q.x, q.z} : glm::vec3{-q.z, q.y, q.x};
        }
    }
}

void require(bool condition, const char* message) {
    if (!condition) throw std::invalid_argument(message);
}

// Triangles over a (nx + 1) x (nz + 1) grid of vertices stored x-fastest from `base`, wound
// counter-clockwise seen from +Y.
void add_grid_triangles(MeshData& mesh, std::uint32_t base, int nx, int nz) {
    const auto stride = static_cast<std::uint32_t>(nx + 1);
    for (int j = 0; j < nz; ++j) {
        for (int i = 0; i < nx; ++i) {
            const std::uint32_t v00 =
                base + static_cast<std::uint32_t>(j) * stride + static_cast<std::uint32_t>(i);
            const std::uint32_t v10 = v00 + 1;       // +x
            const std::uint32_t v01 = v00 + stride;  // +z
            const std::uint32_t v11 = v01 + 1;
            add_triangle(mesh, v00, v01, v10);
            add_triangle(mesh, v10, v01, v11);
        }
    }
}

}  // namespace

// dh/dx and dh/dz at a sample, by central differences inside the grid and one-sided ones on its
// border, so a planar slope gets its exact normal everywhere.
glm::vec3 heightfield_normal(const std::vector<float>& heights, int cols, int rows, float cell,
                             int x, int z) {
    auto h = [&](int xi, int zi) {
        return heights[static_cast<std::size_t>(zi) * static_cast<std::size_t>(cols) +
                       static_cast<std::size_t>(xi)];
    };
    const int xa = std::max(x - 1, 0);
    const int xb = std::min(x + 1, cols - 1);
    const int za = std::max(z - 1, 0);
    const int zb = std::min(z + 1, rows - 1);
    const float dhdx = (h(xb, z) - h(xa, z)) / (static_cast<float>(xb - xa) * cell);
    const float dhdz = (h(x, zb) - h(x, za)) / (static_cast<float>(zb - za) * cell);
    return glm::normalize(glm::vec3{-dhdx, 1.0f, -dhdz});
}

MeshData make_box(glm::vec3 size) {
    require(size.x > 0 && size.y > 0 && size.z > 0, "make_box: sizes must be positive");
    MeshData mesh;
    const glm::vec3 half = size * 0.5f;
    const glm::vec3 x{1, 0, 0};
    const glm::vec3 y{0, 1, 0};
    const glm::vec3 z{0, 0, 1};
    add_box_face(mesh, x, -z, y, half);
    add_box_face(mesh, -x, z, y, half);
    add_box_face(mesh, y, x, -z, half);
    add_box_face(mesh, -y, x, z, half);
    add_box_face(mesh, z, x, y, half);
    add_box_face(mesh, -z, -x, y, half);
    return mesh;
}

MeshData make_cylinder(float radius, float length, int segments, Axis axis) {
    require(radius > 0 && length > 0, "make_cylinder: radius and length must be positive");
    require(segments >= 3, "make_cylinder: needs at least 3 segments");
    const float h = length * 0.5f;
    MeshData mesh = lathe({{h, 0}, {h, radius}, {-h, radius}, {-h, 0}}, segments);
    rotate_from_x(mesh, axis);
    return mesh;
}

MeshData make_wheel(float radius, float width, int segments) {
    require(radius > 0 && width > 0, "make_wheel: radius and width must be positive");
    require(segments >= 3, "make_wheel: needs at least 3 segments");
    const float r = radius;
    const float hw = width * 0.5f;
    // Proportions of a truck wheel: the rim is ~60 % of the tyre's diameter and sits a quarter of
    // the width into the tyre; the hub boss stands halfway back out of that recess.
    const float rim = 0.62f * r;
    const float inset = 0.25f * width;
    const float boss_face = hw - 0.5f * inset;
    const float hub_face = hw - inset;
    const float shoulder_x = 0.8f * hw;
    const float shoulder_rho = 0.9f * r;
    return lathe(
        {
            {boss_face, 0.0f},
            {boss_face, 0.2f * r},
            {hub_face, 0.26f * r},
            {hub_face, rim},
            {hw, rim},
            {hw, shoulder_rho},
            {shoulder_x, r},
            {-shoulder_x, r},
            {-hw, shoulder_rho},
            {-hw, rim},
            {-hub_face, rim},
            {-hub_face, 0.26f * r},
            {-boss_face, 0.2f * r},
            {-boss_face, 0.0f},
        },
        segments);
}

MeshData make_sphere(float radius, int segments) {
    require(radius > 0, "make_sphere: radius must be positive");
    require(segments >= 3, "make_sphere: needs at least 3 segments");
    MeshData mesh;
    const int rings = std::max(2, segments / 2);
    for (int j = 0; j <= rings; ++j) {
        const float v = static_cast<float>(j) / static_cast<float>(rings);
        const float phi = v * std::numbers::pi_v<float>;
        for (int i = 0; i <= segments; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(segments);
            // The last column repeats the first exactly, so the seam has no crack.
            const float theta = i == segments ? 0.0f : kTwoPi * u;
            const glm::vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                              -std::sin(phi) * std::sin(theta)};
            mesh.vertices.push_back({n * radius, n, {u, v}});
        }
    }
    const auto stride = static_cast<std::uint32_t>(segments + 1);
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < segments; ++i) {
            const std::uint32_t a =
                static_cast<std::uint32_t>(j) * stride + static_cast<std::uint32_t>(i);
            const std::uint32_t b = a + stride;
            // The poles' rings collapse to a point: skip the triangles that would be lines.
            if (j > 0) add_triangle(mesh, a, b, a + 1);
            if (j + 1 < rings) add_triangle(mesh, a + 1, b, b + 1);
        }
    }
    return mesh;
}

MeshData make_cone(float radius, float height, int segments) {
    require(radius > 0 && height > 0, "make_cone: radius and height must be positive");
    require(segments >= 3, "make_cone: needs at least 3 segments");
    const float h = height * 0.5f;
    MeshData mesh = lathe({{h, 0}, {-h, radius}, {-h, 0}}, segments);
    rotate_from_x(mesh, Axis::Y);
    return mesh;
}

MeshData make_roof(glm::vec3 size) {
    require(size.x > 0 && size.y > 0 && size.z > 0, "make_roof: sizes must be positive");
    MeshData mesh;
    const glm::vec3 h = size * 0.5f;
    // Corners: eaves left and right at each end, the ridge at each end.
    const glm::vec3 el_back{-h.x, -h.y, -h.z}, er_back{h.x, -h.y, -h.z}, r_back{0, h.y, -h.z};
    const glm::vec3 el_front{-h.x, -h.y, h.z}, er_front{h.x, -h.y, h.z}, r_front{0, h.y, h.z};
    const auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        // a, b, c, d counter-clockwise seen from outside; a-b along the ridge, b-c down the slope.
        const glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));
        const std::uint32_t base = next_index(mesh);
        mesh.vertices.push_back({a, n, {0, 0}});
        mesh.vertices.push_back({b, n, {1, 0}});
        mesh.vertices.push_back({c, n, {1, 1}});
        mesh.vertices.push_back({d, n, {0, 1}});
        add_triangle(mesh, base, base + 1, base + 2);
        add_triangle(mesh, base, base + 2, base + 3);
    };
    const auto triangle = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        const std::uint32_t base = next_index(mesh);
        mesh.vertices.push_back({a, n, {0.5f, 0}});
        mesh.vertices.push_back({b, n, {0, 1}});
        mesh.vertices.push_back({c, n, {1, 1}});
        add_triangle(mesh, base, base + 1, base + 2);
    };
    quad(r_front, r_back, el_back, el_front);    // the -X slope
    quad(r_back, r_front, er_front, er_back);    // the +X slope
    triangle(r_front, el_front, er_front);       // the front gable, facing +Z
    triangle(r_back, er_back, el_back);          // the back gable, facing -Z
    quad(el_back, er_back, er_front, el_front);  // the base, facing down
    return mesh;
}

MeshData make_traffic_cone(float base_m, float height_m, int segments) {
    require(base_m > 0 && height_m > 0, "make_traffic_cone: sizes must be positive");
    require(segments >= 3, "make_traffic_cone: needs at least 3 segments");
    // Proportions of a road cone: a base a twentieth of the height thick, the body's foot a
    // little inside the base's square and its flat top a sixth of that across.
    const float base_h = 0.05f * height_m;
    const float foot_r = 0.4f * base_m;
    const float top_r = 0.07f * base_m;
    const float base_v = 0.5f * (kConeFootV + 1.0f);
    MeshData mesh = make_box({base_m, base_h, base_m});
    for (Vertex& v : mesh.vertices) {
        v.position.y += 0.5f * base_h;
        v.uv = {v.uv.x, base_v};
    }
    const float rise = height_m - base_h;
    const float slant = std::hypot(rise, foot_r - top_r);
    // The side's normals lean up towards the sky, halfway from the true slope: a cone a few
    // pixels tall reads by its colour, and its side away from the sun would be lost in shade.
    const glm::vec2 n_side = glm::normalize(glm::vec2{rise / slant, (foot_r - top_r) / slant} +
                                            glm::vec2{0.0f, 1.0f});  // out, up
    const std::uint32_t side = next_index(mesh);
    for (int j = 0; j <= segments; ++j) {
        const float t = j == segments ? 0.0f : kTwoPi * static_cast<float>(j) / segments;
        const float c = std::cos(t), s = std::sin(t);
        const float u = static_cast<float>(j) / segments;
        const glm::vec3 normal{n_side.x * c, n_side.y, -n_side.x * s};
        mesh.vertices.push_back({{top_r * c, height_m, -top_r * s}, normal, {u, 0.0f}});
        mesh.vertices.push_back({{foot_r * c, base_h, -foot_r * s}, normal, {u, kConeFootV}});
    }
    for (int j = 0; j < segments; ++j) {
        const std::uint32_t a = side + 2 * static_cast<std::uint32_t>(j);
        add_triangle(mesh, a, a + 1, a + 3);
        add_triangle(mesh, a, a + 3, a + 2);
    }
    // The flat top, in the body's colour.
    const std::uint32_t top = next_index(mesh);
    mesh.vertices.push_back({{0.0f, height_m, 0.0f}, {0, 1, 0}, {0.5f, 0.0f}});
    for (int j = 0; j <= segments; ++j) {
        const float t = j == segments ? 0.0f : kTwoPi * static_cast<float>(j) / segments;
        mesh.vertices.push_back(
            {{top_r * std::cos(t), height_m, -top_r * std::sin(t)}, {0, 1, 0}, {0.5f, 0.0f}});
    }
    for (int j = 0; j < segments; ++j) {
        const auto k = static_cast<std::uint32_t>(j);
        add_triangle(mesh, top, top + 1 + k, top + 2 + k);
    }
    return mesh;
}

MeshData make_named_shape(const std::string& shape, glm::vec3 size, int segments) {
    const int n = segments >= 3 ? std::min(segments, 256) : 24;
    const auto positive = [](float v) { return std::max(v, 0.001f); };
    if (shape == "box") return make_box(glm::max(size, glm::vec3(0.001f)));
    if (shape == "cylinder") return make_cylinder(positive(size.x) * 0.5f, positive(size.y), n);
    if (shape == "wheel") return make_wheel(positive(size.x) * 0.5f, positive(size.y), n);
    if (shape == "plane") return make_plane(positive(size.x), positive(size.z), 1);
    if (shape == "sphere") return make_sphere(positive(size.x) * 0.5f, n);
    if (shape == "cone") return make_cone(positive(size.x) * 0.5f, positive(size.y), n);
    if (shape == "roof") return make_roof(glm::max(size, glm::vec3(0.001f)));
    if (shape == "traffic_cone") return make_traffic_cone(positive(size.x), positive(size.y), n);
    const glm::vec3 solid = glm::max(size, glm::vec3(0.001f));
    if (shape == "bevel_box") return make_bevel_box(solid, bevel_for(solid));
    if (shape == "wedge") return make_wedge(solid);
    if (shape == "grille") return make_grille(solid);
    if (shape == "frame") return make_frame(solid);
    if (shape == "ribbed_box") return make_ribbed_box(solid);
    if (shape == "ladder") return make_ladder(solid);
    if (shape == "ring") {
        return make_ring(solid.x * 0.5f, std::min(solid.y, solid.x * 0.45f) * 0.5f, n);
    }
    if (shape == "tank") return make_tank(solid.x * 0.5f, solid.y, n);
    if (shape == "arch") {
        return make_arch(solid.x, solid.z * 0.5f, std::min(solid.y, solid.z * 0.45f),
                         std::max(2, n / 2));
    }
    if (shape == "truck_wheel") return make_truck_wheel(solid.x * 0.5f, solid.y, n, false);
    if (shape == "dual_wheel") return make_truck_wheel(solid.x * 0.5f, solid.y, n, true);
    return {};
}

MeshData make_plane(float size_x, float size_z, int subdivisions) {
    require(size_x > 0 && size_z > 0, "make_plane: sizes must be positive");
    require(subdivisions >= 1, "make_plane: needs at least one subdivision");
    MeshData mesh;
    const int n = subdivisions;
    const auto nf = static_cast<float>(n);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float u = static_cast<float>(i) / nf;
            const float v = static_cast<float>(j) / nf;
            mesh.vertices.push_back(
                {{(u - 0.5f) * size_x, 0.0f, (v - 0.5f) * size_z}, {0, 1, 0}, {u, v}});
        }
    }
    add_grid_triangles(mesh, 0, n, n);
    return mesh;
}

MeshData make_heightfield(const std::vector<float>& heights, int cols, int rows, float cell_size) {
    return make_heightfield_chunk(heights, cols, rows, cell_size, 0, 0, cols - 1, rows - 1);
}

namespace {

// The chunk's cell rectangle clamped to the grid, and the vertex of each sample.
struct ChunkGrid {
    const std::vector<float>& heights;
    int cols, rows;
    float cell_size;
    int xa, za, xb, zb;  // cells [xa, xb) x [za, zb)

    ChunkGrid(const std::vector<float>& h, int c, int r, float cell, int x0, int z0, int cc, int cr)
        : heights(h), cols(c), rows(r), cell_size(cell) {
        require(cols >= 2 && rows >= 2, "make_heightfield: needs at least 2 x 2 samples");
        require(heights.size() == static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows),
                "make_heightfield: heights.size() must be cols * rows");
        require(cell_size > 0, "make_heightfield: cell size must be positive");
        xa = std::max(x0, 0);
        za = std::max(z0, 0);
        xb = std::min(x0 + cc, cols - 1);
        zb = std::min(z0 + cr, rows - 1);
    }
    bool empty() const { return xb <= xa || zb <= za; }
    float height(int x, int z) const {
        return heights[static_cast<std::size_t>(z) * static_cast<std::size_t>(cols) +
                       static_cast<std::size_t>(x)];
    }
    Vertex vertex(int x, int z) const {
        const float origin_x = -0.5f * static_cast<float>(cols - 1) * cell_size;
        const float origin_z = -0.5f * static_cast<float>(rows - 1) * cell_size;
        return Vertex{{origin_x + static_cast<float>(x) * cell_size, height(x, z),
                       origin_z + static_cast<float>(z) * cell_size},
                      heightfield_normal(heights, cols, rows, cell_size, x, z),
                      {static_cast<float>(x) / static_cast<float>(cols - 1),
                       static_cast<float>(z) / static_cast<float>(rows - 1)}};
    }
};

}  // namespace

MeshData make_heightfield_chunk(const std::vector<float>& heights, int cols, int rows,
                                float cell_size, int x0, int z0, int chunk_cols, int chunk_rows) {
    const ChunkGrid g(heights, cols, rows, cell_size, x0, z0, chunk_cols, chunk_rows);
    MeshData mesh;
    if (g.empty()) return mesh;
    // Row by row, two triangles a cell: the renderer draws a range of rows by index.
    for (int z = g.za; z <= g.zb; ++z) {
        for (int x = g.xa; x <= g.xb; ++x)
            mesh.vertices.push_back(g.vertex(x, z));
    }
    add_grid_triangles(mesh, 0, g.xb - g.xa, g.zb - g.za);
    return mesh;
}

std::vector<std::uint32_t> heightfield_level_indices(int chunk_cols, int chunk_rows, int step,
                                                     const ChunkSides& finer) {
    require(chunk_cols > 0 && chunk_rows > 0, "heightfield_level_indices: needs cells");
    require(step > 0 && chunk_cols % step == 0 && chunk_rows % step == 0,
            "heightfield_level_indices: the step must divide the chunk's cells");
    const auto index = [&](glm::ivec2 p) {
        return static_cast<std::uint32_t>(p.y * (chunk_cols + 1) + p.x);
    };
    // The samples a side must keep between a and b: those of the finer chunk beyond it.
    const auto kept_step = [&](glm::ivec2 a, glm::ivec2 b) {
        if (a.y == 0 && b.y == 0) return finer.z_low;
        if (a.y == chunk_rows && b.y == chunk_rows) return finer.z_high;
        if (a.x == 0 && b.x == 0) return finer.x_low;
        if (a.x == chunk_cols && b.x == chunk_cols) return finer.x_high;
        return 0;
    };
    std::vector<std::uint32_t> out;
    // A triangle (wound as given) with a kept sample inside one of its sides is split there,
    // towards the corner across, until no side holds one: the halves keep the winding, and their
    // new sides run inside the chunk, where nothing is kept.
    const auto split = [&](const auto& self, glm::ivec2 u, glm::ivec2 v, glm::ivec2 w) -> void {
        const glm::ivec2 corners[3] = {u, v, w};
        for (int e = 0; e < 3; ++e) {
            const glm::ivec2 a = corners[e];
            const glm::ivec2 b = corners[(e + 1) % 3];
            const glm::ivec2 across = corners[(e + 2) % 3];
            const int t = kept_step(a, b);
            const int length = std::abs(b.x - a.x) + std::abs(b.y - a.y);
            if (t <= 0 || t >= length) continue;
            // The kept sample nearest the side's middle.
            const glm::ivec2 lo = glm::min(a, b);
            const int from_lo = (length / 2 + t / 2) / t * t;
            const glm::ivec2 m =
                a.x == b.x ? glm::ivec2(a.x, lo.y + from_lo) : glm::ivec2(lo.x + from_lo, a.y);
            self(self, a, m, across);
            self(self, m, b, across);
            return;
        }
        out.insert(out.end(), {index(u), index(v), index(w)});
    };
    for (int z = 0; z < chunk_rows; z += step) {
        for (int x = 0; x < chunk_cols; x += step) {
            const glm::ivec2 a{x, z};
            const glm::ivec2 b{x, z + step};
            const glm::ivec2 c{x + step, z};
            const glm::ivec2 d{x + step, z + step};
            split(split, a, b, c);
            split(split, c, b, d);
        }
    }
    return out;
}

LevelError heightfield_level_error(const std::vector<float>& heights, int cols, int rows, int x0,
                                   int z0, int chunk_cols, int chunk_rows, int step,
                                   const std::vector<char>& flagged) {
    require(heights.size() == static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows),
            "heightfield_level_error: heights.size() must be cols * rows");
    require(x0 >= 0 && z0 >= 0 && chunk_cols > 0 && chunk_rows > 0 && x0 + chunk_cols < cols &&
                z0 + chunk_rows < rows,
            "heightfield_level_error: the chunk must lie inside the grid");
    require(step > 0 && chunk_cols % step == 0 && chunk_rows % step == 0,
            "heightfield_level_error: the step must divide the chunk's cells");
    require(flagged.empty() || flagged.size() == heights.size(),
            "heightfield_level_error: flags must be one per sample");
    const auto at = [&](int x, int z) {
        return static_cast<std::size_t>(z0 + z) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(x0 + x);
    };
    const auto s = static_cast<float>(step);
    LevelError e;
    for (int z = 0; z <= chunk_rows; ++z) {
        for (int x = 0; x <= chunk_cols; ++x) {
            // The coarse cell holding the sample, and where in it the sample lies.
            const int cx = std::min(x / step, chunk_cols / step - 1) * step;
            const int cz = std::min(z / step, chunk_rows / step - 1) * step;
            const float u = static_cast<float>(x - cx) / s;
            const float v = static_cast<float>(z - cz) / s;
            const float ha = heights[at(cx, cz)];
            const float hb = heights[at(cx, cz + step)];
            const float hc = heights[at(cx + step, cz)];
            const float hd = heights[at(cx + step, cz + step)];
            // The cell's triangles meet on the diagonal from (0, 1) to (1, 0).
            const float coarse = u + v <= 1.0f
                                     ? ha + u * (hc - ha) + v * (hb - ha)
                                     : hd + (1.0f - u) * (hb - hd) + (1.0f - v) * (hc - hd);
            const float off = coarse - heights[at(x, z)];
            e.most = std::max(e.most, std::abs(off));
            if (!flagged.empty() && flagged[at(x, z)] != 0)
                e.most_rise_flagged = std::max(e.most_rise_flagged, off);
        }
    }
    return e;
}

namespace {

constexpr glm::u8vec4 kWhite{255, 255, 255, 255};

glm::u8vec4 multiply(glm::u8vec4 a, glm::u8vec4 b) {
    return glm::u8vec4((glm::uvec4(a) * glm::uvec4(b) + 127u) / 255u);
}

void append_painted(MeshData& mesh, const MeshData& part, const glm::mat4& transform,
                    const glm::u8vec4* color) {
    const glm::mat3 linear(transform);
    const glm::mat3 normal_matrix = glm::inverseTranspose(linear);
    const bool mirrored = glm::determinant(linear) < 0.0f;
    const std::uint32_t base = next_index(mesh);
    if (color || !part.colors.empty() || !mesh.colors.empty()) {
        mesh.colors.resize(mesh.vertices.size(), kWhite);
        for (std::size_t i = 0; i < part.vertices.size(); ++i) {
            const glm::u8vec4 own = part.colors.empty() ? kWhite : part.colors[i];
            mesh.colors.push_back(color ? multiply(*color, own) : own);
        }
    }
    mesh.vertices.reserve(mesh.vertices.size() + part.vertices.size());
    for (const Vertex& v : part.vertices) {
        mesh.vertices.push_back({glm::vec3(transform * glm::vec4(v.position, 1.0f)),
                                 glm::normalize(normal_matrix * v.normal), v.uv});
    }
    mesh.indices.reserve(mesh.indices.size() + part.indices.size());
    for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3) {
        const std::uint32_t a = base + part.indices[i];
        const std::uint32_t b = base + part.indices[i + 1];
        const std::uint32_t c = base + part.indices[i + 2];
        if (mirrored) {
            add_triangle(mesh, a, c, b);
        } else {
            add_triangle(mesh, a, b, c);
        }
    }
}

}  // namespace

void append(MeshData& mesh, const MeshData& part, const glm::mat4& transform) {
    append_painted(mesh, part, transform, nullptr);
}

void append(MeshData& mesh, const MeshData& part, const glm::mat4& transform, glm::u8vec4 color) {
    append_painted(mesh, part, transform, &color);
}

Bounds bounds(const MeshData& mesh) {
    if (mesh.vertices.empty()) return {};
    Bounds b{mesh.vertices.front().position, mesh.vertices.front().position};
    for (const Vertex& v : mesh.vertices) {
        b.min = glm::min(b.min, v.position);
        b.max = glm::max(b.max, v.position);
    }
    return b;
}

}  // namespace hr
