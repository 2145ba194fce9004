#include "levels/hud.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "engine/context.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/touch_controls.hpp"
#include "vehicle/truck.hpp"

namespace hr {

namespace {

std::string distance_text(float m) {
    char buf[32];
    if (m < 995.0f) {
        std::snprintf(buf, sizeof buf, "%d m", static_cast<int>(std::lround(m / 10.0f) * 10));
    } else {
        std::snprintf(buf, sizeof buf, "%.1f km", m / 1000.0f);
    }
    return buf;
}

float ground_distance(const glm::vec3& a, const glm::vec3& b) {
    return std::hypot(b.x - a.x, b.z - a.z);
}

}  // namespace

void Speedometer::reflect(Reflect<Speedometer>& r) {
    r.field("truck", &Speedometer::truck);
    r.field("speed_txt", &Speedometer::speed_txt);
    r.field("gear_txt", &Speedometer::gear_txt);
}

void Speedometer::update() {
    speed_txt->set_text(
        std::to_string(static_cast<int>(std::lround(std::abs(truck->speed_kmh())))));
    const int gear = truck->gear();
    gear_txt->set_text(gear < 0 ? "R" : "D" + std::to_string(gear));
}

void GoalGuide::reflect(Reflect<GoalGuide>& r) {
    r.field("truck", &GoalGuide::truck);
    r.field("pickup", &GoalGuide::pickup);
    r.field("destination", &GoalGuide::destination);
    r.field("arrow", &GoalGuide::arrow);
    r.field("goal_txt", &GoalGuide::goal_txt);
    r.field("ahead_m", &GoalGuide::ahead_m, {0, 1000, "m"});
    r.field("here_m", &GoalGuide::here_m, {0, 1000, "m"});
}

void GoalGuide::set_route(std::vector<glm::vec3> points, std::size_t pickup_index) {
    route_ = RouteFollower(std::move(points));
    pickup_index_ = pickup_index;
    after_pickup_ = false;
}

float GoalGuide::bearing_deg(const glm::vec3& position, const glm::vec3& forward,
                             const glm::vec3& target) {
    const glm::vec3 to = target - position;
    // The truck's right is -X of its own frame: (-forward.z, forward.x) in the ground plane.
    const float ahead = to.x * forward.x + to.z * forward.z;
    const float aside = -to.x * forward.z + to.z * forward.x;
    if (std::abs(ahead) < 1e-4f && std::abs(aside) < 1e-4f) return 0.0f;
    return std::atan2(aside, ahead) * 180.0f / 3.14159265f;
}

namespace {

// Whether `pos` lies over the ground that `goal`'s trigger volume covers (its height aside), or
// nothing when the goal has no volume.
std::optional<bool> inside_volume(const SceneObject& goal, const glm::vec3& pos) {
    const auto* volume = goal.get_component<TriggerVolume>();
    if (volume == nullptr) return std::nullopt;
    const glm::vec3 local =
        glm::inverse(goal.world_rotation()) * (pos - goal.world_position()) - volume->center;
    return std::abs(local.x) <= volume->size.x * 0.5f && std::abs(local.z) <= volume->size.z * 0.5f;
}

}  // namespace

void GoalGuide::update() {
    const bool to_pickup = pickup->shown();
    SceneObject* goal = to_pickup ? pickup : destination;
    const glm::vec3 pos = truck->world_position();
    const glm::vec3 fwd = truck->world_rotation() * glm::vec3(0, 0, 1);
    glm::vec3 aim = goal->world_position();
    float left_m = ground_distance(pos, aim);
    const auto& pts = route_.points();
    if (pts.size() >= 2) {
        if (!to_pickup && !after_pickup_) {
            route_.restart_at(pickup_index_, pos);
            after_pickup_ = true;
        }
        route_.track(pos);
        const std::size_t goal_index = to_pickup ? pickup_index_ : pts.size() - 1;
        // Along the way that is left, but never less than as the crow flies: a truck off the
        // road beside the goal is not there yet.
        left_m = std::max(route_.distance_to(goal_index) + ground_distance(pts[goal_index], aim),
                          ground_distance(pos, aim));
        aim = route_.point_ahead(std::min(ahead_m, route_.distance_to(goal_index)));
        // Close to the goal, point at the goal itself.
        if (route_.distance_to(goal_index) < 15.0f) aim = goal->world_position();
    }
    // There: the arrow stands up and the label says so (pointing at a goal the truck stands on
    // would swing it about). A goal with a trigger volume is there only inside it, so the label
    // never says "here" beside a bay that has not yet noticed the truck.
    const bool there = inside_volume(*goal, pos).value_or(left_m < here_m);
    if (Widget* w = arrow->widget()) w->rotation_deg = there ? 0.0f : bearing_deg(pos, fwd, aim);
    goal_txt->set_text(to_pickup ? (there ? "PICK-UP HERE" : "PICK-UP " + distance_text(left_m))
                                 : (there ? "DELIVERY HERE" : "DELIVER " + distance_text(left_m)));
}

void RigWatch::reflect(Reflect<RigWatch>& r) {
    r.field("bodies", &RigWatch::bodies);
    r.field("offer", &RigWatch::offer);
    r.field("upset_up", &RigWatch::upset_up, kDirectionRange);
    r.field("lowest_y_m", &RigWatch::lowest_y_m, kWorldRange);
    r.field("after_s", &RigWatch::after_s, {0, 3600, "s"});
}

void RigWatch::update() {
    bool upset = false;
    for (const SceneObject* b : bodies) {
        if (!b->shown()) continue;
        const float up = (b->world_rotation() * glm::vec3(0, 1, 0)).y;
        upset = upset || up < upset_up || b->world_position().y < lowest_y_m;
    }
    upset_s_ = upset ? upset_s_ + static_cast<float>(ctx().clock.delta_seconds()) : 0.0f;
    if (upset_s_ >= after_s && !offer->shown()) offer->show();
}

void TiltFallback::reflect(Reflect<TiltFallback>& r) {
    r.field("controls", &TiltFallback::controls);
    r.field("notice", &TiltFallback::notice);
    r.field("notice_s", &TiltFallback::notice_s, {0, 3600, "s"});
    r.routine("HideNotice", &TiltFallback::HideNotice);
}

void TiltFallback::update() {
    // Once, after the set-up has chosen the stored scheme.
    if (checked_) return;
    checked_ = true;
    if (controls->current_scheme() != ControlScheme::Tilt || ctx().input.tilt) return;
    controls->set_scheme(ControlScheme::SteeringWheel);
    notice->show();
    start_routine("HideNotice");
}

Routine TiltFallback::HideNotice() {
    co_await seconds(notice_s);
    notice->hide();
}

}  // namespace hr
