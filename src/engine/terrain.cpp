#include "engine/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/vec2.hpp>
#include <limits>
#include <memory>
#include <string>

#include "engine/context.hpp"
#include "engine/road_index.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void Terrain::reflect(Reflect<Terrain>& r) {
    r.field("size", &Terrain::size, {1, 20000, "m"});
    // 2049 x 2049 heights are 16 MB for the ground and as much again for the physics world.
    r.field("resolution", &Terrain::resolution, {2, 2049});
    r.field("max_height", &Terrain::max_height, {0, 2000, "m"});
    r.field("feature_m", &Terrain::feature_m, {1, 20000, "m"});
    r.field("seed", &Terrain::seed, kInt32Range);
    r.field("shoulder", &Terrain::shoulder, {0, 1000, "m"});
    r.field("relief_m", &Terrain::relief_m, {0, 20000, "m"});
    r.field("backdrop_m", &Terrain::backdrop_m, {0, 2000, "m"});
    r.field("roads", &Terrain::roads);
    r.field("material", &Terrain::material).optional();
}

void Terrain::on_shown() {
    backend_ = &ctx().physics;
    backend_->add_terrain(*this);
}

void Terrain::on_hidden() {
    if (backend_) backend_->remove_terrain(*this);
    backend_ = nullptr;
}

Terrain::~Terrain() {
    if (backend_) backend_->remove_terrain(*this);
}

namespace {

// A repeatable pseudo-random value in [0, 1) for a lattice point.
float lattice(int seed, int ix, int iz) {
    std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(ix) * 0x85EBCA77u;
    h = (h ^ (h >> 15)) * 0xC2B2AE3Du;
    h ^= static_cast<std::uint32_t>(iz) * 0x27D4EB2Fu;
    h = (h ^ (h >> 13)) * 0x165667B1u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000);
}

float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float value_noise(int seed, float x, float z) {
    const float fx = std::floor(x), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const float tx = smooth(x - fx), tz = smooth(z - fz);
    const float a = lattice(seed, ix, iz), b = lattice(seed, ix + 1, iz);
    const float c = lattice(seed, ix, iz + 1), d = lattice(seed, ix + 1, iz + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

}  // namespace

namespace {

// The land under a terrain with `relief_m`: on a coarse grid, a blend of the heights of the
// roads within reach (each road's nearest point counts once, nearer roads more), drawn smoothly
// between grid points. Far from every road it settles to the terrain's own height.
class Relief {
  public:
    Relief(const std::vector<const Road*>& roads, float reach_m, glm::vec2 lo, glm::vec2 hi,
           float base_y)
        : lo_(lo - 2.0f * kCellM) {
        cols_ = static_cast<int>((hi.x - lo_.x) / kCellM) + 4;
        rows_ = static_cast<int>((hi.y - lo_.y) / kCellM) + 4;
        // Every eighth centre-line sample (16 m apart) is close enough for land this coarse.
        std::vector<std::vector<glm::vec3>> coarse;
        for (const Road* road : roads) {
            const std::vector<glm::vec3>& line = road->centre_line();
            std::vector<glm::vec3>& c = coarse.emplace_back();
            for (std::size_t i = 0; i < line.size(); i += 8)
                c.push_back(line[i]);
            if (!line.empty()) c.push_back(line.back());
        }
        grid_.resize(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
        near_.resize(grid_.size());
        const float reach2 = reach_m * reach_m;
        for (int gz = 0; gz < rows_; ++gz) {
            for (int gx = 0; gx < cols_; ++gx) {
                const glm::vec2 q = lo_ + glm::vec2(gx, gz) * kCellM;
                // The land's own height holds where no road is near.
                double sum = 0.0, weight = 0.05 / reach_m;
                for (const std::vector<glm::vec3>& c : coarse) {
                    float best = reach2;
                    float height = 0.0f;
                    for (const glm::vec3& p : c) {
                        const float d2 = (p.x - q.x) * (p.x - q.x) + (p.z - q.y) * (p.z - q.y);
                        if (d2 < best) {
                            best = d2;
                            height = p.y;
                        }
                    }
                    if (best >= reach2) continue;
                    const float d = std::sqrt(best);
                    const float fall = 1.0f - d / reach_m;
                    const double w = fall * fall / (d + 40.0f);
                    sum += w * (height - base_y);
                    weight += w;
                }
                grid_[static_cast<std::size_t>(gz * cols_ + gx)] = static_cast<float>(sum / weight);
                // How much the land here belongs to the roads rather than to itself.
                near_[static_cast<std::size_t>(gz * cols_ + gx)] =
                    static_cast<float>(1.0 - (0.05 / reach_m) / weight);
            }
        }
    }

    // At world (x, z): Catmull-Rom between the grid points both ways, so the land has no creases
    // along grid lines.
    float at(float x, float z) const { return smooth_at(grid_, x, z); }
    // 1 where roads are near, falling to 0 beyond their reach: where the backdrop rises.
    float near_roads(float x, float z) const {
        return std::clamp(smooth_at(near_, x, z), 0.0f, 1.0f);
    }

  private:
    float smooth_at(const std::vector<float>& grid, float x, float z) const {
        const float gx = (x - lo_.x) / kCellM, gz = (z - lo_.y) / kCellM;
        const int ix = std::clamp(static_cast<int>(gx), 1, cols_ - 3);
        const int iz = std::clamp(static_cast<int>(gz), 1, rows_ - 3);
        const float tx = std::clamp(gx - static_cast<float>(ix), 0.0f, 1.0f);
        const float tz = std::clamp(gz - static_cast<float>(iz), 0.0f, 1.0f);
        float rows[4];
        for (int j = 0; j < 4; ++j) {
            const std::size_t row = static_cast<std::size_t>((iz - 1 + j) * cols_ + ix - 1);
            rows[j] = cubic(grid[row], grid[row + 1], grid[row + 2], grid[row + 3], tx);
        }
        return cubic(rows[0], rows[1], rows[2], rows[3], tz);
    }
    static constexpr float kCellM = 32.0f;
    static float cubic(float p0, float p1, float p2, float p3, float t) {
        return 0.5f *
               (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
    }
    glm::vec2 lo_;
    int cols_ = 0;
    int rows_ = 0;
    std::vector<float> grid_;
    std::vector<float> near_;
};

// Octaves of value noise in [0, 1] (three: hills have some smaller bumps on them).
float hills(int seed, float feature_m, float local_x, float local_z, int octaves = 3) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    float scale = 1.0f / std::max(feature_m, 1.0f);
    for (int octave = 0; octave < octaves; ++octave) {
        sum += amplitude * value_noise(seed + octave * 131, local_x * scale, local_z * scale);
        total += amplitude;
        amplitude *= 0.35f;
        scale *= 2.3f;
    }
    return sum / total;
}

}  // namespace

std::vector<const Road*> Terrain::road_list() const {
    std::vector<const Road*> out;
    for (SceneObject* road_object : roads) {
        const Road* road = road_object ? road_object->get_component<Road>() : nullptr;
        if (road && !road->points.empty()) out.push_back(road);
    }
    return out;
}

void Terrain::compute_heights() const {
    const int n = resolution;
    heights_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    const float half = size * 0.5f, step = spacing();
    const glm::vec3 origin = object().world_position();
    const std::vector<const Road*> road_set = road_list();
    std::vector<float> reach;
    for (const Road* road : road_set)
        reach.push_back(levelled_m(*road));
    const RoadIndex index(road_set, reach);
    std::unique_ptr<Relief> relief;
    if (relief_m > 0.0f) {
        relief = std::make_unique<Relief>(road_set, relief_m,
                                          glm::vec2(origin.x - half, origin.z - half),
                                          glm::vec2(origin.x + half, origin.z + half), origin.y);
    }
    std::vector<RoadHit> near;
    for (int iz = 0; iz < n; ++iz) {
        for (int ix = 0; ix < n; ++ix) {
            const float x = -half + static_cast<float>(ix) * step;
            const float z = -half + static_cast<float>(iz) * step;
            const float noise = hills(seed, feature_m, x, z);
            float h = max_height * noise;
            if (relief) {
                const float wx = x + origin.x, wz = z + origin.z;
                h = relief->at(wx, wz) + max_height * (noise - 0.5f);
                // Away from every road, broad hills of their own frame the roads' land.
                if (backdrop_m > 0.0f) {
                    const float far = 1.0f - relief->near_roads(wx, wz);
                    if (far > 1e-3f)
                        h += far * far * backdrop_m * hills(seed + 7, feature_m * 3.0f, x, z, 2);
                }
            }
            // Each road in turn levels the ground near it, in the order `roads` lists them.
            index.near(x + origin.x, z + origin.z, near);
            for (const RoadHit& hit : near) {
                const Road& road = *road_set[hit.road];
                const float flat = flat_m(road);
                if (hit.distance >= levelled_m(road)) continue;
                const float road_h = hit.height - origin.y - 0.05f;  // just under the road surface
                const float t =
                    hit.distance <= flat ? 0.0f : smooth((hit.distance - flat) / shoulder);
                h = road_h + (h - road_h) * t;
            }
            heights_[static_cast<std::size_t>(iz * n + ix)] = h;
        }
    }
}

const std::vector<float>& Terrain::heights() const {
    if (heights_.empty() && resolution >= 2) compute_heights();
    return heights_;
}

std::vector<char> Terrain::samples_near_roads(float extra_m) const {
    const int n = resolution;
    std::vector<char> flags(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    const std::vector<const Road*> road_set = road_list();
    std::vector<float> reach;
    for (const Road* road : road_set)
        reach.push_back(road->width * 0.5f + extra_m);
    const RoadIndex index(road_set, reach);
    const glm::vec3 origin = object().world_position();
    const float half = size * 0.5f, step = spacing();
    std::vector<RoadHit> near;
    for (int iz = 0; iz < n; ++iz) {
        for (int ix = 0; ix < n; ++ix) {
            index.near(-half + static_cast<float>(ix) * step + origin.x,
                       -half + static_cast<float>(iz) * step + origin.z, near);
            if (!near.empty()) flags[static_cast<std::size_t>(iz * n + ix)] = 1;
        }
    }
    return flags;
}

float Terrain::height_at(float local_x, float local_z) const {
    const std::vector<float>& h = heights();
    if (h.empty()) return 0.0f;
    const int n = resolution;
    const float half = size * 0.5f, step = spacing();
    // Grid coordinates, safe to cast to an index: beyond the square (an infinity too) the nearest
    // edge, and a coordinate that is not a number (a body whose physics blew up) the middle.
    const auto grid = [&](float local) {
        const float g = (local + half) / step;
        const auto last = static_cast<float>(n - 1);
        return std::isnan(g) ? 0.5f * last : std::clamp(g, 0.0f, last);
    };
    const float gx = grid(local_x), gz = grid(local_z);
    const int ix = std::min(static_cast<int>(gx), n - 2),
              iz = std::min(static_cast<int>(gz), n - 2);
    const float tx = gx - static_cast<float>(ix), tz = gz - static_cast<float>(iz);
    auto at = [&](int x, int z) { return h[static_cast<std::size_t>(z * n + x)]; };
    // Two triangles per cell split along the diagonal from (ix, iz) to (ix+1, iz+1).
    if (tx >= tz) {
        return at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * tx +
               (at(ix + 1, iz + 1) - at(ix + 1, iz)) * tz;
    }
    return at(ix, iz) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * tx +
           (at(ix, iz + 1) - at(ix, iz)) * tz;
}

float Terrain::min_height() const {
    const auto& h = heights();
    return h.empty() ? 0.0f : *std::min_element(h.begin(), h.end());
}

float Terrain::max_sample() const {
    const auto& h = heights();
    return h.empty() ? 0.0f : *std::max_element(h.begin(), h.end());
}

}  // namespace hr
