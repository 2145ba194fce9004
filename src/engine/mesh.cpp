#include "engine/mesh.hpp"

#include <array>

#include "engine/context.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"

namespace hr {

bool is_mesh_shape(const std::string& shape) {
    static const std::array<const char*, 7> shapes = {"box",    "cylinder", "wheel", "plane",
                                                      "sphere", "cone",     "roof"};
    for (const char* s : shapes) {
        if (shape == s) return true;
    }
    return false;
}

void MeshRenderer::reflect(Reflect<MeshRenderer>& r) {
    r.field("shape", &MeshRenderer::shape);
    r.field("size", &MeshRenderer::size, {0, 10000, "m"});
    r.field("material", &MeshRenderer::material).optional();
    r.field("segments", &MeshRenderer::segments, {0, 256});
    r.field("casts_shadow", &MeshRenderer::casts_shadow);
}

void MeshRenderer::start() {
    if (!is_mesh_shape(shape)) {
        ctx().log.error("object '" + object().name() + "': unknown mesh shape '" + shape + "'");
    }
}

}  // namespace hr
