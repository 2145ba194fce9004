#pragma once

#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "vehicle/trailer_model.hpp"
#include "vehicle/trailer_settings.hpp"
#include "vehicle/wheel_rig.hpp"

class btGeneric6DofSpring2Constraint;

namespace hr {

class RigidBody;
class Truck;

// A semi-trailer on its own unpowered wheels, made as the settings of its kind say
// (assets/trailers/KIND.json). With a `leader` (the truck, or the first trailer of a road train)
// it hitches itself when shown: it is set exactly behind the leader, kingpin on the fifth wheel,
// and a joint holds it there that lets it yaw and pitch but barely roll, with a hitch-angle limit
// so a jackknife stops short of the cab. The joint's error correction is eased in, so closing it
// never yanks the bodies. Without a leader it waits at a pick-up point on its landing legs,
// parked. Once the scene is loaded it gives its RigidBody its kind's mass, box and centre of mass.
class Trailer : public Component {
  public:
    int kind = 0;                   ///< TrailerKind
    SceneObject* leader = nullptr;  ///< the truck or the first trailer; none: a waiting trailer
    bool build_model = true;
    Material* paint = nullptr;  ///< body colour; a per-kind default otherwise

    Trailer();
    static void reflect(Reflect<Trailer>& r);
    void loaded() override;
    void on_shown() override;
    void on_hidden() override;
    void start() override;
    void update() override;
    void late_update() override;
    ~Trailer() override;

    // What this kind is made of; only valid once the scene has loaded it.
    const TrailerSettings& tuning() const { return *tuning_; }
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

    const TrailerSettings* tuning_ = nullptr;
    std::unique_ptr<WheelRig> rig_;
    std::unique_ptr<btGeneric6DofSpring2Constraint> joint_;
    Truck* truck_ = nullptr;
    Trailer* follower_ = nullptr;
    Trailer* leading_trailer_ = nullptr;
    float joint_age_s_ = 0.0f;
    bool built_ = false;
    TrailerModel model_;
};

}  // namespace hr
