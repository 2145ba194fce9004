#pragma once

#include <array>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/component.hpp"

namespace hr {

class PhysicsBackend;
class RigidBody;
class Terrain;

// The edge of a world on a terrain, on the terrain's own object: walls along the four sides of
// the terrain's square that no body passes, and a floor below the lowest ground. A body that gets
// under the world anyway (through the ground at a speed that tunnels, or with its physics blown
// up to no position at all) is put back on the ground inside the walls, upright and at rest, and
// with it every body jointed to it (a truck and what it has hitched), each moved by as much as
// it so that the rig keeps its layout. Without it a truck that leaves the ground falls for ever.
class WorldEdge : public Component {
  public:
    float wall_height_m = 40.0f;    ///< how far the walls rise above the highest ground, m
    float wall_thickness_m = 4.0f;  ///< m: a truck at 200 km/h moves 0.5 m in a 1/120 s step
    float fall_m = 30.0f;           ///< how far below the lowest ground a body is put back, m
    float margin_m = 8.0f;          ///< a body put back stands this far inside the walls, m

    static void reflect(Reflect<WorldEdge>& r);
    void loaded() override;  // needs a Terrain on its own object
    void start() override;   // finds the bodies it watches
    void on_shown() override;
    void on_hidden() override;
    void late_update() override;  // after physics: puts back what fell
    ~WorldEdge() override;

    // A wall: a box in world space, axis-aligned.
    struct Wall {
        glm::vec3 centre;
        glm::vec3 size;  ///< full extents, m
    };
    std::array<Wall, 4> walls() const;
    // World height below which a body is put back (while shown).
    float floor_y() const;

  private:
    void put_back(RigidBody& fallen);
    // The ground-plane point nearest `at` that lies `margin_m` inside the walls (the middle for a
    // point that is not one).
    glm::vec2 inside(glm::vec2 at) const;
    float ground_y(glm::vec2 at) const;

    const Terrain* terrain_ = nullptr;
    PhysicsBackend* backend_ = nullptr;
    std::vector<RigidBody*> bodies_;
    float floor_y_ = 0.0f;
};

}  // namespace hr
