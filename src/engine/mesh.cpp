/*
 * Builds merged models with a key derived from their parts, and holds the list of shape names that
 * a MeshRenderer is checked against when it starts. The key is a running hash over the fields of
 * each part in turn, so the same parts in another order normally give another key.
 */
#include "engine/mesh.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/context.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"

namespace hr {

namespace {

// FNV-1a over the bytes of every part: the key of a model's recipe.
void hash_bytes(std::uint64_t& h, const void* data, std::size_t n) {
    // Unsigned bytes keep values above 127 from being sign-extended into the upper bits of the
    // hash.
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

}  // namespace

std::shared_ptr<const ModelMesh> make_model_mesh(std::vector<ModelMesh::Part> parts) {
    auto model = std::make_shared<ModelMesh>();
    std::uint64_t h = 14695981039346656037ull;
    for (const ModelMesh::Part& p : parts) {
        // The extra byte is the string's terminating null, which marks where the name ends before
        // the size follows.
        hash_bytes(h, p.shape.data(), p.shape.size() + 1);
        // Fields go in one at a time because the bytes of a whole Part would include the string's
        // internal pointer.
        hash_bytes(h, &p.size, sizeof(p.size));
        hash_bytes(h, &p.segments, sizeof(p.segments));
        hash_bytes(h, &p.transform, sizeof(p.transform));
        hash_bytes(h, &p.color, sizeof(p.color));
    }
    // Three parts give "model/3/" and sixteen hex digits.
    char key[40];
    std::snprintf(key, sizeof(key), "model/%zu/%016llx", parts.size(),
                  static_cast<unsigned long long>(h));
    model->key = key;
    model->parts = std::move(parts);
    return model;
}

const std::vector<std::string>& mesh_shape_names() {
    static const std::vector<std::string> shapes = {
        "box",       "cylinder", "wheel",       "plane",      "sphere",      "cone",   "roof",
        "bevel_box", "wedge",    "grille",      "frame",      "ribbed_box",  "ladder", "ring",
        "tank",      "arch",     "truck_wheel", "dual_wheel", "traffic_cone"};
    return shapes;
}

bool is_mesh_shape(const std::string& shape) {
    const std::vector<std::string>& shapes = mesh_shape_names();
    return std::find(shapes.begin(), shapes.end(), shape) != shapes.end();
}

void MeshRenderer::reflect(Reflect<MeshRenderer>& r) {
    r.field("shape", &MeshRenderer::shape);
    r.field("size", &MeshRenderer::size, {0, 10000, "m"});
    r.field("material", &MeshRenderer::material).optional();
    r.field("segments", &MeshRenderer::segments, {0, 256});
    r.field("casts_shadow", &MeshRenderer::casts_shadow);
    r.field("repeat_u", &MeshRenderer::repeat_u, {0.01, 1000});
    r.field("repeat_v", &MeshRenderer::repeat_v, {0.01, 1000});
}

void MeshRenderer::start() {
    // A renderer with a model skips the check, as its shape is not drawn. An unknown shape is
    // logged and left as it is.
    if (!model && !is_mesh_shape(shape)) {
        ctx().log.error("object '" + object().name() + "': unknown mesh shape '" + shape + "'");
    }
}

}  // namespace hr
