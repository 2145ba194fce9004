/*
 * Hitches a trailer to a truck, or to the trailer ahead of it, with a Bullet constraint, and
 * brakes its wheels in each physics step. loaded() fetches the settings that everything else
 * depends on; the wheel rig is then built, and the hitching is tried again each update until the
 * leader is ready. try_attach() sets the joint and the links to the truck and the trailer ahead
 * together, and detach() undoes them together, for the trailers behind as well. The model and its
 * lamps follow that state.
 */
#include "vehicle/trailer.hpp"

#include <btBulletDynamicsCommon.h>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/bullet_convert.hpp"
#include "engine/bullet_physics.hpp"
#include "engine/context.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/truck.hpp"
#include "vehicle/truck_catalog.hpp"
#include "vehicle/units.hpp"

namespace hr {

void Trailer::reflect(Reflect<Trailer>& r) {
    r.field("kind", &Trailer::kind, {0, kTrailerKinds - 1});
    r.field("leader", &Trailer::leader).optional();
    r.field("build_model", &Trailer::build_model);
    r.field("paint", &Trailer::paint).optional();
}

// Loading fails with a FieldError when the kind has no settings, and the catalog's own error is
// added to the message if there is one.
void Trailer::loaded() {
    const TruckCatalog* catalog = ctx().services.find<TruckCatalog>();
    if (!catalog) throw FieldError("field 'kind': no trailer settings were loaded");
    tuning_ = catalog->trailer_kind(kind);
    if (!tuning_) {
        throw FieldError(std::string("field 'kind': no settings for the ") +
                         trailer_kind_name(kind) + " (trailers/" + trailer_kind_file(kind) +
                         ".json)" + (catalog->error().empty() ? "" : ": " + catalog->error()));
    }
    if (RigidBody* rb = body()) apply_chassis(tuning_->chassis(), *rb);
}

Trailer::Trailer() = default;

Trailer::~Trailer() {
    detach();
}

RigidBody* Trailer::body() const {
    return object().get_component<RigidBody>();
}

glm::vec3 Trailer::kingpin() const {
    return tuning_ ? tuning_->kingpin() : glm::vec3(0.0f);
}

glm::vec3 Trailer::rear_hitch() const {
    return tuning_ ? tuning_->rear_hitch() : glm::vec3(0.0f);
}

// Both calls may be repeated freely: each returns early once the rig or the joint exists.
void Trailer::on_shown() {
    ensure_rig();
    try_attach();
}

void Trailer::start() {
    build();
    ensure_rig();
    try_attach();
}

void Trailer::on_hidden() {
    detach();
    rig_.reset();
}

// Does nothing until the settings, the physics world and the Bullet body all exist, which is why
// update() keeps calling it.
void Trailer::ensure_rig() {
    if (rig_) return;
    BulletPhysics* physics = BulletPhysics::of(ctx());
    RigidBody* rb = body();
    if (!tuning_ || !physics || !rb || !physics->bullet_body(*rb)) return;
    rig_ = std::make_unique<WheelRig>(*physics, *rb, tuning_->wheels(!leader), tuning_->suspension);
    // The callback holds this trailer, which owns the rig, and step() may rely on rig_ being set.
    // Only a trailer without a leader may sleep.
    rig_->before_step = [this](float dt) { step(dt); };
    rig_->allow_sleep(!leader);
}

// Called by a trailer joining the same train, so that this one's wheel rays skip the newcomer's
// body.
void Trailer::ignore_body(const RigidBody& other) {
    BulletPhysics* physics = BulletPhysics::of(ctx());
    if (rig_ && physics) rig_->ignore(physics->bullet_body(other));
}

// Returns whether the trailer is hitched, also when it already was. A false result changes
// nothing, so the call can simply be repeated.
bool Trailer::try_attach() {
    if (joint_ || !leader || !leader->shown() || !rig_ || !tuning_) return joint_ != nullptr;
    BulletPhysics* physics = BulletPhysics::of(ctx());
    RigidBody* mine = body();
    RigidBody* theirs = leader->get_component<RigidBody>();
    if (!physics || !mine || !theirs || !physics->bullet_body(*theirs)) return false;
    glm::vec3 hitch;
    Truck* truck = leader->get_component<Truck>();
    Trailer* lead_trailer = leader->get_component<Trailer>();
    if (truck) {
        hitch = truck->hitch_point();
    } else if (lead_trailer && lead_trailer->truck()) {
        hitch = lead_trailer->rear_hitch();
        truck = lead_trailer->truck();
    } else {
        return false;  // a second trailer waits until the first one is hitched
    }
    // Stand exactly behind the leader, kingpin on its hitch, facing the way it faces.
    const glm::quat q = leader->world_rotation();
    // The hitch in world space, less the turned kingpin offset, gives the trailer's origin. For an
    // unturned leader at z 0 with its hitch at -2 and a kingpin at 4, the trailer stands at -6.
    const glm::vec3 ws_hitch = leader->world_position() + q * hitch;
    physics->place(*mine, ws_hitch - q * kingpin(), q);
    btRigidBody* a = physics->bullet_body(*theirs);
    btRigidBody* b = physics->bullet_body(*mine);
    // Moving off with the leader as it goes, so a hook-up on the move does not brake the truck.
    b->setLinearVelocity(a->getLinearVelocity());

    // Bullet measures a joint frame from the body's centre of mass, while hitch and kingpin are
    // given from the object's origin, hence the subtraction.
    const btTransform frame_a(btQuaternion::getIdentity(), to_bt(hitch - theirs->center_of_mass));
    const btTransform frame_b(btQuaternion::getIdentity(), to_bt(kingpin() - mine->center_of_mass));
    joint_ = std::make_unique<btGeneric6DofSpring2Constraint>(*a, *b, frame_a, frame_b);
    // Equal lower and upper limits lock the three linear axes, so the two points stay together and
    // only rotation is free, within the limits below.
    joint_->setLinearLowerLimit(btVector3(0, 0, 0));
    joint_->setLinearUpperLimit(btVector3(0, 0, 0));
    const float deg = kPi / 180.0f;
    // Rotation order XYZ: pitch about x, yaw about y (the middle axis, limited within 90 degrees),
    // roll about z.
    const TrailerSettings& ts = *tuning_;
    const btVector3 limit(ts.hitch_pitch_limit_deg * deg, ts.hitch_yaw_limit_deg * deg,
                          ts.hitch_roll_limit_deg * deg);
    joint_->setAngularLowerLimit(-limit);
    joint_->setAngularUpperLimit(limit);
    // The joint starts soft on all six axes; step() later stiffens the linear ones, 0 to 2, and
    // leaves the angular ones at this value.
    for (int axis = 0; axis < 6; ++axis)
        joint_->setParam(BT_CONSTRAINT_STOP_ERP, 0.1f, axis);
    joint_age_s_ = 0.0f;
    // The linked bodies never collide with each other: the joint alone keeps them apart.
    physics->world().addConstraint(joint_.get(), true);

    truck_ = truck;
    leading_trailer_ = lead_trailer;
    // Lets the trailer ahead release this one when it is detached itself.
    if (lead_trailer) lead_trailer->follower_ = this;
    // Every body of the rig is invisible to every other's wheel rays.
    rig_->ignore(physics->bullet_body(*truck->body()));
    // This trailer is not in the train until join() below, so the loop meets only the others, and
    // each pair is made to ignore each other both ways.
    for (Trailer* t : truck->train()) {
        if (!t->body()) continue;
        rig_->ignore(physics->bullet_body(*t->body()));
        t->ignore_body(*mine);
    }
    truck->join(*this);
    return true;
}

void Trailer::detach() {
    // Trailers behind go first, since they hang on the truck through this one: detaching the first
    // of two frees both. The link is cleared before the call, so the follower finds nothing to
    // unlink here.
    if (follower_) {
        Trailer* f = follower_;
        follower_ = nullptr;
        f->detach();
    }
    if (leading_trailer_ && leading_trailer_->follower_ == this)
        leading_trailer_->follower_ = nullptr;
    leading_trailer_ = nullptr;
    if (joint_) {
        // The joint may have left the world already, with a body that went before it.
        if (BulletPhysics* physics = BulletPhysics::of(ctx())) {
            // The world keeps only a plain pointer to the joint, so the joint has to be taken out
            // before it is freed.
            btDiscreteDynamicsWorld& world = physics->world();
            for (int i = 0; i < world.getNumConstraints(); ++i) {
                if (world.getConstraint(i) == joint_.get()) {
                    world.removeConstraint(joint_.get());
                    break;
                }
            }
        }
        joint_.reset();
    }
    if (truck_) {
        // Cleared before leave(), so a call back into detach() from there would find nothing left
        // to undo.
        Truck* t = truck_;
        truck_ = nullptr;
        t->leave(*this);
    }
}

// The distance between the joint's two anchor points in the world, which is how far the hitch is
// pulled apart; zero when not hitched.
float Trailer::hitch_error_m() const {
    if (!joint_) return 0.0f;
    const btTransform a = joint_->getRigidBodyA().getWorldTransform() * joint_->getFrameOffsetA();
    const btTransform b = joint_->getRigidBodyB().getWorldTransform() * joint_->getFrameOffsetB();
    return static_cast<float>((a.getOrigin() - b.getOrigin()).length());
}

// The trailer's heading relative to its leader's, seen from above, from the forward axis +z.
// Headings of 170 for the leader and -170 for the trailer differ by -340, which wraps to 20.
float Trailer::hitch_angle_deg() const {
    if (!leader) return 0.0f;
    const glm::vec3 f0 = leader->world_rotation() * glm::vec3(0, 0, 1);
    const glm::vec3 f1 = object().world_rotation() * glm::vec3(0, 0, 1);
    const float a0 = std::atan2(f0.x, f0.z), a1 = std::atan2(f1.x, f1.z);
    float d = (a1 - a0) * 180.0f / kPi;
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

void Trailer::update() {
    ensure_rig();
    if (leader && !joint_) try_attach();
}

void Trailer::step(float dt) {
    btRaycastVehicle& v = rig_->vehicle();
    if (joint_) {
        joint_age_s_ += dt;
        // The linear axes stiffen from 0.1 to 0.8 over hitch_ease_s, so an error left at hook-up
        // is pulled in gently, not with a jerk. Halfway through, the value is 0.45.
        const float t = std::min(joint_age_s_ / std::max(tuning_->hitch_ease_s, 1e-3f), 1.0f);
        const float erp = 0.1f + 0.7f * t;
        for (int axis = 0; axis < 3; ++axis)
            joint_->setParam(BT_CONSTRAINT_STOP_ERP, erp, axis);
    }
    // Air brakes follow the truck's; a trailer on its own is parked.
    const float demand = truck_ ? truck_->brake_demand() : 1.0f;
    const RigidBody* rb = body();
    // Each wheel's even share of the trailer's weight, in newtons, with landing legs counted as
    // wheels.
    const float load = rb ? rb->mass * 9.81f / static_cast<float>(v.getNumWheels()) : 0.0f;
    const int road_wheels = tuning_->road_wheels();
    // setBrake() takes an impulse, so the force is multiplied by the step time. Half demand on
    // 60000 N over 6 road wheels is 5000 N each, or about 83 N s in a step of 1/60 s, plus the
    // rolling resistance.
    const float impulse = (demand * tuning_->brake_force_n / static_cast<float>(road_wheels) +
                           tuning_->rolling_resistance * load) *
                          dt;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        v.applyEngineForce(0.0f, i);
        // Landing legs do not roll: their pads hold ten times their load.
        v.setBrake(i >= road_wheels ? 10.0f * load * dt : impulse, i);
    }
}

void Trailer::build() {
    // Built once: hiding and showing the trailer again keeps the model.
    if (built_ || !build_model || !tuning_) return;
    built_ = true;
    SceneObject& o = object();
    static const glm::vec4 colors[] = {{0.1f, 0.3f, 0.7f, 1.0f},   {0.8f, 0.8f, 0.82f, 1.0f},
                                       {0.6f, 0.45f, 0.25f, 1.0f}, {0.92f, 0.92f, 0.9f, 1.0f},
                                       {0.5f, 0.1f, 0.1f, 1.0f},   {0.45f, 0.3f, 0.18f, 1.0f}};
    // Clamped because it indexes the colour table, which is used only when no paint is set.
    const int k = std::clamp(kind, 0, kTrailerKinds - 1);
    Material* body_paint =
        paint ? paint
              : &shared_material(o, std::string("trailer.") + trailer_kind_name(k), colors[k]);
    model_.build(o, *tuning_, k, body_paint, !leader);
}

void Trailer::late_update() {
    // The lamps follow the truck's while hitched: the brake lamps light with its brakes.
    model_.update(rig_.get(), truck_ ? truck_->lamp_state() : LampState{});
}

}  // namespace hr
