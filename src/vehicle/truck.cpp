#include "vehicle/truck.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/bullet_physics.hpp"
#include "engine/context.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/model.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/units.hpp"

namespace hr {

namespace {
constexpr float kTruckWheelRadius = 0.52f;
constexpr float kStandstill = 0.3f;  // m/s

const std::vector<WheelSetup>& truck_wheels() {
    static const std::vector<WheelSetup> wheels = {
        {{1.05f, 1.0f, 2.7f}, kTruckWheelRadius, true},
        {{-1.05f, 1.0f, 2.7f}, kTruckWheelRadius, true},
        {{1.05f, 1.0f, -1.3f}, kTruckWheelRadius, false},
        {{-1.05f, 1.0f, -1.3f}, kTruckWheelRadius, false},
        {{1.05f, 1.0f, -2.6f}, kTruckWheelRadius, false},
        {{-1.05f, 1.0f, -2.6f}, kTruckWheelRadius, false},
    };
    return wheels;
}
constexpr int kDrivenFirst = 2;  // wheels 2..5 are driven

// Stops a rig body's creep along the ground while keeping what gravity does to it vertically.
void hold_still(btRigidBody& body) {
    btVector3 v = body.getLinearVelocity();
    body.setLinearVelocity(btVector3(0.0f, std::min(v.y(), 0.0f), 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
}
}  // namespace

void Truck::reflect(Reflect<Truck>& r) {
    r.field("max_steer_deg", &Truck::max_steer_deg);
    r.field("steer_rate_deg_s", &Truck::steer_rate_deg_s);
    r.field("max_speed_kmh", &Truck::max_speed_kmh);
    r.field("max_reverse_kmh", &Truck::max_reverse_kmh);
    r.field("brake_force_n", &Truck::brake_force_n);
    r.field("hold_kmh", &Truck::hold_kmh);
    r.field("reverse_after_s", &Truck::reverse_after_s);
    r.field("rolling_resistance", &Truck::rolling_resistance);
    r.field("build_model", &Truck::build_model);
    r.field("cab_material", &Truck::cab_material).optional();
    r.field("body_material", &Truck::body_material).optional();
    r.handler("stop_engine", &Truck::stop_engine);
    r.handler("start_engine", &Truck::start_engine);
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
    if (!physics || !rb || !physics->bullet_body(*rb)) return;
    SuspensionTuning tuning;
    tuning.frequency_hz = 1.7f;
    tuning.friction_slip = 1.5f;
    rig_ = std::make_unique<WheelRig>(*physics, *rb, truck_wheels(), tuning);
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
    input_ = ctx().input.drive;
    if (!engine_running_) input_.throttle = 0.0f;
}

float Truck::engine_torque(float rpm) const {
    const auto& xs = drivetrain_.curve_rpm;
    const auto& ys = drivetrain_.curve_nm;
    if (rpm <= xs.front()) return ys.front();
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (rpm <= xs[i]) {
            const float t = (rpm - xs[i - 1]) / (xs[i] - xs[i - 1]);
            return ys[i - 1] + (ys[i] - ys[i - 1]) * t;
        }
    }
    return 0.0f;  // past the governor
}

void Truck::step(float dt) {
    btRaycastVehicle& v = rig_->vehicle();
    const float speed = rig_->forward_speed();
    const float throttle = engine_running_ ? std::clamp(input_.throttle, 0.0f, 1.0f) : 0.0f;
    const float brake = std::clamp(input_.brake, 0.0f, 1.0f);

    // Direction: the brake held at a standstill engages reverse; gas at a standstill leaves it.
    float drive = 0.0f, braking = 0.0f;
    if (gear_ > 0) {
        if (brake > 0.1f && throttle < 0.05f && std::abs(speed) < kStandstill) {
            standstill_brake_s_ += dt;
            if (standstill_brake_s_ >= reverse_after_s && engine_running_) {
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

    // Automatic gearbox on the driven wheels' speed.
    const Drivetrain& d = drivetrain_;
    const float wheel_rpm = std::abs(speed) / kTruckWheelRadius * 60.0f / (2.0f * kPi);
    auto ratio_of = [&](int gear) {
        return gear < 0 ? d.reverse_ratio : d.gear_ratios[static_cast<std::size_t>(gear - 1)];
    };
    if (shift_timer_ > 0.0f) shift_timer_ -= dt;
    if (gear_ > 0 && shift_timer_ <= 0.0f) {
        const float rpm_now = wheel_rpm * ratio_of(gear_) * d.final_drive;
        if (rpm_now > d.upshift_rpm && gear_ < static_cast<int>(d.gear_ratios.size())) {
            ++gear_;
            shift_timer_ = d.shift_time_s;
        } else if (rpm_now < d.downshift_rpm && gear_ > 1) {
            --gear_;
            shift_timer_ = d.shift_time_s * 0.5f;
        }
    }
    const float ratio = ratio_of(gear_) * d.final_drive;
    const float target_rpm = std::max(d.idle_rpm, wheel_rpm * ratio);
    rpm_ = engine_running_ ? target_rpm : 0.0f;

    float wheel_force = 0.0f;
    const float limit_ms = (gear_ < 0 ? max_reverse_kmh : max_speed_kmh) / 3.6f;
    if (drive > 0.0f && shift_timer_ <= 0.0f && std::abs(speed) < limit_ms) {
        // Pulling away, the clutch slips and the engine runs up to where it has torque.
        const bool launching = gear_ == 1 || gear_ < 0;
        const float torque_rpm = launching ? std::max(rpm_, d.launch_rpm) : rpm_;
        wheel_force = engine_torque(torque_rpm) * drive * ratio * d.efficiency / kTruckWheelRadius;
        if (gear_ < 0) wheel_force = -wheel_force;
    }

    // Parking hold: slow, and no pedal asks to drive.
    hold_ = std::abs(speed) * 3.6f < hold_kmh && drive < 0.05f;
    brake_out_ = hold_ ? 1.0f : braking;

    const int n = v.getNumWheels();
    const float load = body() ? body()->mass * 9.81f / static_cast<float>(n) : 0.0f;
    const float brake_impulse =
        (brake_out_ * brake_force_n / static_cast<float>(n) + rolling_resistance * load) * dt;
    for (int i = 0; i < n; ++i) {
        const bool driven = i >= kDrivenFirst;
        const float f = driven ? wheel_force / static_cast<float>(n - kDrivenFirst) : 0.0f;
        // Bullet ignores a wheel's brake while it has engine force: brake only undriven ones.
        v.applyEngineForce(f, i);
        v.setBrake(f != 0.0f ? 0.0f : brake_impulse, i);
    }

    // Steering, slower and narrower at speed so the rig stays on its wheels.
    const float lock = max_steer_deg * kPi / 180.0f / (1.0f + std::abs(speed) / 14.0f);
    const float target = -std::clamp(input_.steering, -1.0f, 1.0f) * lock;  // Bullet: + is left
    const float rate = steer_rate_deg_s * kPi / 180.0f * dt;
    steer_rad_ += std::clamp(target - steer_rad_, -rate, rate);
    v.setSteeringValue(steer_rad_, 0);
    v.setSteeringValue(steer_rad_, 1);

    if (hold_) {
        hold_still(rig_->chassis());
        BulletPhysics* physics = BulletPhysics::of(ctx());
        for (Trailer* t : train_) {
            if (physics && t->body()) {
                if (btRigidBody* b = physics->bullet_body(*t->body())) hold_still(*b);
            }
        }
    }
}

void Truck::build() {
    if (built_ || !build_model) return;
    built_ = true;
    SceneObject& o = object();
    Material& dark = shared_material(o, "vehicle.dark", {0.08f, 0.08f, 0.09f, 1.0f});
    Material& glass = shared_material(o, "vehicle.glass", {0.15f, 0.22f, 0.3f, 1.0f});
    Material& steel = shared_material(o, "vehicle.steel", {0.55f, 0.56f, 0.58f, 1.0f});
    Material& lamp = shared_material(o, "vehicle.lamp", {1.0f, 0.95f, 0.7f, 1.0f});
    Material* cab =
        cab_material ? cab_material : &shared_material(o, "truck.cab", {0.8f, 0.1f, 0.1f, 1.0f});
    Material* paint = body_material ? body_material
                                    : &shared_material(o, "truck.body", {0.2f, 0.2f, 0.25f, 1.0f});
    add_part(o, "frame", "box", {1.1f, 0.35f, 7.2f}, {0.0f, 1.05f, 0.1f}, &dark);
    add_part(o, "cab", "box", {2.5f, 2.3f, 2.3f}, {0.0f, 2.35f, 2.75f}, cab);
    add_part(o, "roof", "box", {2.4f, 0.5f, 1.9f}, {0.0f, 3.7f, 2.55f}, cab);
    glass_.push_back(
        &add_part(o, "windscreen", "box", {2.2f, 0.9f, 0.05f}, {0.0f, 2.85f, 3.91f}, &glass));
    glass_.push_back(
        &add_part(o, "side_window_l", "box", {0.05f, 0.7f, 0.9f}, {1.26f, 2.85f, 3.2f}, &glass));
    glass_.push_back(
        &add_part(o, "side_window_r", "box", {0.05f, 0.7f, 0.9f}, {-1.26f, 2.85f, 3.2f}, &glass));
    // Seen from the driver's seat: the dashboard and the wheel.
    add_part(o, "dashboard", "box", {2.3f, 0.3f, 0.4f}, {0.0f, 2.1f, 3.7f}, &dark);
    add_part(o, "steering", "wheel", {0.5f, 0.06f, 0.5f}, {0.55f, 2.35f, 3.5f}, &dark,
             {0.0f, 90.0f, -25.0f});
    for (SceneObject* g : glass_)
        g->set_shown(!inside_view_);
    add_part(o, "grille", "box", {1.6f, 0.8f, 0.06f}, {0.0f, 1.75f, 3.91f}, &steel);
    add_part(o, "bumper", "box", {2.5f, 0.35f, 0.3f}, {0.0f, 1.05f, 3.85f}, paint);
    add_part(o, "lamp_l", "box", {0.35f, 0.2f, 0.05f}, {0.95f, 1.45f, 3.92f}, &lamp);
    add_part(o, "lamp_r", "box", {0.35f, 0.2f, 0.05f}, {-0.95f, 1.45f, 3.92f}, &lamp);
    add_part(o, "tank_l", "cylinder", {0.6f, 1.4f, 0.6f}, {1.0f, 1.0f, 0.9f}, paint,
             {90.0f, 0.0f, 0.0f});
    add_part(o, "tank_r", "cylinder", {0.6f, 1.4f, 0.6f}, {-1.0f, 1.0f, 0.9f}, paint,
             {90.0f, 0.0f, 0.0f});
    add_part(o, "exhaust", "cylinder", {0.18f, 2.2f, 0.18f}, {1.05f, 3.1f, 1.5f}, &steel);
    add_part(o, "fifth_wheel", "cylinder", {1.3f, 0.12f, 1.3f},
             hitch_point() - glm::vec3(0, 0.1f, 0), &steel);
    add_part(o, "mudguards", "box", {2.5f, 0.1f, 2.4f}, {0.0f, 1.65f, -1.95f}, paint);
    for (std::size_t i = 0; i < truck_wheels().size(); ++i) {
        const WheelSetup& w = truck_wheels()[i];
        wheel_models_.push_back(&add_part(o, "wheel" + std::to_string(i), "wheel",
                                          {w.radius * 2.0f, 0.45f, w.radius * 2.0f},
                                          w.position - glm::vec3(0.0f, 0.48f, 0.0f), &dark));
    }
}

void Truck::set_inside_view(bool inside) {
    inside_view_ = inside;
    for (SceneObject* g : glass_)
        g->set_shown(!inside);
}

void Truck::late_update() {
    if (!rig_) return;
    for (std::size_t i = 0; i < wheel_models_.size(); ++i) {
        const int w = static_cast<int>(i);
        if (w >= rig_->wheel_count()) break;
        wheel_models_[i]->set_local_position(rig_->wheel_position(w));
        wheel_models_[i]->set_local_rotation(rig_->wheel_rotation(w));
    }
}

}  // namespace hr
