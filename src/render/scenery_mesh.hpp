#pragma once

#include <vector>

#include "content/mesh_builder.hpp"

namespace hr {

class Scenery;
struct Material;

// The merged meshes of a scenery, as the renderer draws them: for each patch of ground
// `patch_m` square and each material, every copy's parts of that material, in world space. One
// draw call and one box to cull a batch: a forest is a few dozen draws, and a patch out of view
// or beyond the scenery's view distance costs nothing.
struct SceneryBatch {
    const Material* material = nullptr;
    MeshData mesh;
};
std::vector<SceneryBatch> scenery_batches(const Scenery& scenery, float patch_m = 128.0f);

}  // namespace hr
