#include "engine/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/context.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void Road::reflect(Reflect<Road>& r) {
    r.field("points", &Road::points);
    r.field("width", &Road::width);
    r.field("material", &Road::material).optional();
}

Road::Nearest Road::nearest(float x, float z) const {
    Nearest best{std::numeric_limits<float>::infinity(), 0.0f};
    if (points.size() == 1) {
        best.distance = std::hypot(x - points[0].x, z - points[0].z);
        best.height = points[0].y;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const glm::vec3& a = points[i - 1];
        const glm::vec3& b = points[i];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float len2 = dx * dx + dz * dz;
        float t = len2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float px = a.x + t * dx, pz = a.z + t * dz;
        const float d = std::hypot(x - px, z - pz);
        if (d < best.distance) best = {d, a.y + t * (b.y - a.y)};
    }
    return best;
}

void Terrain::reflect(Reflect<Terrain>& r) {
    r.field("size", &Terrain::size);
    r.field("resolution", &Terrain::resolution);
    r.field("max_height", &Terrain::max_height);
    r.field("feature_m", &Terrain::feature_m);
    r.field("seed", &Terrain::seed);
    r.field("shoulder", &Terrain::shoulder);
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

float Terrain::raw_height(float local_x, float local_z) const {
    // Three octaves of value noise, so hills have some smaller bumps on them.
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    float scale = 1.0f / std::max(feature_m, 1.0f);
    for (int octave = 0; octave < 3; ++octave) {
        sum += amplitude * value_noise(seed + octave * 131, local_x * scale, local_z * scale);
        total += amplitude;
        amplitude *= 0.35f;
        scale *= 2.3f;
    }
    float h = max_height * sum / total;
    const glm::vec3 origin = object().world_position();
    for (SceneObject* road_object : roads) {
        const Road* road = road_object ? road_object->get_component<Road>() : nullptr;
        if (!road || road->points.empty()) continue;
        const Road::Nearest n = road->nearest(local_x + origin.x, local_z + origin.z);
        const float flat = flat_m(*road);
        if (n.distance >= levelled_m(*road)) continue;
        const float road_h = n.height - origin.y - 0.05f;  // just under the road surface
        const float t = n.distance <= flat ? 0.0f : smooth((n.distance - flat) / shoulder);
        h = road_h + (h - road_h) * t;
    }
    return h;
}

const std::vector<float>& Terrain::heights() const {
    if (heights_.empty() && resolution >= 2) {
        const int n = resolution;
        heights_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        const float half = size * 0.5f, step = spacing();
        for (int iz = 0; iz < n; ++iz) {
            for (int ix = 0; ix < n; ++ix) {
                heights_[static_cast<std::size_t>(iz * n + ix)] = raw_height(
                    -half + static_cast<float>(ix) * step, -half + static_cast<float>(iz) * step);
            }
        }
    }
    return heights_;
}

float Terrain::height_at(float local_x, float local_z) const {
    const std::vector<float>& h = heights();
    if (h.empty()) return 0.0f;
    const int n = resolution;
    const float half = size * 0.5f, step = spacing();
    const float gx = std::clamp((local_x + half) / step, 0.0f, static_cast<float>(n - 1));
    const float gz = std::clamp((local_z + half) / step, 0.0f, static_cast<float>(n - 1));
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
