#pragma once

#include "content/mesh_builder.hpp"

namespace hr {

struct ModelMesh;

// A vehicle model's parts merged into one mesh, as the renderer draws it: each part's shape at
// its place, its colour in the vertex colours, so a model of many colours costs one draw call.
MeshData build_model_mesh(const ModelMesh& model);

}  // namespace hr
