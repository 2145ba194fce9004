/*
 * Carries a chassis on a Bullet raycast vehicle that the physics world steps as an action. The
 * constructor converts the tuning, adds the wheels and registers the rig; from then on the world
 * calls updateAction, which may put a resting rig to sleep, or else runs before_step and then the
 * vehicle. Wheel rays go through Raycaster and its list of ignored objects. Bullet places wheels
 * relative to the centre of mass, so com_ is subtracted on the way in and added back on the way
 * out.
 */
#include "vehicle/wheel_rig.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/bullet_convert.hpp"
#include "engine/bullet_physics.hpp"

namespace hr {

// Closest hit that responds to contact and is not one of the rig's own bodies.
class WheelRig::Raycaster final : public btVehicleRaycaster {
  public:
    explicit Raycaster(btDynamicsWorld& world) : world_(&world) {}
    std::vector<const btCollisionObject*> ignored;

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Filter : btCollisionWorld::ClosestRayResultCallback {
            Filter(const btVector3& a, const btVector3& b, const Raycaster& r)
                : ClosestRayResultCallback(a, b), rig(&r) {}
            const Raycaster* rig;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
                const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (BulletPhysics::is_sensor(*obj)) return false;
                return std::find(rig->ignored.begin(), rig->ignored.end(), obj) ==
                       rig->ignored.end();
            }
        } ray(from, to, *this);
        world_->rayTest(from, to, ray);
        // A null result tells the vehicle that the wheel has no ground under it. A nearest hit
        // that is not a rigid body counts the same way.
        if (!ray.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(ray.m_collisionObject);
        if (!body) return nullptr;
        result.m_hitPointInWorld = ray.m_hitPointWorld;
        result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
        result.m_distFraction = ray.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

  private:
    btDynamicsWorld* world_;
};

WheelRig::WheelRig(BulletPhysics& physics, RigidBody& chassis,
                   const std::vector<WheelSetup>& wheels, const SuspensionTuning& t)
    : physics_(&physics),
      chassis_(physics.bullet_body(chassis)),
      com_(chassis.center_of_mass),
      wheels_(wheels),
      raycaster_(std::make_unique<Raycaster>(physics.world())) {
    raycaster_->ignored.push_back(chassis_);
    // At least 1, so that an empty wheel list does not divide by zero below.
    const float n = static_cast<float>(std::max<std::size_t>(wheels.size(), 1));
    // At 1.6 Hz omega is about 10.05 rad/s; over six wheels that gives a stiffness of 101 / 6,
    // about 16.8, and with a damping ratio of 0.45 a damping of about 1.5.
    const float omega = 2.0f * 3.14159265f * t.frequency_hz;
    // Bullet reports mass 0 for a static or kinematic body; the component's own mass then keeps
    // the force limit above zero.
    const float mass = chassis_->getMass() > 0.0f ? chassis_->getMass() : chassis.mass;
    // Bullet multiplies spring and damper by the chassis mass, per wheel.
    tuning_.m_suspensionStiffness = omega * omega / n;
    tuning_.m_suspensionDamping = 2.0f * t.damping_ratio * omega / n;
    tuning_.m_suspensionCompression = tuning_.m_suspensionDamping * 0.8f;
    tuning_.m_maxSuspensionTravelCm = t.travel_m * 100.0f;
    tuning_.m_frictionSlip = t.friction_slip;
    // Bullet's default (6,000 N) cannot hold a heavy chassis.
    tuning_.m_maxSuspensionForce = t.max_force_factor * mass * 9.81f / n;
    vehicle_ = std::make_unique<btRaycastVehicle>(tuning_, chassis_, raycaster_.get());
    // Right is X, up is Y and forward is Z, the same axes that forward_speed and wheel_rotation
    // assume.
    vehicle_->setCoordinateSystem(0, 1, 2);
    for (const WheelSetup& w : wheels) {
        btWheelInfo& info =
            vehicle_->addWheel(to_bt(w.position - com_), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                               t.rest_length_m, w.radius, tuning_, w.steered);
        info.m_rollInfluence = t.roll_influence;
    }
    // A vehicle that falls asleep would ignore its engine and brakes.
    chassis_->setActivationState(DISABLE_DEACTIVATION);
    // Registered last, when vehicle_ is ready to be stepped. The world keeps a plain pointer,
    // which is why the destructor must take it out again, and the physics must outlive the rig.
    physics.world().addAction(this);
}

WheelRig::~WheelRig() {
    physics_->world().removeAction(this);
}

bool WheelRig::asleep() const {
    return !chassis_->isActive();
}

void WheelRig::updateAction(btCollisionWorld*, btScalar dt) {
    // While the chassis sleeps, before_step is not called either, so nothing set there can wake
    // it.
    if (chassis_->isStaticOrKinematicObject() || !chassis_->isActive()) return;
    if (allow_sleep_) {
        constexpr float kStill2 = 0.05f * 0.05f;  // (m/s)^2 and (rad/s)^2
        const bool still = chassis_->getLinearVelocity().length2() < kStill2 &&
                           chassis_->getAngularVelocity().length2() < kStill2;
        // The rest must be unbroken: one step above either limit starts the second again.
        rest_s_ = still ? rest_s_ + static_cast<float>(dt) : 0.0f;
        if (rest_s_ > 1.0f) {
            chassis_->setLinearVelocity(btVector3(0, 0, 0));
            chassis_->setAngularVelocity(btVector3(0, 0, 0));
            // Forced, because the plain setActivationState does not change a body marked
            // DISABLE_DEACTIVATION, as the constructor marks this one.
            chassis_->forceActivationState(ISLAND_SLEEPING);
            rest_s_ = 0.0f;
            return;
        }
    }
    // Runs ahead of the vehicle so that engine force, brake and steering set in it act in this
    // same step.
    if (before_step) before_step(static_cast<float>(dt));
    vehicle_->updateVehicle(dt);
}

void WheelRig::ignore(const btCollisionObject* object) {
    if (std::find(raycaster_->ignored.begin(), raycaster_->ignored.end(), object) ==
        raycaster_->ignored.end()) {
        raycaster_->ignored.push_back(object);
    }
}

void WheelRig::unignore(const btCollisionObject* object) {
    // The chassis stays on the list for good; otherwise the rig's own rays could hit its collision
    // box.
    if (object == chassis_) return;
    std::erase(raycaster_->ignored, object);
}

float WheelRig::forward_speed() const {
    const btVector3 fwd = chassis_->getWorldTransform().getBasis().getColumn(2);
    return static_cast<float>(chassis_->getLinearVelocity().dot(fwd));
}

int WheelRig::wheels_on_ground() const {
    int n = 0;
    for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
        if (vehicle_->getWheelInfo(i).m_raycastInfo.m_isInContact) ++n;
    }
    return n;
}

// With the mount at height 0.9, the centre of mass at 0.8 and the spring at 0.4, this gives 0.1 -
// 0.4 + 0.8 = 0.5.
glm::vec3 WheelRig::wheel_position(int i) const {
    const btWheelInfo& w = vehicle_->getWheelInfo(i);
    const float length = w.m_raycastInfo.m_suspensionLength;
    return to_glm(w.m_chassisConnectionPointCS + w.m_wheelDirectionCS * length) + com_;
}

glm::quat WheelRig::wheel_rotation(int i) const {
    const btWheelInfo& w = vehicle_->getWheelInfo(i);
    const glm::quat steer = glm::angleAxis(static_cast<float>(w.m_steering), glm::vec3(0, 1, 0));
    const glm::quat spin = glm::angleAxis(-static_cast<float>(w.m_rotation), glm::vec3(1, 0, 0));
    // The spin applies first, about the wheel's own axle, and the steering then turns the spun
    // wheel; swapped, a steered wheel would wobble as it rolled.
    return steer * spin;
}

}  // namespace hr
