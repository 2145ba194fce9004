#include "vehicle/truck.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/bullet_physics.hpp"
#include "engine/context.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/gearbox.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/units.hpp"

namespace hr {

namespace {
constexpr float kStandstill = 0.3f;  // m/s

// The driven wheels' mean radius, m: what the engine's torque turns into a pull on the ground.
float driven_radius_m(const TruckSettings& t) {
    float sum = 0.0f;
    int n = 0;
    for (const WheelSetup& w : t.wheels) {
        if (!w.driven) continue;
        sum += w.radius;
        ++n;
    }
    return n > 0 ? sum / static_cast<float>(n) : 0.5f;
}

// Stops a rig body's creep along the ground while keeping what gravity does to it vertically.
void hold_still(btRigidBody& body) {
    btVector3 v = body.getLinearVelocity();
    body.setLinearVelocity(btVector3(0.0f, std::min(v.y(), 0.0f), 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
}
}  // namespace

void Truck::reflect(Reflect<Truck>& r) {
    r.field("settings", &Truck::settings);
    r.field("build_model", &Truck::build_model);
    r.field("cab_material", &Truck::cab_material).optional();
    r.field("body_material", &Truck::body_material).optional();
    r.field("lights_on", &Truck::lights_on);
    r.handler("stop_engine", &Truck::stop_engine);
    r.handler("start_engine", &Truck::start_engine);
    r.handler("toggle_lights", &Truck::toggle_lights);
}

void Truck::loaded() {
    const TruckCatalog* catalog = ctx().services.find<TruckCatalog>();
    if (!catalog) throw FieldError("field 'settings': no truck settings were loaded");
    tuning_ = catalog->truck(settings);
    if (!tuning_) {
        throw FieldError("field 'settings': no truck '" + settings + "' (trucks/" + settings +
                         ".json)" + (catalog->error().empty() ? "" : ": " + catalog->error()));
    }
    if (RigidBody* rb = body()) apply_chassis(tuning_->chassis, *rb);
}

Truck::~Truck() {
    on_hidden();
}

RigidBody* Truck::body() const {
    return object().get_component<RigidBody>();
}

bool Truck::kinematic() const {
    const RigidBody* b = body();
    return b && b->kinematic;
}

void Truck::on_shown() {
    ensure_rig();
}

void Truck::start() {
    build();
    ensure_rig();
}

void Truck::on_hidden() {
    const std::vector<Trailer*> train = std::move(train_);
    train_.clear();
    for (Trailer* t : train)
        t->detach();
    rig_.reset();
}

void Truck::ensure_rig() {
    if (rig_) return;
    BulletPhysics* physics = BulletPhysics::of(ctx());
    RigidBody* rb = body();
    if (!tuning_ || !physics || !rb || !physics->bullet_body(*rb)) return;
    rig_ = std::make_unique<WheelRig>(*physics, *rb, tuning_->wheels, tuning_->suspension);
    rig_->before_step = [this](float dt) { step(dt); };
    for (Trailer* t : train_) {
        if (RigidBody* tb = t->body()) rig_->ignore(physics->bullet_body(*tb));
    }
}

void Truck::join(Trailer& t) {
    if (std::find(train_.begin(), train_.end(), &t) == train_.end()) train_.push_back(&t);
    BulletPhysics* physics = BulletPhysics::of(ctx());
    if (rig_ && physics && t.body()) rig_->ignore(physics->bullet_body(*t.body()));
}

void Truck::leave(Trailer& t) {
    std::erase(train_, &t);
    BulletPhysics* physics = BulletPhysics::of(ctx());
    if (rig_ && physics && t.body()) rig_->unignore(physics->bullet_body(*t.body()));
}

void Truck::stop_engine() {
    engine_running_ = false;
    input_.throttle = 0.0f;
}

void Truck::start_engine() {
    engine_running_ = true;
}

float Truck::speed_kmh() const {
    return rig_ ? rig_->forward_speed() * 3.6f : 0.0f;
}

void Truck::update() {
    ensure_rig();
    // The frame's one driving input, resolved by the engine from the autopilot or console, the
    // touch controls, and the keyboard and gamepad.
    input_ = ctx().input.drive();
    if (ctx().input.lights_key) toggle_lights();
    if (!engine_running_) input_.throttle = 0.0f;
}

// The engine's pull at the driven wheels, N (negative backwards), for pedal `drive` 0..1; and
// the gear and engine speed that go with the speed along the ground.
float Truck::drive_force_n(float drive, float speed_ms, float dt) {
    const TruckSettings& t = *tuning_;
    const float radius = driven_radius_m(t);
    const float wheel_rpm = std::abs(speed_ms) / radius * 60.0f / (2.0f * kPi);
    const GearChoice c = choose_gear(t.gearbox, gear_, shift_timer_, wheel_rpm, dt);
    gear_ = c.gear;
    shift_timer_ = c.shift_left_s;
    const float ratio = overall_ratio(t.gearbox, gear_);
    rpm_ = engine_running_ ? std::max(t.engine.idle_rpm, wheel_rpm * ratio) : 0.0f;

    const float limit_ms = (gear_ < 0 ? t.speed.max_reverse_kmh : t.speed.max_kmh) / 3.6f;
    if (drive <= 0.0f || shift_timer_ > 0.0f || std::abs(speed_ms) >= limit_ms) return 0.0f;
    // Pulling away, the clutch slips and the engine runs up to where it has torque.
    const bool launching = gear_ == 1 || gear_ < 0;
    const float torque_rpm = launching ? std::max(rpm_, t.engine.launch_rpm) : rpm_;
    const float force =
        engine_torque_nm(t.engine, torque_rpm) * drive * ratio * t.gearbox.efficiency / radius;
    return gear_ < 0 ? -force : force;
}

void Truck::apply_wheels(float wheel_force_n, float dt) {
    btRaycastVehicle& v = rig_->vehicle();
    const TruckSettings& t = *tuning_;
    const int n = v.getNumWheels();
    int driven = 0;
    for (const WheelSetup& w : t.wheels)
        driven += w.driven ? 1 : 0;
    const float load = body() ? body()->mass * 9.81f / static_cast<float>(n) : 0.0f;
    const float brake_impulse = (brake_out_ * t.brakes.force_n / static_cast<float>(n) +
                                 t.brakes.rolling_resistance * load) *
                                dt;
    for (int i = 0; i < n; ++i) {
        const bool is_driven = t.wheels[static_cast<std::size_t>(i)].driven;
        const float f = is_driven ? wheel_force_n / static_cast<float>(driven) : 0.0f;
        // Bullet ignores a wheel's brake while it has engine force: brake only undriven ones.
        v.applyEngineForce(f, i);
        v.setBrake(f != 0.0f ? 0.0f : brake_impulse, i);
    }
}

// Slower and narrower at speed, so the rig stays on its wheels.
void Truck::apply_steering(float speed_ms, float dt) {
    btRaycastVehicle& v = rig_->vehicle();
    const TruckSteering& s = tuning_->steering;
    const float lock =
        s.max_lock_deg * kPi / 180.0f / (1.0f + std::abs(speed_ms) * 3.6f / s.half_lock_kmh);
    const float target = -std::clamp(input_.steering, -1.0f, 1.0f) * lock;  // Bullet: + is left
    const float rate = s.rate_deg_s * kPi / 180.0f * dt;
    steer_rad_ += std::clamp(target - steer_rad_, -rate, rate);
    for (int i = 0; i < v.getNumWheels(); ++i) {
        if (tuning_->wheels[static_cast<std::size_t>(i)].steered) v.setSteeringValue(steer_rad_, i);
    }
}

void Truck::step(float dt) {
    const TruckSettings& t = *tuning_;
    const float speed = rig_->forward_speed();
    const float throttle = engine_running_ ? std::clamp(input_.throttle, 0.0f, 1.0f) : 0.0f;
    const float brake = std::clamp(input_.brake, 0.0f, 1.0f);

    // Direction: the brake held at a standstill engages reverse; gas at a standstill leaves it.
    float drive = 0.0f, braking = 0.0f;
    if (gear_ > 0) {
        if (brake > 0.1f && throttle < 0.05f && std::abs(speed) < kStandstill) {
            standstill_brake_s_ += dt;
            if (standstill_brake_s_ >= t.brakes.reverse_after_s && engine_running_) {
                gear_ = -1;
                standstill_brake_s_ = 0.0f;
            }
        } else {
            standstill_brake_s_ = 0.0f;
        }
        drive = throttle;
        braking = brake;
    } else {
        if (throttle > 0.1f && std::abs(speed) < kStandstill) gear_ = 1;
        drive = gear_ < 0 ? brake : throttle;
        braking = gear_ < 0 ? throttle : brake;
    }
    if (gear_ < 0 && !engine_running_) drive = 0.0f;

    const float wheel_force = drive_force_n(drive, speed, dt);

    // Parking hold: slow, and no pedal asks to drive.
    hold_ = std::abs(speed) * 3.6f < t.brakes.hold_kmh && drive < 0.05f;
    brake_out_ = hold_ ? 1.0f : braking;
    brake_pedal_ = braking;
    apply_wheels(wheel_force, dt);
    apply_steering(speed, dt);

    if (hold_) {
        hold_still(rig_->chassis());
        BulletPhysics* physics = BulletPhysics::of(ctx());
        for (Trailer* tr : train_) {
            if (physics && tr->body()) {
                if (btRigidBody* b = physics->bullet_body(*tr->body())) hold_still(*b);
            }
        }
    }
}

// A painted slot's material: the scene's own when it gives one, otherwise one made from the
// settings' paint, shared by every truck of the same settings in the scene.
Material* Truck::paint_material(Material* given, const char* slot, const Paint& paint) {
    if (given) return given;
    Scene& sc = object().scene();
    const std::string name = "truck." + tuning_->name + "." + slot;
    if (Material* m = sc.find_material(name)) return m;
    Material m;
    m.name = name;
    m.color = paint.color;
    if (!paint.recipe.is_null()) {
        Texture* tex = sc.find_texture(name);
        if (!tex) tex = &sc.add_texture(Texture{name, paint.recipe, false});
        m.main_texture = tex;
    }
    return &sc.add_material(std::move(m));
}

void Truck::build() {
    if (built_ || !build_model || !tuning_) return;
    built_ = true;
    const TruckSettings& t = *tuning_;
    model_.build(object(), t, paint_material(cab_material, "cab", t.cab_paint),
                 paint_material(body_material, "body", t.body_paint));
    model_.set_inside_view(inside_view_);
}

LampState Truck::lamp_state() const {
    return {lights_on, brake_pedal_ > 0.05f, gear_ < 0, engine_running_};
}

glm::vec3 Truck::cab_front_top() const {
    if (!tuning_) return glm::vec3(0.0f);
    glm::vec3 top(0.0f);
    for (const ModelPiece& p : tuning_->model) {
        if (p.inside) continue;
        // The piece's box as it is turned: its half extent along each of the truck's axes.
        const glm::mat3 turn = glm::mat3_cast(glm::quat(glm::radians(p.rotation_deg)));
        glm::vec3 half(0.0f);
        for (int axis = 0; axis < 3; ++axis) {
            for (int k = 0; k < 3; ++k)
                half[axis] += std::abs(turn[k][axis]) * 0.5f * p.size_m[k];
        }
        top.y = std::max(top.y, p.position_m.y + half.y);
        top.z = std::max(top.z, p.position_m.z + half.z);
    }
    return top;
}

void Truck::set_inside_view(bool inside) {
    inside_view_ = inside;
    model_.set_inside_view(inside);
}

void Truck::late_update() {
    model_.update(rig_.get(), {speed_kmh(), rpm_, steer_rad_, lamp_state()});
}

}  // namespace hr
