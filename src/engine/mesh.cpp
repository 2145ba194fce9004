#include "engine/mesh.hpp"

#include <algorithm>

#include "engine/context.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"

namespace hr {

const std::vector<std::string>& mesh_shape_names() {
    static const std::vector<std::string> shapes = {
        "box",    "cylinder",  "wheel", "plane",  "sphere",      "cone",
        "roof",   "bevel_box", "wedge", "grille", "frame",       "ribbed_box",
        "ladder", "ring",      "tank",  "arch",   "truck_wheel", "dual_wheel"};
    return shapes;
}

bool is_mesh_shape(const std::string& shape) {
    const std::vector<std::string>& shapes = mesh_shape_names();
    return std::find(shapes.begin(), shapes.end(), shape) != shapes.end();
}

void MeshRenderer::reflect(Reflect<MeshRenderer>& r) {
    r.field("shape", &MeshRenderer::shape);
    r.field("size", &MeshRenderer::size);
    r.field("material", &MeshRenderer::material).optional();
    r.field("segments", &MeshRenderer::segments);
    r.field("casts_shadow", &MeshRenderer::casts_shadow);
}

void MeshRenderer::start() {
    if (!is_mesh_shape(shape)) {
        ctx().log.error("object '" + object().name() + "': unknown mesh shape '" + shape + "'");
    }
}

}  // namespace hr
