#pragma once

#include <cstddef>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/resources.hpp"

namespace hr {

class PhysicsBackend;
class Terrain;

// One kind of prop (a pine, a house, a length of guard rail) standing at many places. The prop is
// made of parts, each a shape as a MeshRenderer draws it; `placements` put copies of it on the
// ground. The renderer draws all copies merged, one mesh per material and patch of ground, and
// physics makes the parts marked as colliders into static colliders of one body, so hundreds of
// props cost a few draw calls and no more than a body. Headless runs keep the data and the
// colliders.
//
// `parts` is a list of records (docs/scene-format.md, "Scenery"):
//   {"shape": "cylinder", "size_m": [0.5, 4, 0.5], "position_m": [0, 2, 0],
//    "rotation_deg": [0, 0, 0], "material": "Bark", "segments": 8, "uv_scale": [1, 2],
//    "collider": true}
// position_m is the part's centre in the prop's frame, whose origin stands on the ground; only
// "shape", "size_m" and "material" must be given.
class Scenery : public Component {
  public:
    struct Part {
        std::string shape;
        glm::vec3 size_m{1.0f};
        glm::vec3 position_m{0.0f};
        glm::vec3 rotation_deg{0.0f};  ///< yaw about y, then pitch about x, then roll about z
        Material* material = nullptr;
        int segments = 0;          ///< sides of round shapes, 0: the builder's default
        glm::vec2 uv_scale{1.0f};  ///< how often the texture repeats across the part
        bool collider = false;     ///< a truck cannot pass through it
    };
    // A collider in world space: a box (or an upright cylinder of diameter size.x) at `centre`.
    struct Collider {
        std::string shape;  ///< "box", "cylinder", "sphere" or "cone"; other shapes as boxes
        glm::vec3 centre{0.0f};
        glm::vec3 size{1.0f};  ///< full extents, m
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };

    nlohmann::json parts = nlohmann::json::array();
    std::vector<glm::vec3> placements;  ///< [x, z, yaw in degrees] each, in the object's frame
    // More copies spread over areas of the object's frame, evenly (one in each cell of a grid,
    // somewhere in the cell, at a turn of its own), no part of them within clear_m of a road's
    // edge:
    // [{"area": [x0, z0, x1, z1], "count": 120, "seed": 1, "clear_m": 4}].
    nlohmann::json scatter = nlohmann::json::array();
    // And copies along a road, facing along it: one every along_every_m metres of its centre line
    // from along_from_m to along_to_m, along_offset_m to its left as its points run (negative: to
    // its right); none where a copy would reach onto another road (a junction leaves a gap).
    SceneObject* along_road = nullptr;
    float along_every_m = 0.0f;  ///< 0: none
    float along_offset_m = 0.0f;
    float along_from_m = 0.0f;
    float along_to_m = 1e6f;
    bool on_ground = true;   ///< each copy stands on the terrain under it (else at the object's y)
    float view_m = 800.0f;   ///< drawn within this distance of the camera, m
    float scale_jitter = 0;  ///< copies are scaled by 1 +- up to this, repeatably by their index
    bool casts_shadow = false;
    // Drawn instanced (the prop's mesh once, a matrix a copy, and a version with fewer sides far
    // away) rather than as every copy's vertices merged: a forest takes a fraction of the
    // memory and its far trees a fraction of the vertex work. Both look the same near by.
    bool instanced = true;

    static void reflect(Reflect<Scenery>& r);
    void loaded() override;  // reads and checks the parts
    void on_shown() override;
    void on_hidden() override;
    ~Scenery() override;

    const std::vector<Part>& part_list() const { return parts_; }
    // Each copy's placement in the world (its scale included): `placements` in order, then the
    // scattered ones, then those along the road. Worked out on first use from the object's
    // place, the roads and the ground, then kept.
    const std::vector<glm::mat4>& copies() const;
    // The collider parts of every copy, in the world.
    std::vector<Collider> colliders() const;
    // How far a copy reaches from its middle in the ground plane, at its largest: the radius of
    // the circle around its parts. Scattered copies keep this far beyond clear_m off the roads.
    float footprint_radius() const;

  private:
    struct Area {
        glm::vec4 rect;  // x0, z0, x1, z1
        int count;
        int seed;
        float clear_m;
    };
    void read_areas();
    void add_scattered(std::vector<glm::vec3>& world_xz_yaw) const;
    void add_along(std::vector<glm::vec3>& world_xz_yaw) const;
    std::vector<Part> parts_;
    std::vector<Area> areas_;
    mutable std::vector<glm::mat4> copies_;
    mutable bool copies_made_ = false;
    PhysicsBackend* backend_ = nullptr;
};

// A part's own placement in its prop's frame: moved to position_m and turned by rotation_deg.
glm::mat4 part_transform(const Scenery::Part& part);

// The terrain of `scene` whose square holds world (x, z), or null.
const Terrain* terrain_under(const Scene& scene, float x, float z);

// Bounds on what a scene file can ask for.
inline constexpr std::size_t kMaxSceneryParts = 64;
inline constexpr std::size_t kMaxSceneryPlacements = 20000;

}  // namespace hr
