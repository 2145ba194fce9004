#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/component.hpp"

namespace hr {

class Terrain;

// The chase camera behind the truck, on an object that carries a Camera. It looks at a point
// `height` above the truck from `distance` away, tilted down by `pitch_deg`, and trails the
// truck's heading smoothly. Where that point is depends on `over_cab`: off, it is `height` above
// the truck's origin (on the ground, between the axles); on, it is `height` above the top of the
// cab's front, so the camera looks over the cab and the trailers behind it onto the road ahead
// (a point above the origin lies inside the first trailer's nose, which then fills the view).
// Dragging on free screen area (Input.view_drag) swings the view around the truck; it drifts back
// behind once the player lets go. With the distance adjustment on, the distance follows the swing
// angle: the full distance (never beyond `max_distance`) behind or in front, coming in to
// `side_factor` of it when seen from the side, so a long train stays in view. With it off the
// distance stays as set. The camera never goes through the ground: it is pulled in along its line
// of sight to just short of what lies between it and the truck.
class ChaseCamera : public Component {
  public:
    SceneObject* target = nullptr;
    float pitch_deg = 12.0f;
    float distance = 9.0f;  ///< m
    float height = 3.0f;    ///< m above the truck's origin, or above its cab's front top
    bool over_cab = false;  ///< measure from the top of the cab's front, not the origin
    bool distance_adjustment = false;
    float max_distance = 9.0f;  ///< m: the largest distance while the adjustment is on
    float side_factor = 0.6f;   ///< distance seen from the side, as a fraction
    float swing_deg_per_px = 0.2f;
    float swing_return_deg_s = 40.0f;
    float follow_per_s = 4.0f;  ///< smoothing of position and heading, 1/s

    static void reflect(Reflect<ChaseCamera>& r);
    void start() override;
    void late_update() override;

    // The values the level run sets after a hook-up.
    void set_values(float pitch, float dist, float h);
    void set_distance_adjustment(bool on, float largest);
    float swing_deg() const { return swing_deg_; }
    void set_swing_deg(float deg) { swing_deg_ = deg; }
    // The distance it aims for this frame (before the ground pulls it in).
    float wanted_distance() const;
    // Jumps to the wanted place without smoothing (scene start, cuts).
    void snap();

  private:
    void place(bool smooth);
    // The point the camera looks at, `height` above its base.
    glm::vec3 look_point() const;
    float swing_deg_ = 0.0f;
    float yaw_ = 0.0f;
    bool placed_ = false;
};

// The inside view: the driver's seat in the cab, looking ahead, turning with the truck.
class CabCamera : public Component {
  public:
    SceneObject* target = nullptr;
    glm::vec3 seat{0.55f, 2.95f, 2.45f};  ///< eye point in the truck's frame, m
    float look_down_deg = 6.0f;
    /// Turned to the right of straight ahead, deg. The driver sits on the left: seen from the
    /// seat the right mirror's outer edge lies about 58 deg off the straight-ahead line and the
    /// left one's about 38, so the game's 75 deg view (54 deg each side on a 16:9 screen) turned
    /// 14 deg towards the middle holds both, the right one clear of the HUD's buttons beside it.
    float yaw_deg = 0.0f;

    static void reflect(Reflect<CabCamera>& r);
    void on_shown() override;   // the truck's windscreen glass goes, so the view sees out
    void on_hidden() override;  // and comes back
    void late_update() override;
};

// A camera that circles the truck (the completion sequence), looking at it.
class OrbitCamera : public Component {
  public:
    SceneObject* target = nullptr;
    float radius = 14.0f;       ///< m
    float height = 5.0f;        ///< m above the truck
    float speed_deg_s = 36.0f;  ///< degrees of the circle per second

    static void reflect(Reflect<OrbitCamera>& r);
    void on_shown() override;
    void late_update() override;
    float angle_deg() const { return angle_deg_; }

  private:
    float angle_deg_ = 0.0f;
};

// A point on the line from `from` to `to` short of any static obstacle (ground, ramps), so a
// camera there sees `from`. Without Bullet, or with nothing between, it is `to`; the ground of a
// Terrain in the scene is respected either way.
glm::vec3 clear_line_of_sight(Component& asker, const glm::vec3& from, const glm::vec3& to);

}  // namespace hr
