#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>

namespace hr {

class SceneObject;
struct Material;

// Builds vehicle models from the renderer's procedural shapes: each part is a child object of
// `parent` with a MeshRenderer, named "<parent>.<part>" so names stay unique in the scene.
SceneObject& add_part(SceneObject& parent, const std::string& part, const std::string& shape,
                      const glm::vec3& size, const glm::vec3& position, Material* material,
                      const glm::vec3& rotation_deg = glm::vec3(0.0f));

// A material of the scene by name, made with `color` the first time it is asked for.
Material& shared_material(SceneObject& any, const std::string& name, const glm::vec4& color);

}  // namespace hr
