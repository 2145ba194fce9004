#pragma once

#include <BulletDynamics/Dynamics/btActionInterface.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

namespace hr {

class BulletPhysics;
class RigidBody;

// One wheel of a rig, in its object's frame (+Z forward, +Y up, origin on the ground).
struct WheelSetup {
    glm::vec3 position{0.0f};  ///< top of the suspension travel, m
    float radius = 0.5f;       ///< m
    bool steered = false;
    bool driven = false;  ///< the engine turns it (the rig itself only rolls it)
};

// Suspension and tyre tuning, shared by the wheels of one rig. Springs are given as a frequency
// and a damping ratio (what a heavy chassis needs does not change with its mass); they are
// converted to Bullet's mass-normalised stiffness and damping.
struct SuspensionTuning {
    float frequency_hz = 1.6f;      ///< bounce frequency of the sprung body
    float damping_ratio = 0.45f;    ///< 1 is critical
    float rest_length_m = 0.58f;    ///< spring length with no load
    float travel_m = 0.35f;         ///< how far the spring may compress
    float friction_slip = 1.4f;     ///< tyre grip (Bullet's grip along the wheel is about twice it)
    float roll_influence = 0.1f;    ///< 0..1: how much of the side force rolls the chassis
    float max_force_factor = 4.0f;  ///< largest spring force, in wheel loads at rest
};

// A chassis on raycast wheels, stepped by the physics world as an action. The rays skip trigger
// volumes and the bodies of the rig itself (the chassis, hitched trailers): Bullet's own
// raycaster hits the nearest object, so over a low trigger pad or with a trailer's nose above the
// rear wheels the wheels would lose the ground.
class WheelRig : public btActionInterface {
  public:
    WheelRig(BulletPhysics& physics, RigidBody& chassis, const std::vector<WheelSetup>& wheels,
             const SuspensionTuning& tuning);
    ~WheelRig() override;
    WheelRig(const WheelRig&) = delete;
    WheelRig& operator=(const WheelRig&) = delete;

    // Called at the start of every physics step with the step, before the wheels act.
    std::function<void(float dt)> before_step;

    void updateAction(btCollisionWorld* world, btScalar dt) override;
    void debugDraw(btIDebugDraw*) override {}

    btRaycastVehicle& vehicle() { return *vehicle_; }
    btRigidBody& chassis() { return *chassis_; }
    int wheel_count() const { return static_cast<int>(wheels_.size()); }
    // A parked rig with nothing to do (a waiting trailer) may fall asleep once it has come to
    // rest: Bullet then neither moves it nor casts its rays, until something touches or moves it.
    void allow_sleep(bool on) { allow_sleep_ = on; }
    bool asleep() const;
    // Rays of this rig pass through these (hitched trailers, the tractor).
    void ignore(const btCollisionObject* object);
    void unignore(const btCollisionObject* object);
    // Signed speed along the chassis's forward axis, m/s.
    float forward_speed() const;
    int wheels_on_ground() const;
    // Where a wheel's centre is and how it is turned, in the chassis object's frame (for models).
    glm::vec3 wheel_position(int i) const;
    glm::quat wheel_rotation(int i) const;
    // The chassis object's frame origin relative to the body's centre of mass.
    const glm::vec3& center_of_mass() const { return com_; }

  private:
    class Raycaster;
    BulletPhysics* physics_;
    btRigidBody* chassis_;
    glm::vec3 com_;
    std::vector<WheelSetup> wheels_;
    std::unique_ptr<Raycaster> raycaster_;
    btRaycastVehicle::btVehicleTuning tuning_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
    bool allow_sleep_ = false;
    float rest_s_ = 0.0f;
};

}  // namespace hr
