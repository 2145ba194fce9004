#include "vehicle/model.hpp"

#include <glm/gtc/quaternion.hpp>

#include "engine/mesh.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

namespace {
const ClassInfo& mesh_class() {
    static ComponentRegistry registry;
    static const ClassInfo& info = registry.add<MeshRenderer>("MeshRenderer");
    return info;
}
}  // namespace

SceneObject& add_part(SceneObject& parent, const std::string& part, const std::string& shape,
                      const glm::vec3& size, const glm::vec3& position, Material* material,
                      const glm::vec3& rotation_deg) {
    Scene& scene = parent.scene();
    SceneObject& obj = scene.create_object(parent.name() + "." + part, &parent);
    obj.set_local_position(position);
    obj.set_local_rotation(glm::quat(glm::radians(rotation_deg)));
    auto& mesh = static_cast<MeshRenderer&>(scene.add_component(obj, mesh_class()));
    mesh.shape = shape;
    mesh.size = size;
    mesh.material = material;
    return obj;
}

Material& shared_material(SceneObject& any, const std::string& name, const glm::vec4& color) {
    Scene& scene = any.scene();
    if (Material* m = scene.find_material(name)) return *m;
    Material m;
    m.name = name;
    m.color = color;
    return scene.add_material(std::move(m));
}

}  // namespace hr
