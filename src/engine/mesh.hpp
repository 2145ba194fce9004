#pragma once

#include <glm/vec3.hpp>
#include <string>
#include <vector>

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
// and the vehicles' shapes (content/mesh_builder_vehicle.hpp):
//   "bevel_box"  a box with chamfered edges, size = full extents
//   "wedge"      a ramp rising from the front (+Z) to the back, size = full extents
//   "grille"     a slatted radiator grille facing +Z, size = full extents
//   "frame"      a window's surround, a rectangular ring in the XY plane, size = full extents
//   "ribbed_box" a box with corrugated long sides (+X, -X), size = full extents
//   "ladder"     two rails and rungs in the XY plane, size = full extents
//   "ring"       a torus round Y: size.x = outer diameter, size.y = the tube's thickness
//   "tank"       a barrel round Y with domed ends: size.x = diameter, size.y = length
//   "arch"       a mudguard round the X axis through the object's origin: size.x wide,
//                size.y thick, size.z = outer diameter
//   "truck_wheel", "dual_wheel"  a tyre on a rim (or twin tyres), as "wheel", for the "wheel"
//                texture's tread and rim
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
// Every shape name a MeshRenderer may give, as listed above.
const std::vector<std::string>& mesh_shape_names();

}  // namespace hr
