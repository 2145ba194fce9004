/*
 * Bakes a model's parts, in order, into one mesh: each shape is generated on first use, kept for
 * the length of the call, and appended with its part's transform and byte colour.
 */
#include "render/model_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/mesh.hpp"

namespace hr {

namespace {

glm::u8vec4 to_bytes(const glm::vec4& c) {
    // Clamped first so no channel leaves the byte range; the added half rounds to nearest, as 1.0
    // gives 255.5, cut to 255.
    const glm::vec4 v = glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f)) * 255.0f + 0.5f;
    return glm::u8vec4(v);
}

}  // namespace

MeshData build_model_mesh(const ModelMesh& model) {
    // Each distinct shape once: a model repeats many (wheel nuts, lamps, stakes).
    std::map<std::tuple<std::string, float, float, float, int>, MeshData> shapes;
    MeshData out;
    for (const ModelMesh::Part& part : model.parts) {
        const auto key =
            std::make_tuple(part.shape, part.size.x, part.size.y, part.size.z, part.segments);
        auto it = shapes.find(key);
        if (it == shapes.end())
            it = shapes.emplace(key, make_named_shape(part.shape, part.size, part.segments)).first;
        // An empty shape stays in the map, so its repeats are skipped without rebuilding.
        if (it->second.vertices.empty()) continue;
        append(out, it->second, part.transform, to_bytes(part.color));
    }
    return out;
}

}  // namespace hr
