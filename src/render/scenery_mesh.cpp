#include "render/scenery_mesh.hpp"

#include <cmath>
#include <map>
#include <tuple>

#include "engine/scenery.hpp"

namespace hr {

std::vector<SceneryBatch> scenery_batches(const Scenery& scenery, float patch_m) {
    const std::vector<Scenery::Part>& parts = scenery.part_list();
    // Each part's shape once, its texture repeats baked into its coordinates.
    std::vector<MeshData> shapes;
    std::vector<glm::mat4> local;
    for (const Scenery::Part& part : parts) {
        MeshData m = make_named_shape(part.shape, part.size_m, part.segments);
        for (Vertex& v : m.vertices)
            v.uv *= part.uv_scale;
        shapes.push_back(std::move(m));
        local.push_back(part_transform(part));
    }
    std::vector<SceneryBatch> out;
    std::map<std::tuple<int, int, const Material*>, std::size_t> batch_of;
    const float patch = std::max(patch_m, 1.0f);
    for (const glm::mat4& copy : scenery.copies()) {
        const int px = static_cast<int>(std::floor(copy[3].x / patch));
        const int pz = static_cast<int>(std::floor(copy[3].z / patch));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (shapes[i].vertices.empty()) continue;
            const auto key =
                std::make_tuple(px, pz, static_cast<const Material*>(parts[i].material));
            auto it = batch_of.find(key);
            if (it == batch_of.end()) {
                it = batch_of.emplace(key, out.size()).first;
                out.push_back({parts[i].material, {}});
            }
            append(out[it->second].mesh, shapes[i], copy * local[i]);
        }
    }
    return out;
}

}  // namespace hr
