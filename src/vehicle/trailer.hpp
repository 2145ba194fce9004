#pragma once

#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "vehicle/wheel_rig.hpp"

class btGeneric6DofSpring2Constraint;

namespace hr {

class RigidBody;
class Truck;

// The six kinds of trailer, by trailer index.
enum class TrailerKind { Container = 0, Tanker = 1, Flatbed = 2, Box = 3, CarCarrier = 4, Log = 5 };
inline constexpr int kTrailerKinds = 6;
const char* trailer_kind_name(int kind);

// Measures of a kind, in the trailer object's frame (+Z forward, origin on the ground under the
// middle). The scene's RigidBody should use collider_size/collider_center/center_of_mass.
struct TrailerShape {
    float length_m;
    glm::vec3 collider_size;
    glm::vec3 collider_center;
    glm::vec3 center_of_mass;  ///< kept low so an ordinary turn does not roll the trailer
};
TrailerShape trailer_shape(int kind);

// A semi-trailer on its own unpowered wheels (two rear axles). With a `leader` (the truck, or the
// first trailer of a road train) it hitches itself when shown: it is set exactly behind the
// leader, kingpin on the fifth wheel, and a joint holds it there that lets it yaw and pitch but
// barely roll, with a hitch-angle limit so a jackknife stops short of the cab. The joint's error
// correction is eased in over `hitch_ease_s`, so closing it never yanks the bodies. Without a
// leader it waits at a pick-up point on its landing legs, parked.
class Trailer : public Component {
  public:
    int kind = 0;                    ///< TrailerKind
    SceneObject* leader = nullptr;   ///< the truck or the first trailer; none: a waiting trailer
    float brake_force_n = 60000.0f;  ///< all its wheels together at full brake
    float hitch_yaw_limit_deg = 62.0f;
    float hitch_pitch_limit_deg = 14.0f;
    float hitch_roll_limit_deg = 3.0f;
    float hitch_ease_s = 1.0f;
    bool build_model = true;
    Material* paint = nullptr;  ///< body colour; a per-kind default otherwise

    Trailer();
    static void reflect(Reflect<Trailer>& r);
    void on_shown() override;
    void on_hidden() override;
    void start() override;
    void update() override;
    void late_update() override;
    ~Trailer() override;

    // The kingpin, and the hitch at the back where a second trailer couples, in this frame.
    glm::vec3 kingpin() const;
    glm::vec3 rear_hitch() const;

    bool hitched() const { return joint_ != nullptr; }
    // Distance between the two halves of the hitch, m (0 when it holds perfectly).
    float hitch_error_m() const;
    // Angle between this trailer's heading and its leader's, degrees.
    float hitch_angle_deg() const;
    RigidBody* body() const;
    WheelRig* rig() const { return rig_.get(); }
    Truck* truck() const { return truck_; }
    void detach();
    void ignore_body(const RigidBody& other);

  private:
    void ensure_rig();
    bool try_attach();
    void step(float dt);
    void build();

    std::unique_ptr<WheelRig> rig_;
    std::unique_ptr<btGeneric6DofSpring2Constraint> joint_;
    Truck* truck_ = nullptr;
    Trailer* follower_ = nullptr;
    Trailer* leading_trailer_ = nullptr;
    float joint_age_s_ = 0.0f;
    bool built_ = false;
    std::vector<SceneObject*> wheel_models_;
};

}  // namespace hr
