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

// The same scenery as the renderer draws it instanced: for each material, the prop's parts of
// that material merged once in the prop's own frame, in a near version and a far one (round
// parts with half their sides, down to 4; parts under kSceneryFarSmallestM across left out);
// and for each patch of ground `patch_m` square the copies standing in it, with the world box
// around their parts. One draw call a material, patch and version.
struct SceneryShape {
    const Material* material = nullptr;
    MeshData near;
    MeshData far;
};
struct SceneryPatch {
    std::vector<glm::mat4> copies;  ///< each copy's placement, prop frame to world
    Bounds world;                   ///< around every part of every copy
};
struct SceneryInstances {
    std::vector<SceneryShape> shapes;
    std::vector<SceneryPatch> patches;
};
SceneryInstances scenery_instances(const Scenery& scenery, float patch_m = 128.0f);
inline constexpr float kSceneryFarSmallestM = 0.3f;
// From how far away (on the renderer's reference screen, Renderer's lod_distance) a patch of
// instanced scenery is drawn in its far version.
inline constexpr float kSceneryFarFromM = 140.0f;

}  // namespace hr
