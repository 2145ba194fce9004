#pragma once

#include <glm/vec3.hpp>
#include <string>

#include "engine/component.hpp"
#include "engine/resources.hpp"

namespace hr {

// A visible shape on its object, drawn with one material at the object's world transform. The
// shape is a recipe for the renderer's procedural mesh builders, so a headless run keeps only the
// recipe:
//   "box"       size = full extents
//   "cylinder"  size.x = diameter, size.y = length along the object's Y axis
//   "wheel"     a tyre with a rim: size.x = diameter, size.y = width, along the object's X axis
//   "plane"     size.x by size.z, facing +Y
//   "sphere"    size.x = diameter
//   "cone"      size.x = base diameter, size.y = height
//   "roof"      a gable roof: size.x wide, size.y from eaves to ridge, size.z along the ridge
// `segments` is the number of sides of round shapes (0: the builder's default).
class MeshRenderer : public Component {
  public:
    std::string shape = "box";
    glm::vec3 size{1.0f};
    Material* material = nullptr;
    int segments = 0;
    bool casts_shadow = true;

    static void reflect(Reflect<MeshRenderer>& r);
    void start() override;  // rejects unknown shapes with an error in the log
};

bool is_mesh_shape(const std::string& shape);

}  // namespace hr
