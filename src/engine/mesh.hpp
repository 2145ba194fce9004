#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/resources.hpp"

namespace hr {

// A mesh merged from many shapes, each at its own place and in its own colour: the parts of a
// vehicle in one material, drawn as one mesh in one call. A recipe like a MeshRenderer's shape:
// the renderer builds it, headless runs keep the list.
struct ModelMesh {
    struct Part {
        std::string shape;  ///< a mesh shape, as MeshRenderer::shape
        glm::vec3 size{1.0f};
        int segments = 0;
        glm::mat4 transform{1.0f};  ///< the part's place in the model's frame
        glm::vec4 color{1.0f};      ///< multiplies the material's colour
    };
    std::vector<Part> parts;
    // Names the recipe: equal parts give equal keys, so equal models (the garage's four trucks,
    // two trailers of a kind) share one mesh on the GPU.
    std::string key;
};
// A model of these parts with its key worked out.
std::shared_ptr<const ModelMesh> make_model_mesh(std::vector<ModelMesh::Part> parts);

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
//   "traffic_cone"  a cone on a square base standing on the object's origin: size.x = the
//               base's side, size.y = height, for the "traffic_cone" texture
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
    // How often the material's texture repeats across each face, along its u and its v.
    float repeat_u = 1.0f;
    float repeat_v = 1.0f;

    // Set by code (a vehicle's model), not by scene files: drawn instead of `shape`.
    std::shared_ptr<const ModelMesh> model;
    // Drawn only while its distance from the eye, measured to `lod_anchor`'s origin (its own
    // object's when null) and scaled to what it would be on a 720-row screen at a 60 degree
    // view (Renderer's lod_distance), is at least lod_from_m and less than lod_to_m: a near and
    // a far version of a model, with the same anchor and bands that meet, take turns exactly.
    const SceneObject* lod_anchor = nullptr;
    float lod_from_m = 0.0f;
    float lod_to_m = std::numeric_limits<float>::infinity();  ///< kNoFarLimit
    // Drawn into the shadow map only, never seen: a simpler stand-in that throws the shadow of
    // meshes that do not cast their own (a vehicle's near version).
    bool shadow_only = false;

    // Whether it has a distance band, and whether that band holds `lod_distance_m`.
    bool has_lod_band() const { return lod_from_m > 0.0f || lod_to_m < kNoFarLimit; }
    bool in_lod_band(float lod_distance_m) const {
        return lod_distance_m >= lod_from_m && lod_distance_m < lod_to_m;
    }
    static constexpr float kNoFarLimit = std::numeric_limits<float>::infinity();

    static void reflect(Reflect<MeshRenderer>& r);
    void start() override;  // rejects unknown shapes with an error in the log
};

bool is_mesh_shape(const std::string& shape);
// Every shape name a MeshRenderer may give, as listed above.
const std::vector<std::string>& mesh_shape_names();

}  // namespace hr
