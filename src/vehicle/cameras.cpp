/*
 * Places a camera's object in late_update from its target's pose: trailing behind it, fixed in its
 * cab or circling it. The chase and orbit views work out a position, correct it with
 * clear_line_of_sight and only then turn towards their look-at point, so the rotation fits the
 * corrected place. The chase view carries a smoothed yaw and a separate swing angle from frame to
 * frame. The cab view also switches the truck's inside view when it is shown or hidden. Without a
 * target the cameras stay where they are.
 */
#include "vehicle/cameras.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/bullet_physics.hpp"
#include "engine/context.hpp"
#include "engine/input.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/terrain.hpp"
#include "vehicle/truck.hpp"
#include "vehicle/units.hpp"

namespace hr {

namespace {
constexpr float kClearance = 0.4f;  // m kept between the camera and the ground

// Measured about Y from the +Z axis: facing +Z gives 0, facing +X gives 90.
float heading_deg(const SceneObject& o) {
    const glm::vec3 f = o.world_rotation() * glm::vec3(0, 0, 1);
    return std::atan2(f.x, f.z) * 180.0f / kPi;
}
glm::quat looking(const glm::vec3& from, const glm::vec3& at) {
    glm::vec3 dir = at - from;
    // Points this close give no usable direction, and normalizing a zero vector would yield NaN.
    if (glm::length(dir) < 1e-4f) dir = glm::vec3(0, 0, -1);
    return glm::quatLookAt(glm::normalize(dir), glm::vec3(0, 1, 0));
}
float dt_of(const Component& c) {
    return static_cast<float>(c.ctx().clock.delta_seconds());
}
}  // namespace

glm::vec3 clear_line_of_sight(Component& asker, const glm::vec3& from, const glm::vec3& to) {
    glm::vec3 out = to;
    if (BulletPhysics* physics = BulletPhysics::of(asker.ctx())) {
        const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback ray(a, b);
        ray.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
        // Only bodies in the static group stop the ray, so other bodies do not pull the camera in.
        ray.m_collisionFilterMask = btBroadphaseProxy::StaticFilter;
        physics->world().rayTest(a, b, ray);
        if (ray.hasHit()) {
            const float len = glm::length(to - from);
            // Stops short of the hit but at least 0.5 m from `from`: a 9 m line hit halfway gives
            // 4.5 - 0.4 = 4.1 m, so t is about 0.46. The lower bound on len avoids a division by
            // zero, and capping t at 1 keeps a line shorter than 0.5 m from overshooting `to`.
            const float t =
                std::max(ray.m_closestHitFraction * len - kClearance, 0.5f) / std::max(len, 1e-3f);
            out = from + (to - from) * std::min(t, 1.0f);
        }
    }
    // Runs after the ray, on the point it may have shortened. It only ever raises y, so with
    // several terrains the highest ground wins.
    for (const auto& c : asker.scene().components()) {
        const auto* terrain = dynamic_cast<const Terrain*>(c.get());
        if (!terrain || !terrain->object().shown()) continue;
        const glm::vec3 origin = terrain->object().world_position();
        const float ground =
            origin.y + terrain->height_at(out.x - origin.x, out.z - origin.z) + kClearance;
        out.y = std::max(out.y, ground);
    }
    return out;
}

void ChaseCamera::reflect(Reflect<ChaseCamera>& r) {
    r.field("target", &ChaseCamera::target);
    r.field("pitch_deg", &ChaseCamera::pitch_deg, {-89, 89, "deg"});
    r.field("distance", &ChaseCamera::distance, {0, 1000, "m"});
    r.field("height", &ChaseCamera::height, {-100, 1000, "m"});
    r.field("over_cab", &ChaseCamera::over_cab);
    r.field("distance_adjustment", &ChaseCamera::distance_adjustment);
    r.field("max_distance", &ChaseCamera::max_distance, {0, 1000, "m"});
    r.field("side_factor", &ChaseCamera::side_factor, {0, 1});
    r.field("swing_deg_per_px", &ChaseCamera::swing_deg_per_px, {-10, 10, "deg/px"});
    r.field("swing_return_deg_s", &ChaseCamera::swing_return_deg_s, {0, 3600, "deg/s"});
    r.field("follow_per_s", &ChaseCamera::follow_per_s, {0, 1000, "1/s"});
}

void ChaseCamera::start() {
    snap();
}

void ChaseCamera::set_values(float pitch, float dist, float h) {
    pitch_deg = pitch;
    distance = dist;
    height = h;
}

void ChaseCamera::set_distance_adjustment(bool on, float largest) {
    distance_adjustment = on;
    max_distance = largest;
}

// With distance 12, max_distance 9 and side_factor 0.6, this gives 9 m at swing 0, 7.2 m at 30
// degrees and 5.4 m at 90.
float ChaseCamera::wanted_distance() const {
    if (!distance_adjustment) return distance;
    const float full = std::min(distance, max_distance);
    const float side = std::abs(std::sin(swing_deg_ * kPi / 180.0f));
    return full * (1.0f - (1.0f - std::clamp(side_factor, 0.1f, 1.0f)) * side);
}

// Clearing placed_ makes place() take the target's heading outright. The swing angle is kept.
void ChaseCamera::snap() {
    placed_ = false;
    place(false);
}

void ChaseCamera::place(bool smooth) {
    if (!target) return;
    const float dt = dt_of(*this);
    // The share of the remaining gap closed this frame: 4 per second at 1/60 s is about 0.07. The
    // cap makes a long frame land on the goal instead of passing it.
    const float k = smooth ? std::min(follow_per_s * dt, 1.0f) : 1.0f;
    const float heading = heading_deg(*target);
    // A yaw that is no longer a number (the truck's own rotation was not, for a frame) starts
    // afresh behind the truck instead of staying lost.
    if (!placed_ || !std::isfinite(yaw_)) yaw_ = heading;
    // The difference is wrapped before scaling so the yaw turns the short way: from 170 to -170 is
    // +20, not -340.
    yaw_ = wrap_deg(yaw_ + wrap_deg(heading - yaw_) * k);
    const float yaw = (yaw_ + swing_deg_) * kPi / 180.0f;
    const float pitch = pitch_deg * kPi / 180.0f;
    const glm::vec3 look_at = look_point();
    // Unit vector from the look-at point to the camera: yaw 0 and pitch 12 give about (0, 0.21,
    // -0.98), behind and above a truck facing +Z.
    const glm::vec3 back(-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                         -std::cos(yaw) * std::cos(pitch));
    const glm::vec3 wanted = look_at + back * wanted_distance();
    glm::vec3 pos = wanted;
    if (placed_ && smooth) {
        const glm::vec3 now = object().world_position();
        pos = now + (wanted - now) * k;
    }
    // Checked after smoothing, because an in-between position can be blocked even when the wanted
    // one is clear.
    pos = clear_line_of_sight(*this, look_at, pos);
    object().set_world_position(pos);
    object().set_world_rotation(looking(pos, look_at));
    placed_ = true;
}

// Needs a target, which place() checks first. The cab offset turns with the truck, while height is
// added straight up in the world.
glm::vec3 ChaseCamera::look_point() const {
    glm::vec3 base = target->world_position();
    if (over_cab) {
        if (const Truck* truck = target->get_component<Truck>())
            base += target->world_rotation() * truck->cab_front_top();
    }
    return base + glm::vec3(0.0f, height, 0.0f);
}

void ChaseCamera::late_update() {
    const Input* in = &ctx().input;
    const float dt = dt_of(*this);
    if (in && in->view_drag.x != 0.0f) {
        swing_deg_ = wrap_deg(swing_deg_ + in->view_drag.x * swing_deg_per_px);
    } else if (swing_deg_ != 0.0f) {
        // Landing on exactly 0 within the last step keeps the swing from jittering around it; at
        // 40 deg/s and 1/60 s a step is about 0.67 degrees.
        const float step = swing_return_deg_s * dt;
        swing_deg_ =
            std::abs(swing_deg_) <= step ? 0.0f : swing_deg_ - std::copysign(step, swing_deg_);
    }
    place(true);
}

void CabCamera::reflect(Reflect<CabCamera>& r) {
    r.field("target", &CabCamera::target);
    r.field("seat", &CabCamera::seat, {-20, 20, "m"});
    r.field("look_down_deg", &CabCamera::look_down_deg, {-89, 89, "deg"});
    r.field("yaw_deg", &CabCamera::yaw_deg, {-90, 90, "deg"});
}

void CabCamera::on_shown() {
    if (Truck* truck = target ? target->get_component<Truck>() : nullptr)
        truck->set_inside_view(true);
}

void CabCamera::on_hidden() {
    if (Truck* truck = target ? target->get_component<Truck>() : nullptr)
        truck->set_inside_view(false);
}

// Follows the truck rigidly, without smoothing. The rotations apply right to left: tilt down, half
// turn to face +Z, yaw, then the truck's own rotation.
void CabCamera::late_update() {
    if (!target) return;
    const glm::quat q = target->world_rotation();
    object().set_world_position(target->world_position() + q * seat);
    // The camera looks down its -Z; the truck faces +Z, its right side is -X.
    object().set_world_rotation(q * glm::angleAxis(-yaw_deg * kPi / 180.0f, glm::vec3(0, 1, 0)) *
                                glm::angleAxis(kPi, glm::vec3(0, 1, 0)) *
                                glm::angleAxis(-look_down_deg * kPi / 180.0f, glm::vec3(1, 0, 0)));
}

void OrbitCamera::reflect(Reflect<OrbitCamera>& r) {
    r.field("target", &OrbitCamera::target);
    r.field("radius", &OrbitCamera::radius, {0, 1000, "m"});
    r.field("height", &OrbitCamera::height, {-100, 1000, "m"});
    r.field("speed_deg_s", &OrbitCamera::speed_deg_s, {-3600, 3600, "deg/s"});
}

void OrbitCamera::on_shown() {
    // Each circle starts from behind the truck.
    angle_deg_ = target ? heading_deg(*target) + 180.0f : 0.0f;
}

void OrbitCamera::late_update() {
    if (!target) return;
    // The angle is in world space, so a turning truck does not carry the circle round with it.
    angle_deg_ = wrap_deg(angle_deg_ + speed_deg_s * dt_of(*this));
    const float a = angle_deg_ * kPi / 180.0f;
    const glm::vec3 centre = target->world_position() + glm::vec3(0.0f, 1.5f, 0.0f);
    glm::vec3 pos =
        target->world_position() + glm::vec3(std::sin(a) * radius, height, std::cos(a) * radius);
    pos = clear_line_of_sight(*this, centre, pos);
    object().set_world_position(pos);
    object().set_world_rotation(looking(pos, centre));
}

}  // namespace hr
