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
#include "vehicle/model.hpp"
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

void Trailer::ensure_rig() {
    if (rig_) return;
    BulletPhysics* physics = BulletPhysics::of(ctx());
    RigidBody* rb = body();
    if (!tuning_ || !physics || !rb || !physics->bullet_body(*rb)) return;
    rig_ = std::make_unique<WheelRig>(*physics, *rb, tuning_->wheels(!leader), tuning_->suspension);
    rig_->before_step = [this](float dt) { step(dt); };
    rig_->allow_sleep(!leader);
}

void Trailer::ignore_body(const RigidBody& other) {
    BulletPhysics* physics = BulletPhysics::of(ctx());
    if (rig_ && physics) rig_->ignore(physics->bullet_body(other));
}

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
    const glm::vec3 ws_hitch = leader->world_position() + q * hitch;
    physics->place(*mine, ws_hitch - q * kingpin(), q);
    btRigidBody* a = physics->bullet_body(*theirs);
    btRigidBody* b = physics->bullet_body(*mine);
    // Moving off with the leader as it goes, so a hook-up on the move does not brake the truck.
    b->setLinearVelocity(a->getLinearVelocity());

    const btTransform frame_a(btQuaternion::getIdentity(), to_bt(hitch - theirs->center_of_mass));
    const btTransform frame_b(btQuaternion::getIdentity(), to_bt(kingpin() - mine->center_of_mass));
    joint_ = std::make_unique<btGeneric6DofSpring2Constraint>(*a, *b, frame_a, frame_b);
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
    for (int axis = 0; axis < 6; ++axis)
        joint_->setParam(BT_CONSTRAINT_STOP_ERP, 0.1f, axis);
    joint_age_s_ = 0.0f;
    // The linked bodies never collide with each other: the joint alone keeps them apart.
    physics->world().addConstraint(joint_.get(), true);

    truck_ = truck;
    leading_trailer_ = lead_trailer;
    if (lead_trailer) lead_trailer->follower_ = this;
    // Every body of the rig is invisible to every other's wheel rays.
    rig_->ignore(physics->bullet_body(*truck->body()));
    for (Trailer* t : truck->train()) {
        if (!t->body()) continue;
        rig_->ignore(physics->bullet_body(*t->body()));
        t->ignore_body(*mine);
    }
    truck->join(*this);
    return true;
}

void Trailer::detach() {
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
        Truck* t = truck_;
        truck_ = nullptr;
        t->leave(*this);
    }
}

float Trailer::hitch_error_m() const {
    if (!joint_) return 0.0f;
    const btTransform a = joint_->getRigidBodyA().getWorldTransform() * joint_->getFrameOffsetA();
    const btTransform b = joint_->getRigidBodyB().getWorldTransform() * joint_->getFrameOffsetB();
    return static_cast<float>((a.getOrigin() - b.getOrigin()).length());
}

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
        const float t = std::min(joint_age_s_ / std::max(tuning_->hitch_ease_s, 1e-3f), 1.0f);
        const float erp = 0.1f + 0.7f * t;
        for (int axis = 0; axis < 3; ++axis)
            joint_->setParam(BT_CONSTRAINT_STOP_ERP, erp, axis);
    }
    // Air brakes follow the truck's; a trailer on its own is parked.
    const float demand = truck_ ? truck_->brake_demand() : 1.0f;
    const RigidBody* rb = body();
    const float load = rb ? rb->mass * 9.81f / static_cast<float>(v.getNumWheels()) : 0.0f;
    const int road_wheels = tuning_->road_wheels();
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
    if (built_ || !build_model || !tuning_) return;
    built_ = true;
    SceneObject& o = object();
    const float L = tuning_->length_m;
    Material& dark = shared_material(o, "vehicle.dark", {0.08f, 0.08f, 0.09f, 1.0f});
    Material& steel = shared_material(o, "vehicle.steel", {0.55f, 0.56f, 0.58f, 1.0f});
    static const glm::vec4 colors[] = {{0.1f, 0.3f, 0.7f, 1.0f},   {0.8f, 0.8f, 0.82f, 1.0f},
                                       {0.6f, 0.45f, 0.25f, 1.0f}, {0.92f, 0.92f, 0.9f, 1.0f},
                                       {0.5f, 0.1f, 0.1f, 1.0f},   {0.45f, 0.3f, 0.18f, 1.0f}};
    const int k = std::clamp(kind, 0, kTrailerKinds - 1);
    Material* body_paint =
        paint ? paint
              : &shared_material(o, std::string("trailer.") + trailer_kind_name(k), colors[k]);
    add_part(o, "deck", "box", {2.5f, 0.3f, L}, {0.0f, 1.55f, 0.0f}, &dark);
    switch (static_cast<TrailerKind>(k)) {
        case TrailerKind::Container:
            add_part(o, "container", "box", {2.45f, 2.6f, L - 0.5f}, {0.0f, 3.0f, 0.0f},
                     body_paint);
            for (int i = 0; i < 6; ++i) {
                const float z = -L * 0.5f + 0.8f + static_cast<float>(i) * (L - 1.6f) / 5.0f;
                add_part(o, "rib" + std::to_string(i), "box", {2.5f, 2.5f, 0.08f}, {0.0f, 3.0f, z},
                         &steel);
            }
            break;
        case TrailerKind::Tanker:
            add_part(o, "tank", "cylinder", {2.3f, L - 1.0f, 2.3f}, {0.0f, 2.85f, 0.0f}, body_paint,
                     {90.0f, 0.0f, 0.0f});
            add_part(o, "tank_front", "sphere", {2.3f, 2.3f, 2.3f}, {0.0f, 2.85f, L * 0.5f - 0.6f},
                     body_paint);
            add_part(o, "tank_back", "sphere", {2.3f, 2.3f, 2.3f}, {0.0f, 2.85f, -L * 0.5f + 0.6f},
                     body_paint);
            add_part(o, "walkway", "box", {0.6f, 0.08f, L - 2.0f}, {0.0f, 4.05f, 0.0f}, &steel);
            break;
        case TrailerKind::Flatbed: {
            Material& load = shared_material(o, "trailer.crate", {0.75f, 0.6f, 0.35f, 1.0f});
            for (int i = 0; i < 3; ++i) {
                const float z = -L * 0.5f + 2.2f + static_cast<float>(i) * (L - 4.4f) / 2.0f;
                add_part(o, "crate" + std::to_string(i), "box", {2.2f, 1.3f, 2.6f},
                         {0.0f, 2.35f, z}, &load);
            }
            add_part(o, "headboard", "box", {2.5f, 1.6f, 0.1f}, {0.0f, 2.5f, L * 0.5f - 0.1f},
                     body_paint);
            break;
        }
        case TrailerKind::Box:
            add_part(o, "box", "box", {2.55f, 2.8f, L}, {0.0f, 3.1f, 0.0f}, body_paint);
            add_part(o, "stripe", "box", {2.57f, 0.3f, L - 0.6f}, {0.0f, 2.4f, 0.0f},
                     &shared_material(o, "trailer.stripe", {0.9f, 0.5f, 0.1f, 1.0f}));
            break;
        case TrailerKind::CarCarrier: {
            add_part(o, "upper_deck", "box", {2.5f, 0.15f, L - 1.0f}, {0.0f, 3.3f, -0.3f}, &steel);
            for (int i = 0; i < 6; ++i) {
                const float z = -L * 0.5f + 0.6f + static_cast<float>(i) * (L - 1.2f) / 5.0f;
                add_part(o, "post_l" + std::to_string(i), "box", {0.1f, 1.8f, 0.1f},
                         {1.2f, 2.5f, z}, &steel);
                add_part(o, "post_r" + std::to_string(i), "box", {0.1f, 1.8f, 0.1f},
                         {-1.2f, 2.5f, z}, &steel);
            }
            static const glm::vec4 car_colors[] = {{0.9f, 0.1f, 0.1f, 1.0f},
                                                   {0.1f, 0.5f, 0.9f, 1.0f},
                                                   {0.95f, 0.85f, 0.1f, 1.0f},
                                                   {0.2f, 0.7f, 0.3f, 1.0f}};
            for (int i = 0; i < 6; ++i) {
                const float z = -L * 0.5f + 2.0f + static_cast<float>(i % 3) * 4.2f;
                const float y = i < 3 ? 2.05f : 3.75f;
                Material& car =
                    shared_material(o, "trailer.car" + std::to_string(i % 4), car_colors[i % 4]);
                add_part(o, "car" + std::to_string(i), "box", {1.8f, 0.7f, 3.8f}, {0.0f, y, z},
                         &car);
                add_part(o, "car_top" + std::to_string(i), "box", {1.6f, 0.5f, 2.0f},
                         {0.0f, y + 0.6f, z - 0.2f}, &car);
            }
            break;
        }
        case TrailerKind::Log: {
            Material& wood = shared_material(o, "trailer.log", {0.55f, 0.38f, 0.2f, 1.0f});
            for (int i = 0; i < 4; ++i) {
                const float z = -L * 0.5f + 1.0f + static_cast<float>(i) * (L - 2.0f) / 3.0f;
                add_part(o, "bolster_l" + std::to_string(i), "box", {0.12f, 1.6f, 0.15f},
                         {1.2f, 2.5f, z}, &dark);
                add_part(o, "bolster_r" + std::to_string(i), "box", {0.12f, 1.6f, 0.15f},
                         {-1.2f, 2.5f, z}, &dark);
            }
            const float xs[] = {-0.75f, 0.0f, 0.75f, -0.38f, 0.38f, 0.0f};
            const float ys[] = {2.1f, 2.1f, 2.1f, 2.75f, 2.75f, 3.4f};
            for (int i = 0; i < 6; ++i) {
                add_part(o, "log" + std::to_string(i), "cylinder", {0.7f, L - 0.8f, 0.7f},
                         {xs[i], ys[i], 0.0f}, &wood, {90.0f, 0.0f, 0.0f});
            }
            break;
        }
    }
    const std::vector<WheelSetup> wheels = tuning_->wheels(!leader);
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const WheelSetup& w = wheels[i];
        if (static_cast<int>(i) < tuning_->road_wheels()) {
            wheel_models_.push_back(&add_part(o, "wheel" + std::to_string(i), "wheel",
                                              {w.radius * 2.0f, 0.45f, w.radius * 2.0f},
                                              w.position - glm::vec3(0.0f, w.radius, 0.0f), &dark));
        } else {
            // A landing leg: a post with a foot pad, down while the trailer waits.
            add_part(o, "leg" + std::to_string(i), "box", {0.18f, 1.35f, 0.18f},
                     {w.position.x, 0.75f, w.position.z}, &steel);
            add_part(o, "foot" + std::to_string(i), "box", {0.4f, 0.08f, 0.4f},
                     {w.position.x, 0.04f, w.position.z}, &steel);
        }
    }
    add_part(o, "kingpin", "cylinder", {0.12f, 0.25f, 0.12f}, kingpin() - glm::vec3(0, 0.1f, 0),
             &steel);
}

void Trailer::late_update() {
    if (!rig_) return;
    for (std::size_t i = 0; i < wheel_models_.size(); ++i) {
        const int w = static_cast<int>(i);
        if (w >= rig_->wheel_count()) break;
        wheel_models_[i]->set_local_position(rig_->wheel_position(w));
        wheel_models_[i]->set_local_rotation(rig_->wheel_rotation(w));
    }
}

}  // namespace hr
