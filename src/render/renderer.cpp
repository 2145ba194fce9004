#include "render/renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <numbers>

#include "content/texture_recipe.hpp"
#include "engine/camera.hpp"
#include "engine/lighting.hpp"
#include "engine/log.hpp"
#include "engine/memory.hpp"
#include "engine/mesh.hpp"
#include "engine/resources.hpp"
#include "engine/road_index.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/scenery.hpp"
#include "engine/terrain.hpp"
#include "render/gl_shader.hpp"
#include "render/model_mesh.hpp"
#include "render/scenery_mesh.hpp"

namespace hr {

float anisotropy_level(bool quality_allows, bool texture_asks, bool software_renderer,
                       float driver_max) {
    if (!quality_allows || !texture_asks || software_renderer || driver_max <= 1.0f) return 1.0f;
    return std::min(driver_max, kAnisotropyCap);
}

glm::ivec2 scene_target_size(glm::ivec2 drawable, float resolution_factor) {
    const float f =
        std::isfinite(resolution_factor) ? std::clamp(resolution_factor, 0.25f, 1.0f) : 1.0f;
    return {std::max(1, static_cast<int>(std::lround(static_cast<float>(drawable.x) * f))),
            std::max(1, static_cast<int>(std::lround(static_cast<float>(drawable.y) * f)))};
}

Frustum Frustum::from(const glm::mat4& m) {
    // Gribb-Hartmann: each plane is a sum or difference of the matrix's fourth row and another.
    Frustum f{};
    const glm::vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]};
    const glm::vec4 r1{m[0][1], m[1][1], m[2][1], m[3][1]};
    const glm::vec4 r2{m[0][2], m[1][2], m[2][2], m[3][2]};
    const glm::vec4 r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    f.planes[0] = r3 + r0;
    f.planes[1] = r3 - r0;
    f.planes[2] = r3 + r1;
    f.planes[3] = r3 - r1;
    f.planes[4] = r3 + r2;
    f.planes[5] = r3 - r2;
    return f;
}

bool Frustum::intersects(const glm::vec3& lo, const glm::vec3& hi) const {
    for (const glm::vec4& p : planes) {
        // The box corner furthest along the plane's normal; if even it is outside, all are.
        const glm::vec3 far{p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z};
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
}

namespace {

// A box's eight corners.
std::array<glm::vec3, 8> corners_of(const Bounds& b) {
    std::array<glm::vec3, 8> corners{};
    for (int i = 0; i < 8; ++i) {
        corners[static_cast<std::size_t>(i)] = {
            i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
    }
    return corners;
}

// How far along the (held) sun a shadow travels from the box's top to `drop_m` below its bottom:
// the ground under a vehicle.
float shadow_length(const Bounds& box, const glm::vec3& held_sun, float drop_m) {
    return (box.max.y - box.min.y + std::max(drop_m, 0.0f)) / std::max(-held_sun.y, kLowestSunY);
}

}  // namespace

ShadowView fit_shadow_view(const Bounds& casters, float radius, const glm::vec3& sun_dir,
                           int map_size, float drop_m, const glm::vec3& along) {
    const float sun_length = glm::length(sun_dir);
    glm::vec3 sun = sun_length > 1e-6f ? sun_dir / sun_length : glm::vec3(0, -1, 0);
    // A sun at or above the horizon would throw shadows without end; it is held a little above.
    if (sun.y > -kLowestSunY) {
        const glm::vec2 flat(sun.x, sun.z);
        const float f = glm::length(flat) > 1e-6f
                            ? std::sqrt(1.0f - kLowestSunY * kLowestSunY) / glm::length(flat)
                            : 0.0f;
        sun = glm::vec3(sun.x * f, -kLowestSunY, sun.z * f);
    }
    glm::vec3 up = std::abs(sun.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The casters' length as the map's vertical, where it is not (nearly) along the sun.
    const glm::vec3 across_sun = along - sun * glm::dot(along, sun);
    if (glm::length(across_sun) > 0.3f * glm::length(along)) up = glm::normalize(across_sun);
    const glm::vec3 centre = (casters.min + casters.max) * 0.5f;
    // Half the box's width: the casters' bounding sphere and a metre of empty border (lookups
    // there read as lit), rounded up to steps of 2 m.
    const float half = 2.0f * std::ceil((std::max(radius, 0.0f) + 1.0f) * 0.5f);
    const float texel = 2.0f * half / static_cast<float>(std::max(map_size, 1));
    // The centre in the sun's axes with the world's origin as theirs, moved to whole texels.
    const glm::mat4 axes = glm::lookAt(glm::vec3(0.0f), sun, up);
    glm::vec3 c = glm::vec3(axes * glm::vec4(centre, 1.0f));
    c.x = std::floor(c.x / texel + 0.5f) * texel;
    c.y = std::floor(c.y / texel + 0.5f) * texel;
    const glm::vec3 snapped = glm::vec3(glm::inverse(axes) * glm::vec4(c, 1.0f));
    // The box is long enough for the casters' shadows to reach the ground below them.
    const float reach = shadow_length(casters, sun, drop_m);
    // The eye a metre sunward of the casters' nearest possible point.
    const float near_m = 1.0f;
    const float far_m = near_m + 2.0f * half + reach;
    const glm::vec3 eye = snapped - sun * (half + near_m);
    ShadowView v;
    v.view_proj =
        glm::ortho(-half, half, -half, half, near_m, far_m) * glm::lookAt(eye, eye + sun, up);
    v.depth_range_m = far_m - near_m;
    v.sun = sun;
    v.reach_box = bounds_of(shadow_reach(casters, sun, drop_m));
    return v;
}

glm::vec3 casters_long_axis(std::span<const glm::vec3> corners) {
    if (corners.empty()) return glm::vec3(0.0f);
    glm::dvec2 mean(0.0);
    for (const glm::vec3& c : corners)
        mean += glm::dvec2(c.x, c.z);
    mean /= static_cast<double>(corners.size());
    double xx = 0.0, xz = 0.0, zz = 0.0;
    for (const glm::vec3& c : corners) {
        const glm::dvec2 d = glm::dvec2(c.x, c.z) - mean;
        xx += d.x * d.x;
        xz += d.x * d.y;
        zz += d.y * d.y;
    }
    // The spread's main axis; none where the spread is nearly round.
    const double split = std::hypot(xx - zz, 2.0 * xz);
    if (split < 0.2 * (xx + zz) || split <= 0.0) return glm::vec3(0.0f);
    const double angle = 0.5 * std::atan2(2.0 * xz, xx - zz);
    const double step = std::numbers::pi / 360.0;
    const double held = std::round(angle / step) * step;
    return {static_cast<float>(std::cos(held)), 0.0f, static_cast<float>(std::sin(held))};
}

Bounds bounds_of(const std::array<glm::vec3, 16>& points) {
    Bounds b{glm::vec3(1e30f), glm::vec3(-1e30f)};
    for (const glm::vec3& p : points) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

std::array<glm::vec3, 16> shadow_reach(const Bounds& box, const glm::vec3& held_sun, float drop_m) {
    const float reach = shadow_length(box, held_sun, drop_m);
    std::array<glm::vec3, 16> corners{};
    const std::array<glm::vec3, 8> box_corners = corners_of(box);
    for (std::size_t i = 0; i < 8; ++i) {
        corners[i] = box_corners[i];
        corners[i + 8] = box_corners[i] + held_sun * reach;
    }
    return corners;
}

std::vector<ShadowRegion> merge_shadow_regions(std::vector<ShadowRegion> regions) {
    std::erase_if(regions, [](const ShadowRegion& r) { return r.rect.z <= 0 || r.rect.w <= 0; });
    const auto overlapping = [](const glm::ivec4& a, const glm::ivec4& b) {
        return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
    };
    // A joined rectangle can reach a third one: go on until a pass joins nothing.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < regions.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < regions.size(); ++j) {
                if (!overlapping(regions[i].rect, regions[j].rect)) continue;
                ShadowRegion& a = regions[i];
                const ShadowRegion& b = regions[j];
                const glm::ivec2 lo = glm::min(glm::ivec2(a.rect), glm::ivec2(b.rect));
                const glm::ivec2 hi =
                    glm::max(glm::ivec2(a.rect.x + a.rect.z, a.rect.y + a.rect.w),
                             glm::ivec2(b.rect.x + b.rect.z, b.rect.y + b.rect.w));
                a.rect = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
                a.reach = {glm::min(a.reach.min, b.reach.min), glm::max(a.reach.max, b.reach.max)};
                regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
                break;
            }
        }
    }
    return regions;
}

glm::ivec4 screen_rect(const std::array<glm::vec3, 16>& corners, const glm::mat4& view_proj,
                       glm::ivec2 size) {
    // The corners' hull cut at the near plane: the corners in front of it, and where the edges
    // between a corner in front and one behind cross it. (Lines between any two corners lie in
    // the hull, so crossing every such pair is enough.) A box partly behind the eye, such as the
    // chase camera's own truck, then covers only the part of the screen it can reach.
    std::array<glm::vec4, 16> clip{};
    std::array<float, 16> ahead{};  // > 0 in front of the near plane (z > -w)
    for (std::size_t i = 0; i < corners.size(); ++i) {
        clip[i] = view_proj * glm::vec4(corners[i], 1.0f);
        ahead[i] = clip[i].z + clip[i].w;
    }
    glm::vec2 lo(1e30f);
    glm::vec2 hi(-1e30f);
    bool any = false;
    const auto take = [&](const glm::vec4& p) {
        if (p.w <= 1e-6f) return;
        lo = glm::min(lo, glm::vec2(p) / p.w);
        hi = glm::max(hi, glm::vec2(p) / p.w);
        any = true;
    };
    for (std::size_t i = 0; i < clip.size(); ++i) {
        if (ahead[i] <= 0.0f) continue;
        take(clip[i]);
        for (std::size_t j = 0; j < clip.size(); ++j) {
            if (ahead[j] > 0.0f) continue;
            const float t = ahead[i] / (ahead[i] - ahead[j]);
            take(clip[i] + (clip[j] - clip[i]) * t);
        }
    }
    if (!any) return {0, 0, 0, 0};
    lo = glm::clamp(lo, glm::vec2(-1.0f), glm::vec2(1.0f));
    hi = glm::clamp(hi, glm::vec2(-1.0f), glm::vec2(1.0f));
    if (lo.x >= hi.x || lo.y >= hi.y) return {0, 0, 0, 0};
    const glm::vec2 s(size);
    const glm::ivec2 a(glm::floor((lo * 0.5f + 0.5f) * s));
    const glm::ivec2 b(glm::ceil((hi * 0.5f + 0.5f) * s));
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

namespace {

// The view ray through a point of the screen (clip x, y) for the sky's inverse view-projection,
// worked out as the sky's shader does (not normalised).
glm::vec3 sky_ray(const glm::mat4& m, glm::vec2 p) {
    const glm::vec4 far_point = m * glm::vec4(p, 1.0f, 1.0f);
    const glm::vec4 near_point = m * glm::vec4(p, -1.0f, 1.0f);
    return glm::vec3(far_point) / far_point.w - glm::vec3(near_point) / near_point.w;
}

// The sky's glow around the sun: kGlow * s^kGlowPower, s the cosine to the sun.
constexpr float kGlow = 0.12f;
constexpr float kGlowPower = 12.0f;

}  // namespace

std::vector<glm::vec2> sky_polygon(const glm::mat4& m) {
    // The height of a pixel's view ray is linear along each screen edge, so the horizon crosses
    // an edge where it changes sign.
    const auto ray_y = [&m](glm::vec2 p) { return sky_ray(m, p).y; };
    const glm::vec2 square[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::vector<glm::vec2> out;
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 a = square[i];
        const glm::vec2 b = square[(i + 1) % 4];
        const float fa = ray_y(a);
        const float fb = ray_y(b);
        if (fa >= 0.0f) out.push_back(a);
        if ((fa >= 0.0f) != (fb >= 0.0f)) out.push_back(a + (b - a) * (fa / (fa - fb)));
    }
    if (out.size() < 3) out.clear();
    return out;
}

float sun_glow(float s) {
    // As the sky's shader works it out: a broad glow (s^12) and the disc (s^512).
    const float c = std::max(s, 0.0f);
    return 1.5f * std::pow(c, 512.0f) + kGlow * std::pow(c, kGlowPower);
}

bool sun_glow_in_view(const glm::mat4& m, const glm::vec3& sun_dir, const glm::vec3& sun_color) {
    const float brightest = std::max({sun_color.r, sun_color.g, sun_color.b, 0.0f});
    if (brightest <= 0.0f) return false;
    // The cone around the sun outside which the glow adds under half a colour step.
    const float unseen = 0.5f / 255.0f / brightest;
    const float glow_cos = unseen >= kGlow ? 1.0f : std::pow(unseen / kGlow, 1.0f / kGlowPower);
    // The view as the cone around its centre ray that holds its corners: the glow shows if
    // the two cones meet.
    const glm::vec3 centre = glm::normalize(sky_ray(m, {0.0f, 0.0f}));
    float view_cos = 1.0f;
    for (const glm::vec2 corner :
         {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
        view_cos = std::min(view_cos, glm::dot(centre, glm::normalize(sky_ray(m, corner))));
    const float to_sun = glm::dot(centre, -glm::normalize(sun_dir));
    const float view_angle = std::acos(std::clamp(view_cos, -1.0f, 1.0f));
    const float glow_angle = std::acos(std::clamp(glow_cos, -1.0f, 1.0f));
    return std::acos(std::clamp(to_sun, -1.0f, 1.0f)) < view_angle + glow_angle;
}

namespace {

glm::mat4 world_matrix(const SceneObject& o) {
    return glm::translate(glm::mat4(1.0f), o.world_position()) * glm::mat4_cast(o.world_rotation());
}

// The box `b` moved by `m`, as an axis-aligned box again.
Bounds transformed(const Bounds& b, const glm::mat4& m) {
    Bounds out{glm::vec3(1e30f), glm::vec3(-1e30f)};
    for (const glm::vec3& corner : corners_of(b)) {
        const glm::vec3 p = glm::vec3(m * glm::vec4(corner, 1.0f));
        out.min = glm::min(out.min, p);
        out.max = glm::max(out.max, p);
    }
    return out;
}

bool overlap(const Bounds& a, const Bounds& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

}  // namespace

glm::ivec4 terrain_cells_within(glm::ivec2 cells, glm::vec2 first_cell, float cell_m,
                                const glm::mat4& model, const Bounds& box) {
    if (cells.x <= 0 || cells.y <= 0 || cell_m <= 0.0f) return glm::ivec4(-1);
    const glm::mat4 to_object = glm::inverse(model);
    glm::vec2 lo(1e30f);
    glm::vec2 hi(-1e30f);
    for (const glm::vec3& corner : corners_of(box)) {
        const glm::vec3 p = glm::vec3(to_object * glm::vec4(corner, 1.0f));
        lo = glm::min(lo, glm::vec2(p.x, p.z));
        hi = glm::max(hi, glm::vec2(p.x, p.z));
    }
    const glm::vec2 a = glm::floor((lo - first_cell) / cell_m);
    const glm::vec2 b = glm::ceil((hi - first_cell) / cell_m);
    const glm::ivec2 from = glm::clamp(glm::ivec2(a), glm::ivec2(0), cells);
    const glm::ivec2 to = glm::clamp(glm::ivec2(b), glm::ivec2(0), cells);
    return {from.x, from.y, std::max(to.x, from.x), std::max(to.y, from.y)};
}

int terrain_level(const std::vector<LevelError>& errors, float allowed_m, float max_rise_m) {
    for (int l = static_cast<int>(errors.size()) - 1; l > 0; --l) {
        const LevelError& e = errors[static_cast<std::size_t>(l)];
        if (e.most <= allowed_m && e.most_rise_flagged <= max_rise_m) return l;
    }
    return 0;
}

ChunkSides finer_sides(const std::vector<int>& levels, glm::ivec2 chunks, glm::ivec2 at) {
    const auto level = [&](glm::ivec2 c) {
        return levels[static_cast<std::size_t>(c.y) * static_cast<std::size_t>(chunks.x) +
                      static_cast<std::size_t>(c.x)];
    };
    const int own = level(at);
    // The neighbour's step where it is finer than this chunk, else 0.
    const auto finer = [&](glm::ivec2 c) {
        if (c.x < 0 || c.y < 0 || c.x >= chunks.x || c.y >= chunks.y) return 0;
        const int l = level(c);
        return l < own ? 1 << l : 0;
    };
    return {finer(at - glm::ivec2(0, 1)), finer(at + glm::ivec2(0, 1)),
            finer(at - glm::ivec2(1, 0)), finer(at + glm::ivec2(1, 0))};
}

float lod_distance(float distance_m, float fov_deg, int target_rows) {
    // What one row of pixels spans at that distance, against the same on the reference screen.
    const float half = glm::radians(std::clamp(fov_deg, 1.0f, 170.0f)) * 0.5f;
    const float reference = glm::radians(kLodReferenceFovDeg) * 0.5f;
    return std::max(distance_m, 0.0f) * std::tan(half) / std::tan(reference) *
           static_cast<float>(kLodReferenceRows) / static_cast<float>(std::max(target_rows, 1));
}

float terrain_allowed_error(float distance_m, float fov_deg, int target_height) {
    // The size of a pixel at that distance, at the centre of the view (smaller towards its
    // edges, so this errs on the fine side).
    const float pixel_m = 2.0f * std::tan(glm::radians(std::clamp(fov_deg, 1.0f, 170.0f)) * 0.5f) *
                          std::max(distance_m, 0.0f) /
                          static_cast<float>(std::max(target_height, 1));
    return kTerrainErrorPx * pixel_m;
}

glm::vec2 shadow_slope(const glm::vec3& sun_dir) {
    const glm::vec3 sun = glm::normalize(sun_dir);
    return glm::vec2(sun.x, sun.z) / std::max(-sun.y, kLowestSunY);
}

ShadowBlob shadow_blob(const Bounds& box, const glm::vec3& sun) {
    ShadowBlob blob;
    blob.centre = {(box.min.x + box.max.x) * 0.5f, (box.min.z + box.max.z) * 0.5f};
    blob.ground = box.min.y;
    blob.height = std::max(box.max.y - box.min.y, 0.0f);
    // Where the top's shadow falls from the footprint: half of that each way.
    const glm::vec2 reach = shadow_slope(sun) * blob.height;
    blob.half =
        glm::vec2(box.max.x - box.min.x, box.max.z - box.min.z) * 0.5f + glm::abs(reach) * 0.5f;
    return blob;
}

glm::vec3 shadow_shade(const glm::vec3& ambient, const glm::vec3& sun_color,
                       const glm::vec3& sun_dir) {
    const float diffuse = std::max(-glm::normalize(sun_dir).y, 0.0f);
    const glm::vec3 lit = ambient + sun_color * diffuse;
    return glm::clamp(ambient / glm::max(lit, glm::vec3(1e-3f)), glm::vec3(0.0f), glm::vec3(1.0f));
}

namespace {

constexpr float kGrassTileM = 8.0f;        // terrain texture repeats every this many metres
constexpr float kRoadTileM = 12.0f;        // one centre dash per this many metres
constexpr float kShadowRangeM = 60.0f;     // objects this near the camera cast their shadow
constexpr float kShadowDropM = 3.0f;       // how far below its casters the ground can be
constexpr float kShadowBiasM = 0.05f;      // lifts the comparison off the caster's own surface
constexpr float kBlobVehicleLiftM = 0.1f;  // how far over its wheels' foot a vehicle's blob lies
constexpr float kBlobPropLiftM = 0.05f;    // and a prop's over its foot
// A coarser level of the ground may rise at most this much above the real ground under a road:
// less than the 10 cm between the road and the levelled ground under it, so the ground never
// shows through a road.
constexpr float kRoadClearanceM = 0.08f;

constexpr const char* kLitUniforms[] = {
    "u_model", "u_view_proj", "u_light_view_proj", "u_uv_scale", "u_texture", "u_shadow_map",
    "u_color", "u_sun_dir", "u_sun_color", "u_ambient", "u_camera", "u_fog_color", "u_fog_range",
    "u_shadow_bias", "u_emission",
    // The terrain programs' own.
    "u_heights", "u_normals", "u_first_sample", "u_row_samples", "u_grid", "u_uv_step"};

// A unit normal as a texel of GL_RGB10_A2: each of x, y, z from -1..1 to 0..1023.
std::uint32_t pack_normal(const glm::vec3& n) {
    const auto channel = [](float v) {
        return static_cast<std::uint32_t>(
            std::lround((std::clamp(v, -1.0f, 1.0f) * 0.5f + 0.5f) * 1023.0f));
    };
    return channel(n.x) | channel(n.y) << 10 | channel(n.z) << 20 | 3u << 30;
}

}  // namespace

Renderer::Renderer(Log& log) : log_(&log) {}

Renderer::~Renderer() {
    forget_scene_geometry();
    for (auto& [key, mesh] : shapes_)
        release(mesh);
    for (auto& [key, mesh] : models_)
        release(mesh);
    for (auto& [key, pattern] : level_patterns_)
        glDeleteBuffers(1, &pattern.ibo);
    for (auto& [key, shape] : terrain_shapes_)
        release(shape);
    forget_textures();
    const GLuint programs[] = {lit_, lit_shadowed_, lit_terrain_, lit_terrain_shadowed_, depth_,
                               sky_, sky_sunless_,  sky_clouds_,  sky_clouds_sunless_,   occluder_,
                               blob_};
    for (GLuint p : programs) {
        if (p) glDeleteProgram(p);
    }
    if (white_) glDeleteTextures(1, &white_);
    if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
    if (occluder_vao_) glDeleteVertexArrays(1, &occluder_vao_);
    if (occluder_vbo_) glDeleteBuffers(1, &occluder_vbo_);
    if (blob_vao_) glDeleteVertexArrays(1, &blob_vao_);
    if (blob_vbo_) glDeleteBuffers(1, &blob_vbo_);
    if (target_fbo_) glDeleteFramebuffers(1, &target_fbo_);
    if (target_color_) glDeleteRenderbuffers(1, &target_color_);
    if (target_depth_) glDeleteRenderbuffers(1, &target_depth_);
    if (shadow_fbo_) glDeleteFramebuffers(1, &shadow_fbo_);
    if (shadow_map_) glDeleteTextures(1, &shadow_map_);
}

bool Renderer::init() {
    const GlslTarget target = current_glsl_target();
    std::string error;
    lit_ = build_program(game_shader("lit"), target, error);
    if (lit_) lit_shadowed_ = build_program(game_shader("lit_shadowed"), target, error);
    if (lit_shadowed_) lit_terrain_ = build_program(game_shader("lit_terrain"), target, error);
    if (lit_terrain_) {
        lit_terrain_shadowed_ = build_program(game_shader("lit_terrain_shadowed"), target, error);
    }
    if (lit_terrain_shadowed_) depth_ = build_program(game_shader("depth"), target, error);
    if (depth_) sky_ = build_program(game_shader("sky"), target, error);
    if (sky_) sky_sunless_ = build_program(game_shader("sky_sunless"), target, error);
    if (sky_sunless_) occluder_ = build_program(game_shader("occluder"), target, error);
    if (occluder_) blob_ = build_program(game_shader("shadow_blob"), target, error);
    if (!blob_) {
        log_->error("renderer: " + error);
        return false;
    }
    for (const char* name : kLitUniforms) {
        lit_uniforms_[name] = glGetUniformLocation(lit_, name);
        lit_shadowed_uniforms_[name] = glGetUniformLocation(lit_shadowed_, name);
        lit_terrain_uniforms_[name] = glGetUniformLocation(lit_terrain_, name);
        lit_terrain_shadowed_uniforms_[name] = glGetUniformLocation(lit_terrain_shadowed_, name);
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    software_ = renderer && (std::strstr(renderer, "llvmpipe") ||
                             std::strstr(renderer, "softpipe") || std::strstr(renderer, "swrast"));
    // A software rasterizer pays for a shadow map twice over: the casters drawn again into it,
    // and a lookup at every pixel the shadows can reach. Blobs cost a few multiplied pixels.
    shadow_style_ = software_ ? ShadowStyle::Blobs : ShadowStyle::Map;
    // The blob's quad, -1..1 on its frame's x and z.
    const glm::vec2 quad[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
    glGenBuffers(1, &blob_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, blob_vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenVertexArrays(1, &blob_vao_);
    glBindVertexArray(blob_vao_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), nullptr);
    glBindVertexArray(0);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropy_);
    }
    has_rgb565_ = has_es2_compatibility();
    glGenVertexArrays(1, &empty_vao_);
    // Meshes without vertex colours read this constant instead: white, the material's colour.
    glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void Renderer::set_vertex_layout() {
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
}

Renderer::GpuMesh Renderer::upload(const MeshData& data) {
    GpuMesh m;
    m.count = static_cast<GLsizei>(data.indices.size());
    m.bounds = bounds(data);
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    set_vertex_layout();
    if (!data.colors.empty()) {
        glGenBuffers(1, &m.color_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.color_vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.colors.size() * sizeof(glm::u8vec4)),
                     data.colors.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
    }
    glBindVertexArray(0);
    return m;
}

void Renderer::release(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    if (m.color_vbo) glDeleteBuffers(1, &m.color_vbo);
    m = GpuMesh{};
}

const Renderer::GpuMesh* Renderer::shape_mesh(const std::string& shape, const glm::vec3& size,
                                              int segments) {
    if (!is_mesh_shape(shape)) return nullptr;  // MeshRenderer logged it at start
    const std::string key = shape + "/" + std::to_string(size.x) + "/" + std::to_string(size.y) +
                            "/" + std::to_string(size.z) + "/" + std::to_string(segments);
    auto it = shapes_.find(key);
    if (it == shapes_.end())
        it = shapes_.emplace(key, upload(make_named_shape(shape, size, segments))).first;
    return &it->second;
}

const Renderer::GpuMesh* Renderer::model_mesh(const ModelMesh& model) {
    auto it = models_.find(model.key);
    if (it == models_.end()) it = models_.emplace(model.key, upload(build_model_mesh(model))).first;
    return it->second.count > 0 ? &it->second : nullptr;
}

namespace {

// The samples of a terrain over which a coarser level of the ground must stay under the road:
// those of every cell a road's surface can reach.
std::vector<char> samples_under_roads(const Terrain& terrain) {
    return terrain.samples_near_roads(terrain.spacing() * std::numbers::sqrt2_v<float>);
}

}  // namespace

Renderer::TerrainGeometry& Renderer::terrain_geometry(const Terrain& terrain) {
    auto it = terrains_.find(&terrain);
    if (it != terrains_.end()) return it->second;
    TerrainGeometry g;
    const std::vector<float>& heights = terrain.heights();
    const int n = terrain.resolution;
    if (n >= 2 && heights.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        const float spacing = terrain.spacing();
        const float origin = -0.5f * static_cast<float>(n - 1) * spacing;
        g.samples = {origin, origin, spacing};
        g.uv_step = glm::vec2(1.0f / static_cast<float>(n - 1));
        // The samples as two textures, read texel by texel (no filtering, no mip levels).
        const auto sample_texture = [n](GLenum format, GLenum layout, GLenum type,
                                        const void* texels) {
            GLuint id = 0;
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), n, n, 0, layout, type,
                         texels);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            return id;
        };
        g.heights = sample_texture(GL_R32F, GL_RED, GL_FLOAT, heights.data());
        {
            // Packed as they are worked out: a list of the normals would be three times the size.
            std::vector<std::uint32_t> packed;
            packed.reserve(heights.size());
            for (int z = 0; z < n; ++z) {
                for (int x = 0; x < n; ++x)
                    packed.push_back(pack_normal(heightfield_normal(heights, n, n, spacing, x, z)));
            }
            g.normals =
                sample_texture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, packed.data());
        }
        const std::vector<char> under_roads = samples_under_roads(terrain);
        const int across = (n - 2) / kTerrainChunkCells + 1;
        g.grid = {across, across};
        for (int z0 = 0; z0 < n - 1; z0 += kTerrainChunkCells) {
            for (int x0 = 0; x0 < n - 1; x0 += kTerrainChunkCells) {
                const glm::ivec2 cells{std::min(kTerrainChunkCells, n - 1 - x0),
                                       std::min(kTerrainChunkCells, n - 1 - z0)};
                GpuMesh m = terrain_shape(cells);
                m.cells = cells;
                m.first_sample = {x0, z0};
                m.first_cell = {origin + static_cast<float>(x0) * spacing,
                                origin + static_cast<float>(z0) * spacing};
                m.cell_m = spacing;
                float low = 1e30f;
                float high = -1e30f;
                for (int z = z0; z <= z0 + cells.y; ++z) {
                    for (int x = x0; x <= x0 + cells.x; ++x) {
                        const float h = heights[static_cast<std::size_t>(z) * n + x];
                        low = std::min(low, h);
                        high = std::max(high, h);
                    }
                }
                m.bounds = {{m.first_cell.x, low, m.first_cell.y},
                            {m.first_cell.x + static_cast<float>(cells.x) * spacing, high,
                             m.first_cell.y + static_cast<float>(cells.y) * spacing}};
                // Every level whose step divides the chunk's cells both ways.
                std::vector<LevelError> errors(1);
                for (int step = 2; cells.x % step == 0 && cells.y % step == 0; step *= 2) {
                    errors.push_back(heightfield_level_error(heights, n, n, x0, z0, cells.x,
                                                             cells.y, step, under_roads));
                }
                g.chunks.push_back(m);
                g.errors.push_back(std::move(errors));
            }
        }
        g.levels.assign(g.chunks.size(), 0);
    }
    g.uv_scale = glm::vec2(terrain.size / kGrassTileM);
    return terrains_.emplace(&terrain, std::move(g)).first->second;
}

const Renderer::GpuMesh& Renderer::terrain_shape(glm::ivec2 cells) {
    const std::pair<int, int> key{cells.x, cells.y};
    auto it = terrain_shapes_.find(key);
    if (it != terrain_shapes_.end()) return it->second;
    // Step 1: the whole chunk, its cells in rows as the shadowed pass draws parts of them.
    const std::vector<std::uint32_t> indices = heightfield_level_indices(cells.x, cells.y, 1, {});
    GpuMesh shape;
    shape.count = static_cast<GLsizei>(indices.size());
    glGenVertexArrays(1, &shape.vao);
    glGenBuffers(1, &shape.ibo);
    glBindVertexArray(shape.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shape.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    return terrain_shapes_.emplace(key, shape).first->second;
}

const Renderer::LevelPattern& Renderer::level_pattern(glm::ivec2 cells, int step,
                                                      const ChunkSides& finer) {
    const std::array<int, 7> key{cells.x,      cells.y,     step,        finer.z_low,
                                 finer.z_high, finer.x_low, finer.x_high};
    auto it = level_patterns_.find(key);
    if (it != level_patterns_.end()) return it->second;
    const std::vector<std::uint32_t> indices =
        heightfield_level_indices(cells.x, cells.y, step, finer);
    LevelPattern p;
    p.count = static_cast<GLsizei>(indices.size());
    glGenBuffers(1, &p.ibo);
    // Bound while no vertex array is, so no chunk's own index buffer is replaced.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return level_patterns_.emplace(key, p).first->second;
}

void Renderer::choose_terrain_levels(std::vector<DrawItem>& items, float fov_deg,
                                     int target_height) {
    // First every chunk's own level, then the samples each coarser chunk keeps for its finer
    // neighbours.
    for (DrawItem& item : items) {
        if (!item.geometry) continue;
        const auto c = static_cast<std::size_t>(item.chunk);
        item.geometry->levels[c] = terrain_level(
            item.geometry->errors[c], terrain_allowed_error(item.distance, fov_deg, target_height),
            kRoadClearanceM);
    }
    for (DrawItem& item : items) {
        if (!item.geometry) continue;
        const TerrainGeometry& g = *item.geometry;
        const int level = g.levels[static_cast<std::size_t>(item.chunk)];
        if (level == 0) continue;
        const glm::ivec2 at{item.chunk % g.grid.x, item.chunk / g.grid.x};
        item.level =
            &level_pattern(item.mesh->cells, 1 << level, finer_sides(g.levels, g.grid, at));
    }
}

const Renderer::GpuMesh& Renderer::road_geometry(const Road& road) {
    auto it = roads_.find(&road);
    if (it != roads_.end()) return it->second;
    MeshData ribbon;
    if (road.width > 0.0f)
        ribbon = make_road_ribbon_along(road.centre_line(), road.width, 1.0f / kRoadTileM);
    return roads_.emplace(&road, upload(ribbon)).first->second;
}

void Renderer::forget_scene_geometry() {
    // A terrain's chunks draw with the shared shapes, which stay for the next scene.
    for (auto& [t, g] : terrains_) {
        const GLuint textures[] = {g.heights, g.normals};
        glDeleteTextures(2, textures);
    }
    terrains_.clear();
    for (auto& [r, m] : roads_)
        release(m);
    roads_.clear();
    road_layers_.clear();
    // Instanced patches draw with their scenery's shared arrays and buffers, released below.
    for (auto& [sc, batches] : scenery_) {
        for (SceneryGpu& b : batches) {
            if (b.mesh.placements) continue;
            release(b.mesh);
            release(b.far);
        }
    }
    scenery_.clear();
    for (auto& [sc, buffers] : scenery_buffers_) {
        for (GpuMesh& m : buffers.shapes)
            release(m);
        if (!buffers.vaos.empty())
            glDeleteVertexArrays(static_cast<GLsizei>(buffers.vaos.size()), buffers.vaos.data());
        if (buffers.placements) glDeleteBuffers(1, &buffers.placements);
    }
    scenery_buffers_.clear();
    textures_.clear();
}

GLuint Renderer::texture(const Texture* texture) {
    if (!texture) return white_;
    auto it = textures_.find(texture);
    if (it != textures_.end()) return it->second.id;
    // Recipes are shared across scenes (the title art, the paint of every truck).
    const std::string key = texture->recipe.dump() + (texture->anisotropic ? "/a" : "");
    auto shared = textures_by_recipe_.find(key);
    if (shared != textures_by_recipe_.end()) {
        textures_.emplace(texture, shared->second);
        return shared->second.id;
    }
    if (!requested_.count(key) && key != making_key_)
        requested_.emplace(key, Request{texture->recipe, texture->name, texture->anisotropic});
    return white_;
}

void Renderer::finish_textures(bool wait) {
    for (;;) {
        if (!making_.valid()) {
            if (requested_.empty()) {
                // The batch is made: what its making left free in the heaps goes back.
                if (uploaded_since_release_) release_free_memory();
                uploaded_since_release_ = false;
                return;
            }
            auto next = requested_.begin();
            making_key_ = next->first;
            making_ = std::async(std::launch::async, &Renderer::make_texture,
                                 std::move(next->second), quality_.texture_limit, has_rgb565_);
            requested_.erase(next);
            if (!wait) return;
        }
        if (!wait && making_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        upload_made(making_key_, making_.get());
        uploaded_since_release_ = true;
        making_key_.clear();
    }
}

Renderer::MadeTexture Renderer::make_texture(Request r, int limit, bool can_pack) {
    RecipeTexture made = make_recipe_texture(r.recipe, limit, can_pack);
    MadeTexture out;
    out.repeat = made.repeat;
    out.anisotropic = r.anisotropic;
    out.error = std::move(made.error);
    out.name = r.name;
    out.pixels = std::move(made.pixels);
    return out;
}

void Renderer::upload_made(const std::string& key, MadeTexture made) {
    if (!made.error.empty()) log_->error("texture '" + made.name + "': " + made.error);
    GpuTexture gpu;
    std::vector<Image>& levels = made.pixels.levels;
    std::vector<std::vector<std::uint8_t>>& packed = made.pixels.packed;
    gpu.size = {levels.front().width, levels.front().height};
    glGenTextures(1, &gpu.id);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Each level's pixels are freed once the driver has its copy, so that the two copies of a
    // large picture do not both stay until the end.
    for (std::size_t l = 0; l < levels.size(); ++l) {
        Image& level = levels[l];
        if (l < packed.size()) {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), GL_RGB565, level.width, level.height,
                         0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, packed[l].data());
            std::vector<std::uint8_t>().swap(packed[l]);
        } else {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), GL_RGBA8, level.width, level.height,
                         0, GL_RGBA, GL_UNSIGNED_BYTE, level.rgba.data());
            std::vector<std::uint8_t>().swap(level.rgba);
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size() - 1));
    // Trilinear filtering costs a software rasterizer twice the texel reads of bilinear
    // filtering between mip levels; the difference shows little on a phone-sized screen.
    const GLint min_filter = levels.size() == 1 ? GL_LINEAR
                             : software_        ? GL_LINEAR_MIPMAP_NEAREST
                                                : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = made.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const float aniso =
        anisotropy_level(quality_.anisotropic, made.anisotropic, software_, max_anisotropy_);
    if (aniso > 1.0f) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
    textures_by_recipe_.emplace(key, gpu);
}

void Renderer::ensure_target(glm::ivec2 size) {
    if (size == target_size_ && target_fbo_) return;
    if (!target_fbo_) {
        glGenFramebuffers(1, &target_fbo_);
        glGenRenderbuffers(1, &target_color_);
        glGenRenderbuffers(1, &target_depth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, target_color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, target_depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_depth_);
    target_size_ = size;
}

void Renderer::ensure_shadow_map() {
    if (shadow_fbo_) return;
    glGenTextures(1, &shadow_map_);
    glBindTexture(GL_TEXTURE_2D, shadow_map_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadow_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_map_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
}

void Renderer::set_quality(const QualitySettings& quality) {
    const bool textures_change = quality.texture_limit != quality_.texture_limit ||
                                 quality.anisotropic != quality_.anisotropic;
    quality_ = quality;
    if (textures_change) forget_textures();
}

void Renderer::forget_textures() {
    if (making_.valid()) making_.wait();
    making_ = {};
    making_key_.clear();
    requested_.clear();
    for (auto& [key, tex] : textures_by_recipe_)
        glDeleteTextures(1, &tex.id);
    textures_by_recipe_.clear();
    textures_.clear();
}

void Renderer::set_scene(const Scene* scene) {
    if (scene == geometry_scene_) return;
    forget_scene_geometry();
    geometry_scene_ = scene;
}

std::vector<Renderer::DrawItem> Renderer::gather(const Scene& scene, const glm::vec3& eye_pos,
                                                 float fov_deg, int target_rows) {
    std::vector<DrawItem> items;
    int roads = 0;
    for (const auto& component : scene.components()) {
        const SceneObject& o = component->object();
        if (!o.shown()) continue;
        if (auto* mr = dynamic_cast<const MeshRenderer*>(component.get())) {
            if (mr->has_lod_band()) {
                const SceneObject& anchor = mr->lod_anchor ? *mr->lod_anchor : o;
                const float d = lod_distance(glm::distance(anchor.world_position(), eye_pos),
                                             fov_deg, target_rows);
                if (!mr->in_lod_band(d)) continue;
            }
            const GpuMesh* m =
                mr->model ? model_mesh(*mr->model) : shape_mesh(mr->shape, mr->size, mr->segments);
            if (m) {
                items.push_back({m, world_matrix(o), mr->material,
                                 glm::vec2(mr->repeat_u, mr->repeat_v), mr->casts_shadow});
                items.back().shadow_only = mr->shadow_only;
                items.back().owner = mr->lod_anchor ? mr->lod_anchor : &o;
                items.back().anchored = mr->lod_anchor != nullptr;
            }
        } else if (auto* t = dynamic_cast<const Terrain*>(component.get())) {
            TerrainGeometry& g = terrain_geometry(*t);
            for (std::size_t c = 0; c < g.chunks.size(); ++c) {
                DrawItem item{&g.chunks[c], world_matrix(o), t->material, g.uv_scale, false};
                item.geometry = &g;
                item.chunk = static_cast<int>(c);
                items.push_back(item);
            }
            stats_.terrain_chunks_total += static_cast<int>(g.chunks.size());
        } else if (auto* r = dynamic_cast<const Road*>(component.get())) {
            const GpuMesh& m = road_geometry(*r);
            if (m.count > 0) {
                items.push_back({&m, glm::mat4(1.0f), r->material, glm::vec2(1.0f), false, true});
                items.back().road_of = r;
                ++roads;
            }
        } else if (auto* sc = dynamic_cast<const Scenery*>(component.get())) {
            gather_scenery(*sc, eye_pos, fov_deg, target_rows, items);
        }
    }
    for (DrawItem& item : items) {
        item.world = transformed(item.mesh->bounds, item.model);
        item.distance = glm::distance(glm::clamp(eye_pos, item.world.min, item.world.max), eye_pos);
    }
    // Where roads overlap (a junction), the one first in the scene lies on top: a road is drawn
    // a layer nearer than the roads under it, so their ribbons never fight for depth.
    if (road_layers_.empty() && roads > 0) {
        std::vector<const Road*> list;
        for (const auto& component : scene.components()) {
            if (auto* r = dynamic_cast<const Road*>(component.get())) list.push_back(r);
        }
        const std::vector<int> layers = road_layers(list);
        for (std::size_t i = 0; i < list.size(); ++i)
            road_layers_[list[i]] = layers[i];
    }
    for (DrawItem& item : items) {
        if (item.road) item.road_order = road_layers_[item.road_of];
    }
    // Props beyond their view distance are not drawn at all, not even into the shadow map.
    std::erase_if(items, [](const DrawItem& i) { return i.distance > i.view_m; });
    return items;
}

const std::vector<Renderer::SceneryGpu>& Renderer::scenery_geometry(const Scenery& scenery) {
    auto it = scenery_.find(&scenery);
    if (it != scenery_.end()) return it->second;
    if (scenery.instanced)
        return scenery_.emplace(&scenery, upload_instanced(scenery)).first->second;
    std::vector<SceneryGpu> batches;
    for (SceneryBatch& b : scenery_batches(scenery)) {
        if (b.mesh.indices.empty()) continue;
        batches.push_back({upload(b.mesh), b.material});
    }
    return scenery_.emplace(&scenery, std::move(batches)).first->second;
}

void Renderer::draw(const Scene& scene, glm::ivec2 drawable, const glm::vec3& clear_color,
                    std::span<const glm::vec2> ui_opaque) {
    set_scene(&scene);
    timer_.begin_frame();
    stats_ = RenderStats{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, drawable.x, drawable.y);
    glDisable(GL_SCISSOR_TEST);
    // The UI drawing leaves blending on; opaque 3D drawing with it would read back every pixel.
    glDisable(GL_BLEND);
    Camera* camera = active_camera(scene);
    if (!camera || drawable.x <= 0 || drawable.y <= 0) {
        glClearColor(clear_color.r, clear_color.g, clear_color.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }

    const glm::ivec2 target = scene_target_size(drawable, quality_.resolution_factor);
    const bool offscreen = target != drawable;

    // The view.
    const SceneObject& eye = camera->object();
    const glm::vec3 eye_pos = eye.world_position();
    const glm::mat4 view = glm::inverse(world_matrix(eye));
    const float aspect = static_cast<float>(drawable.x) / static_cast<float>(drawable.y);
    const glm::mat4 proj = glm::perspective(glm::radians(std::clamp(camera->fov_deg, 1.0f, 170.0f)),
                                            aspect, std::max(camera->near_m, 0.01f),
                                            std::max(camera->far_m, camera->near_m + 0.1f));
    const glm::mat4 view_proj = proj * view;
    const Frustum frustum = Frustum::from(view_proj);

    // The light and the sky.
    const Light* light = active_light(scene);
    const Sky* sky = active_sky(scene);
    const Sky default_sky;
    const Sky& s = sky ? *sky : default_sky;
    glm::vec3 sun_dir = glm::normalize(glm::vec3(-0.4f, -0.8f, -0.45f));
    glm::vec3 sun_color(1.0f, 0.97f, 0.9f);
    glm::vec3 ambient(0.35f, 0.38f, 0.45f);
    bool shadows = true;
    if (light) {
        sun_dir = glm::normalize(light->object().world_rotation() * glm::vec3(0, 0, -1));
        sun_color = light->color * light->intensity;
        ambient = light->ambient;
        shadows = light->shadows;
    }

    std::vector<DrawItem> items = gather(scene, eye_pos, camera->fov_deg, target.y);

    // Front to back, so the depth test rejects hidden pixels before they are shaded: meshes
    // (vehicles, props) first, then roads, which lie on the ground and hide it, then the terrain,
    // each nearest first by the nearest point of its box.
    const auto rank = [](const DrawItem& i) { return i.geometry ? 2 : i.road ? 1 : 0; };
    std::sort(items.begin(), items.end(), [&](const DrawItem& a, const DrawItem& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.distance < b.distance;
    });
    choose_terrain_levels(items, camera->fov_deg, target.y);

    const bool blobs = shadows && shadow_style_ == ShadowStyle::Blobs;
    const ShadowPlan plan =
        shadows && !blobs ? plan_shadows(items, sun_dir, view_proj, target) : ShadowPlan{};
    if (!plan.regions.empty()) draw_shadow_map(items, plan.view);

    // The colour pass.
    if (offscreen) {
        ensure_target(target);
        glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, target.x, target.y);
    // Below the horizon, where no ground is, the haze of the horizon.
    glClearColor(s.horizon.r, s.horizon.g, s.horizon.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE0);
    // The UI's opaque panels and buttons hide what is under them: their depth goes in first. In
    // a target of another size (a resolution factor) their edges would not fall on the same
    // pixels, so there they are left out.
    if (!offscreen) occlude(ui_opaque, drawable);

    // In the order sorted above: meshes, roads, terrain (which its own programs draw).
    const auto roads =
        std::find_if(items.begin(), items.end(), [&](const DrawItem& i) { return rank(i) >= 1; });
    const auto ground =
        std::find_if(roads, items.end(), [&](const DrawItem& i) { return rank(i) >= 2; });
    // First, in each shadow region, the surfaces its casters' shadows reach, with the shadow
    // lookup and only inside the region's rectangle; then everything with the plain program,
    // which finds those pixels already at their depth and skips them. A software rasterizer
    // pays for the lookup in every pixel it runs for, so it runs only where a shadow can be.
    if (!plan.regions.empty()) {
        timer_.begin(PassTimer::kShadowed);
        glEnable(GL_SCISSOR_TEST);
        for (GLuint program : {lit_terrain_shadowed_, lit_shadowed_}) {
            const auto& u =
                program == lit_shadowed_ ? lit_shadowed_uniforms_ : lit_terrain_shadowed_uniforms_;
            glUseProgram(program);
            set_lit_uniforms(u, view_proj, eye_pos, sun_dir, sun_color, ambient, s);
            glUniformMatrix4fv(u.at("u_light_view_proj"), 1, GL_FALSE,
                               glm::value_ptr(plan.view.view_proj));
            glUniform1f(u.at("u_shadow_bias"), kShadowBiasM / plan.view.depth_range_m);
            glUniform1i(u.at("u_shadow_map"), 1);
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadow_map_);
        glActiveTexture(GL_TEXTURE0);
        for (const ShadowRegion& region : plan.regions) {
            glScissor(region.rect.x, region.rect.y, region.rect.z, region.rect.w);
            glUseProgram(lit_shadowed_);
            draw_items({items.begin(), ground}, frustum, lit_shadowed_uniforms_, &region.reach);
            glUseProgram(lit_terrain_shadowed_);
            draw_items({ground, items.end()}, frustum, lit_terrain_shadowed_uniforms_,
                       &region.reach);
            ++stats_.shadow_regions;
            stats_.shadow_pixels += static_cast<long>(region.rect.z) * region.rect.w;
        }
        glDisable(GL_SCISSOR_TEST);
    }
    glUseProgram(lit_terrain_);
    set_lit_uniforms(lit_terrain_uniforms_, view_proj, eye_pos, sun_dir, sun_color, ambient, s);
    glUseProgram(lit_);
    set_lit_uniforms(lit_uniforms_, view_proj, eye_pos, sun_dir, sun_color, ambient, s);
    // A software rasterizer draws nothing of a target until it is flushed (at the swap, at the
    // latest) while its threads wait; sent pass by pass, they draw the shadowed surfaces, then
    // the meshes, then the roads while this thread issues the next pass. On two cores this
    // takes the slowest frames from a p95 of about 20.5-23.5 ms to 17.5-19.
    const auto send_on = [this] {
        if (software_) glFlush();
    };
    send_on();
    timer_.begin(PassTimer::kModels);
    draw_items({items.begin(), roads}, frustum, lit_uniforms_, nullptr);
    send_on();
    timer_.begin(PassTimer::kRoads);
    draw_items({roads, ground}, frustum, lit_uniforms_, nullptr);
    send_on();
    timer_.begin(PassTimer::kTerrain);
    glUseProgram(lit_terrain_);
    draw_items({ground, items.end()}, frustum, lit_terrain_uniforms_, nullptr);

    if (blobs) {
        // Over everything the ground holds, before the sky, which no blob reaches.
        timer_.begin(PassTimer::kShadowed);
        draw_shadow_blobs(items, view_proj, eye_pos, sun_dir, sun_color, ambient);
    }

    timer_.begin(PassTimer::kSky);
    draw_sky(scene, proj, view, sun_dir, sun_color, ambient, s);

    if (offscreen) {
        timer_.begin(PassTimer::kBlit);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, target.x, target.y, 0, 0, drawable.x, drawable.y,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    timer_.end();
    glViewport(0, 0, drawable.x, drawable.y);
    glBindVertexArray(0);
}

void Renderer::occlude(std::span<const glm::vec2> triangles, glm::ivec2 window) {
    if (triangles.empty()) return;
    if (!occluder_vao_) {
        glGenVertexArrays(1, &occluder_vao_);
        glGenBuffers(1, &occluder_vbo_);
        glBindVertexArray(occluder_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, occluder_vbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), nullptr);
    }
    glBindVertexArray(occluder_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, occluder_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size_bytes()), triangles.data(),
                 GL_STREAM_DRAW);
    glUseProgram(occluder_);
    glUniform2f(glGetUniformLocation(occluder_, "u_window"), static_cast<float>(window.x),
                static_cast<float>(window.y));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_ALWAYS);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    stats_.ui_occluded_triangles = static_cast<int>(triangles.size() / 3);
}

Renderer::ShadowPlan Renderer::plan_shadows(const std::vector<DrawItem>& items,
                                            const glm::vec3& sun_dir, const glm::mat4& view_proj,
                                            glm::ivec2 target) const {
    // The casters' box, and the spheres around each caster's own mesh: a sphere keeps its size
    // as the caster turns, where the box around it grows and shrinks.
    Bounds casters{glm::vec3(1e30f), glm::vec3(-1e30f)};
    std::vector<glm::vec4> spheres;
    std::vector<glm::vec3> corners;  // of each caster's own box, turned as it is
    for (const DrawItem& item : items) {
        if (!item.casts_shadow || item.distance > kShadowRangeM) continue;
        casters.min = glm::min(casters.min, item.world.min);
        casters.max = glm::max(casters.max, item.world.max);
        const Bounds& b = item.mesh->bounds;
        for (const glm::vec3& c : corners_of(b))
            corners.push_back(glm::vec3(item.model * glm::vec4(c, 1.0f)));
        spheres.emplace_back(glm::vec3(item.model * glm::vec4((b.min + b.max) * 0.5f, 1.0f)),
                             glm::length(b.max - b.min) * 0.5f);
    }
    ShadowPlan plan;
    if (spheres.empty()) return plan;
    float caster_radius = 0.0f;
    for (const glm::vec4& sphere : spheres) {
        caster_radius = std::max(
            caster_radius,
            glm::distance(glm::vec3(sphere), (casters.min + casters.max) * 0.5f) + sphere.w);
    }
    plan.view = fit_shadow_view(casters, caster_radius, sun_dir, kShadowMapSize, kShadowDropM,
                                casters_long_axis(corners));
    // Where on the screen shadows can fall: each caster's reach, joined where their pictures
    // overlap. A truck and its trailers, or two props far apart, need far fewer pixels this way
    // than the box around them all.
    for (const DrawItem& item : items) {
        if (!item.casts_shadow || item.distance > kShadowRangeM) continue;
        const std::array<glm::vec3, 16> reach =
            shadow_reach(item.world, plan.view.sun, kShadowDropM);
        plan.regions.push_back({screen_rect(reach, view_proj, target), bounds_of(reach)});
    }
    plan.regions = merge_shadow_regions(std::move(plan.regions));
    return plan;
}

void Renderer::draw_shadow_map(const std::vector<DrawItem>& items, const ShadowView& view) {
    timer_.begin(PassTimer::kShadowMap);
    ensure_shadow_map();
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Slope-scaled offset keeps surfaces at a glancing angle to the sun from shadowing
    // themselves.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(depth_);
    reset_placement();
    const GLint model_loc = glGetUniformLocation(depth_, "u_model");
    glUniformMatrix4fv(glGetUniformLocation(depth_, "u_light_view_proj"), 1, GL_FALSE,
                       glm::value_ptr(view.view_proj));
    for (const DrawItem& item : items) {
        if (!item.casts_shadow || !overlap(item.world, view.reach_box)) continue;
        glUniformMatrix4fv(model_loc, 1, GL_FALSE, glm::value_ptr(item.model));
        glBindVertexArray(item.mesh->vao);
        if (item.mesh->instances > 0) {
            point_placements(*item.mesh);
            glDrawElementsInstanced(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr,
                                    item.mesh->instances);
        } else {
            glDrawElements(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    timer_.end();
}

void Renderer::draw_shadow_blobs(const std::vector<DrawItem>& items, const glm::mat4& view_proj,
                                 const glm::vec3& eye_pos, const glm::vec3& sun_dir,
                                 const glm::vec3& sun_color, const glm::vec3& ambient) {
    // One blob a caster near enough to cast a shadow map's shadow: a vehicle (all its parts, laid
    // in its root's frame) or a prop's own object. A part resting on another (a sign's plate on
    // its post) casts none of its own: its blob would float at its own foot. Scenery (trees,
    // buildings) casts none: a patch of it has no frame of its own to lay one in.
    struct Caster {
        const SceneObject* owner;
        glm::mat4 frame;
        glm::mat4 to_frame;  // the frame's inverse
        Bounds box;          // in that frame
        bool vehicle;
        Bounds world{};  // the box in the world
        bool resting = false;
    };
    std::vector<Caster> casters;
    // What a vehicle carries (the load on a flatbed) is its own object under the vehicle's root:
    // it belongs to that vehicle's shadow.
    std::vector<const SceneObject*> vehicles;
    for (const DrawItem& item : items) {
        if (item.anchored &&
            std::find(vehicles.begin(), vehicles.end(), item.owner) == vehicles.end())
            vehicles.push_back(item.owner);
    }
    const auto vehicle_of = [&](const SceneObject* o) -> const SceneObject* {
        for (; o; o = o->parent()) {
            if (std::find(vehicles.begin(), vehicles.end(), o) != vehicles.end()) return o;
        }
        return nullptr;
    };
    const auto add_to = [&](const DrawItem& item, Caster& c) {
        const Bounds box = transformed(item.mesh->bounds, c.to_frame * item.model);
        c.box.min = glm::min(c.box.min, box.min);
        c.box.max = glm::max(c.box.max, box.max);
    };
    const auto caster_of = [&](const SceneObject* owner) {
        return std::find_if(casters.begin(), casters.end(),
                            [&](const Caster& c) { return c.owner == owner; });
    };
    for (const DrawItem& item : items) {
        if (!item.casts_shadow || !item.owner || item.distance > kShadowRangeM) continue;
        const SceneObject* vehicle = item.anchored ? item.owner : vehicle_of(item.owner);
        const SceneObject* owner = vehicle ? vehicle : item.owner;
        auto c = caster_of(owner);
        if (c == casters.end()) {
            const glm::mat4 frame = world_matrix(*owner);
            casters.push_back({owner,
                               frame,
                               glm::inverse(frame),
                               {glm::vec3(1e30f), glm::vec3(-1e30f)},
                               vehicle != nullptr});
            c = casters.end() - 1;
        }
        add_to(item, *c);
    }
    // A vehicle's shadow stands on its wheels, which cast none in the shadow map (its stand-in
    // does): every part of it counts towards its box.
    for (const DrawItem& item : items) {
        if (!item.anchored || item.casts_shadow) continue;
        auto c = caster_of(item.owner);
        if (c != casters.end()) add_to(item, *c);
    }
    // A prop's part whose foot is over another prop's, higher up.
    for (Caster& c : casters)
        c.world = transformed(c.box, c.frame);
    for (Caster& c : casters) {
        if (c.vehicle) continue;
        const Bounds& w = c.world;
        for (const Caster& other : casters) {
            if (&other == &c || other.vehicle) continue;
            const Bounds& o = other.world;
            if (o.min.y < w.min.y - 0.3f && o.min.x < w.max.x && o.max.x > w.min.x &&
                o.min.z < w.max.z && o.max.z > w.min.z) {
                c.resting = true;
                break;
            }
        }
    }
    if (casters.empty()) return;

    glUseProgram(blob_);
    const auto at = [this](const char* name) { return glGetUniformLocation(blob_, name); };
    const glm::vec2 slope = shadow_slope(sun_dir);
    const glm::vec3 shade = shadow_shade(ambient, sun_color, sun_dir);
    glUniformMatrix4fv(at("u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform2fv(at("u_sun_slope"), 1, glm::value_ptr(slope));
    glUniform3fv(at("u_shade"), 1, glm::value_ptr(shade));
    glUniform3fv(at("u_eye"), 1, glm::value_ptr(eye_pos));
    const GLint model_loc = at("u_model");
    const GLint footprint_loc = at("u_footprint");
    const GLint ground_loc = at("u_ground");
    const GLint soft_loc = at("u_soft");
    const GLint corner_loc = at("u_corner");
    const GLint lift_loc = at("u_lift");
    // Multiplied into what is drawn, over the ground and under the casters, never written to
    // the depth buffer.
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(blob_vao_);
    for (const Caster& c : casters) {
        if (c.resting) continue;
        const glm::vec3 sun = glm::mat3(c.to_frame) * sun_dir;
        const ShadowBlob b = shadow_blob(c.box, sun);
        // Edges soft over a few tenths of a metre either side, more under a broad caster.
        const float soft = std::max(0.25f, 0.15f * std::min(b.half.x, b.half.y));
        glUniformMatrix4fv(model_loc, 1, GL_FALSE, glm::value_ptr(c.frame));
        glUniform4f(footprint_loc, b.centre.x, b.centre.y, b.half.x, b.half.y);
        glUniform2f(ground_loc, b.ground, b.height);
        glUniform1f(soft_loc, soft);
        glUniform1f(corner_loc, 0.35f * std::min(b.half.x, b.half.y));
        // Over the ground, so that the ground's depth does not hide it: a vehicle's tyres sit in
        // the road a little, a prop stands on the ground.
        glUniform1f(lift_loc, c.vehicle ? kBlobVehicleLiftM : kBlobPropLiftM);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++stats_.shadow_blobs;
    }
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::draw_sky(const Scene& scene, const glm::mat4& proj, const glm::mat4& view,
                        const glm::vec3& sun_dir, const glm::vec3& sun_color,
                        const glm::vec3& ambient, const Sky& s) {
    // The sky last, at the far plane where nothing was drawn: its pixels are shaded once, not
    // under every hill (a software rasterizer pays for each).
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    const glm::mat4 sky_inverse = glm::inverse(proj * glm::mat4(glm::mat3(view)));
    const std::vector<glm::vec2> sky_area = sky_polygon(sky_inverse);
    const GLuint sky_program = use_sky_program(
        scene, s, sun_glow_in_view(sky_inverse, sun_dir, sun_color), sun_color, ambient);
    glUniformMatrix4fv(glGetUniformLocation(sky_program, "u_inverse_view_proj"), 1, GL_FALSE,
                       glm::value_ptr(sky_inverse));
    if (!sky_area.empty()) {
        glUniform2fv(glGetUniformLocation(sky_program, "u_corners"),
                     static_cast<GLsizei>(sky_area.size()), glm::value_ptr(sky_area.front()));
    }
    glUniform3fv(glGetUniformLocation(sky_program, "u_zenith"), 1, glm::value_ptr(s.zenith));
    glUniform3fv(glGetUniformLocation(sky_program, "u_horizon"), 1, glm::value_ptr(s.horizon));
    glUniform3fv(glGetUniformLocation(sky_program, "u_sun_dir"), 1, glm::value_ptr(sun_dir));
    glUniform3fv(glGetUniformLocation(sky_program, "u_sun_color"), 1, glm::value_ptr(sun_color));
    glBindVertexArray(empty_vao_);
    if (!sky_area.empty()) glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(sky_area.size()));
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

glm::ivec4 Renderer::cells_within(const GpuMesh& mesh, const glm::mat4& model, const Bounds& box) {
    return terrain_cells_within(mesh.cells, mesh.first_cell, mesh.cell_m, model, box);
}

void Renderer::set_lit_uniforms(const std::map<std::string, GLint>& u, const glm::mat4& view_proj,
                                const glm::vec3& eye_pos, const glm::vec3& sun_dir,
                                const glm::vec3& sun_color, const glm::vec3& ambient,
                                const Sky& sky) {
    glUniformMatrix4fv(u.at("u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(u.at("u_sun_dir"), 1, glm::value_ptr(sun_dir));
    glUniform3fv(u.at("u_sun_color"), 1, glm::value_ptr(sun_color));
    glUniform3fv(u.at("u_ambient"), 1, glm::value_ptr(ambient));
    glUniform3fv(u.at("u_camera"), 1, glm::value_ptr(eye_pos));
    glUniform3fv(u.at("u_fog_color"), 1, glm::value_ptr(sky.fog_color));
    glUniform2f(u.at("u_fog_range"), sky.fog_start_m, sky.fog_end_m);
    glUniform1i(u.at("u_texture"), 0);
}

void Renderer::draw_items(std::span<const DrawItem> items, const Frustum& frustum,
                          const std::map<std::string, GLint>& u, const Bounds* only_receivers) {
    const GLint model_loc = u.at("u_model");
    const GLint color_loc = u.at("u_color");
    const GLint uv_loc = u.at("u_uv_scale");
    const GLint emission_loc = u.at("u_emission");
    const GLint first_sample_loc = u.at("u_first_sample");
    const GLint row_samples_loc = u.at("u_row_samples");
    // A mesh without vertex colours reads the constant white; after drawing one with them, the
    // constant is set again before the next such mesh.
    bool constant_white = false;
    // The terrain whose sample textures are bound (units 2 and 3).
    const TerrainGeometry* terrain = nullptr;
    reset_placement();
    for (const DrawItem& item : items) {
        if (item.shadow_only) continue;
        if (only_receivers && !overlap(item.world, *only_receivers)) continue;
        if (!frustum.intersects(item.world.min, item.world.max)) continue;
        if (only_receivers)
            ++stats_.shadow_receivers;
        else if (item.geometry)
            ++stats_.terrain_chunks_drawn;
        else
            ++stats_.meshes_drawn;
        const glm::vec4 color =
            item.material ? item.material->color : glm::vec4(0.8f, 0.8f, 0.8f, 1);
        glUniformMatrix4fv(model_loc, 1, GL_FALSE, glm::value_ptr(item.model));
        glUniform4fv(color_loc, 1, glm::value_ptr(color));
        glUniform2fv(uv_loc, 1, glm::value_ptr(item.uv_scale));
        const glm::vec3 emission = item.material ? item.material->emission : glm::vec3(0.0f);
        glUniform3fv(emission_loc, 1, glm::value_ptr(emission));
        if (item.mesh->color_vbo) {
            constant_white = false;
        } else if (!constant_white) {
            glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
            constant_white = true;
        }
        if (item.geometry && item.geometry != terrain) {
            terrain = item.geometry;
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, terrain->heights);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, terrain->normals);
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(u.at("u_heights"), 2);
            glUniform1i(u.at("u_normals"), 3);
            glUniform3fv(u.at("u_grid"), 1, glm::value_ptr(terrain->samples));
            glUniform2fv(u.at("u_uv_step"), 1, glm::value_ptr(terrain->uv_step));
        }
        if (item.geometry) {
            glUniform2i(first_sample_loc, item.mesh->first_sample.x, item.mesh->first_sample.y);
            glUniform1i(row_samples_loc, item.mesh->cells.x + 1);
        }
        glBindTexture(GL_TEXTURE_2D,
                      texture(item.material ? item.material->main_texture : nullptr));
        glBindVertexArray(item.mesh->vao);
        if (item.road) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Slope-scaled as well: at a glancing angle two ribbons' depths differ by more than
            // a depth step where their triangles differ.
            const auto layer = static_cast<float>(item.road_order);
            glPolygonOffset(-layer, -2.0f * layer);
        }
        // Ground drawn coarser: the chunk's vertices with the level's indices, then its own
        // indices back in its array. The shadowed pass draws such a chunk whole, as the plain
        // pass does.
        if (item.level) {
            if (!only_receivers) ++stats_.terrain_chunks_coarse;
            stats_.triangles += item.level->count / 3;
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, item.level->ibo);
            glDrawElements(GL_TRIANGLES, item.level->count, GL_UNSIGNED_INT, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, item.mesh->ibo);
            continue;
        }
        const glm::ivec4 cells =
            only_receivers ? cells_within(*item.mesh, item.model, *only_receivers) : glm::ivec4(-1);
        if (cells.x < 0 && item.mesh->instances > 0) {
            point_placements(*item.mesh);
            stats_.triangles += static_cast<long>(item.mesh->count / 3) * item.mesh->instances;
            glDrawElementsInstanced(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr,
                                    item.mesh->instances);
            continue;
        }
        if (cells.x < 0) {
            stats_.triangles += item.mesh->count / 3;
            glDrawElements(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr);
            if (item.road) glDisable(GL_POLYGON_OFFSET_FILL);
            continue;
        }
        // A row of the chunk's cells at a time: the rest of the chunk is far from any shadow
        // and would only cost vertex work.
        const int row = item.mesh->cells.x;
        for (int z = cells.y; z < cells.w; ++z) {
            const auto first =
                static_cast<std::uintptr_t>((z * row + cells.x) * 6) * sizeof(std::uint32_t);
            stats_.triangles += (cells.z - cells.x) * 2;
            glDrawElements(GL_TRIANGLES, (cells.z - cells.x) * 6, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(first));
        }
    }
}

}  // namespace hr
