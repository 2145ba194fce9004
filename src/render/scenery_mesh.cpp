/*
 * Turns a scenery's parts and copies into drawable meshes in two ways. One writes each copy's
 * vertices out in world space, so its output grows with the copies; the other merges the parts
 * once in the prop's frame and keeps the copies as matrices. Both build the shapes first, then
 * sort the copies into square cells by their origin, so a copy's geometry may reach past its
 * cell's edge.
 */
#include "render/scenery_mesh.hpp"

#include <algorithm>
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
        // Floor, not a bare cast, which rounds towards zero: with 128 m patches, x = -5 belongs to
        // cell -1, while a cast would put it in cell 0 with x = 5.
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
            // The part's own transform applies first, then the copy's, which takes it from the
            // prop's frame to the world.
            append(out[it->second].mesh, shapes[i], copy * local[i]);
        }
    }
    return out;
}

SceneryInstances scenery_instances(const Scenery& scenery, float patch_m) {
    const std::vector<Scenery::Part>& parts = scenery.part_list();
    SceneryInstances out;
    std::map<const Material*, std::size_t> shape_of;
    for (const Scenery::Part& part : parts) {
        MeshData near = make_named_shape(part.shape, part.size_m, part.segments);
        if (near.vertices.empty()) continue;
        const int sides = part.segments >= 3 ? part.segments : 24;
        const glm::vec3 size = part.size_m;
        const bool small = std::max({size.x, size.y, size.z}) < kSceneryFarSmallestM;
        // Half the sides, but not under 4 unless the part has fewer already: 24 gives 12, 6 gives
        // 4, 3 stays 3.
        MeshData far = small ? MeshData{}
                             : make_named_shape(part.shape, part.size_m,
                                                std::max(std::min(sides, 4), sides / 2));
        for (MeshData* m : {&near, &far}) {
            for (Vertex& v : m->vertices)
                v.uv *= part.uv_scale;
        }
        auto it = shape_of.find(part.material);
        if (it == shape_of.end()) {
            it = shape_of.emplace(part.material, out.shapes.size()).first;
            out.shapes.push_back({part.material, {}, {}});
        }
        const glm::mat4 local = part_transform(part);
        append(out.shapes[it->second].near, near, local);
        if (!far.vertices.empty()) append(out.shapes[it->second].far, far, local);
    }
    // The prop's own box, to bound each patch by its copies' boxes.
    Bounds prop{glm::vec3(1e30f), glm::vec3(-1e30f)};
    // The near meshes are measured because they also hold the small parts that the far ones leave
    // out.
    for (const SceneryShape& s : out.shapes) {
        const Bounds b = bounds(s.near);
        prop.min = glm::min(prop.min, b.min);
        prop.max = glm::max(prop.max, b.max);
    }
    // Without shapes the prop's box is still inside out and would spoil the patches' bounds.
    if (out.shapes.empty()) return out;
    std::map<std::pair<int, int>, std::size_t> patch_of;
    const float patch = std::max(patch_m, 1.0f);
    for (const glm::mat4& copy : scenery.copies()) {
        const auto key = std::make_pair(static_cast<int>(std::floor(copy[3].x / patch)),
                                        static_cast<int>(std::floor(copy[3].z / patch)));
        auto it = patch_of.find(key);
        if (it == patch_of.end()) {
            it = patch_of.emplace(key, out.patches.size()).first;
            // The box starts inside out, so the first corner sets both its ends.
            out.patches.push_back({{}, {glm::vec3(1e30f), glm::vec3(-1e30f)}});
        }
        SceneryPatch& p = out.patches[it->second];
        p.copies.push_back(copy);
        // All eight corners are needed: once a copy is turned, any of them may be the outermost.
        // The resulting box can be looser than the parts, but not tighter.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 c{corner & 1 ? prop.max.x : prop.min.x,
                              corner & 2 ? prop.max.y : prop.min.y,
                              corner & 4 ? prop.max.z : prop.min.z};
            const glm::vec3 w = glm::vec3(copy * glm::vec4(c, 1.0f));
            p.world.min = glm::min(p.world.min, w);
            p.world.max = glm::max(p.world.max, w);
        }
    }
    return out;
}

}  // namespace hr
