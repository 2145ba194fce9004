#include "levels/route_follower.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hr {

namespace {

constexpr float kPiF = 3.14159265f;

float ground_length(const glm::vec3& a, const glm::vec3& b) {
    return std::hypot(b.x - a.x, b.z - a.z);
}

// The radius of the circle through three points in the ground plane; a very large number for
// points in a line.
float radius_through(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const float ab = ground_length(a, b), bc = ground_length(b, c), ca = ground_length(c, a);
    const float twice_area = std::abs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
    if (twice_area < 1e-4f) return 1e6f;
    return ab * bc * ca / (2.0f * twice_area);
}

}  // namespace

RouteFollower::RouteFollower(std::vector<glm::vec3> points) : points_(std::move(points)) {
    along_.assign(points_.size(), 0.0f);
    for (std::size_t i = 1; i < points_.size(); ++i)
        along_[i] = along_[i - 1] + ground_length(points_[i - 1], points_[i]);
}

void RouteFollower::track(const glm::vec3& position) {
    if (points_.size() < 2) return;
    // Only a short way on from where the truck was: a later leg of the route that passes close
    // by (the way back along the same road) is never taken for this one.
    const float reach = along_now_ + 30.0f;
    std::size_t best = progress_;
    float best_d = std::numeric_limits<float>::max(), best_t = 0.0f;
    for (std::size_t s = progress_; s + 1 < points_.size() && along_[s] <= reach; ++s) {
        const glm::vec3& a = points_[s];
        const glm::vec3& b = points_[s + 1];
        const float len = std::max(ground_length(a, b), 1e-4f);
        const float t = std::clamp(
            ((position.x - a.x) * (b.x - a.x) + (position.z - a.z) * (b.z - a.z)) / (len * len),
            0.0f, 1.0f);
        const float d =
            std::hypot(a.x + (b.x - a.x) * t - position.x, a.z + (b.z - a.z) * t - position.z);
        if (d < best_d - 1e-3f) {
            best = s;
            best_d = d;
            best_t = t;
        }
    }
    progress_ = best;
    along_now_ = std::max(along_now_, along_[best] + (along_[best + 1] - along_[best]) * best_t);
}

void RouteFollower::restart_at(std::size_t from, const glm::vec3& position) {
    progress_ = std::min(from, points_.empty() ? 0 : points_.size() - 1);
    along_now_ = points_.empty() ? 0.0f : along_[progress_];
    track(position);
}

float RouteFollower::distance_to(std::size_t index) const {
    if (index >= along_.size()) return 0.0f;
    return std::max(along_[index] - along_now_, 0.0f);
}

bool RouteFollower::at(std::size_t stop, const TruckPose& pose) const {
    if (stop >= points_.size()) return false;
    return std::abs(pose.speed_kmh) < 1.0f &&
           ground_length(pose.position, points_[stop]) < stop_tolerance_m;
}

glm::vec3 RouteFollower::point_ahead(float distance_m) const {
    const float target = along_now_ + distance_m;
    std::size_t i = progress_;
    while (i + 1 < points_.size() && along_[i + 1] < target)
        ++i;
    if (i + 1 >= points_.size()) {
        // Past the end: on along the last segment, so the truck runs on straight.
        const glm::vec3& a = points_[points_.size() - 2];
        const glm::vec3& b = points_.back();
        const float len = std::max(ground_length(a, b), 1e-4f);
        return b + (b - a) * ((target - along_.back()) / len);
    }
    const float seg = std::max(along_[i + 1] - along_[i], 1e-4f);
    return points_[i] + (points_[i + 1] - points_[i]) * ((target - along_[i]) / seg);
}

float RouteFollower::planned_kmh(std::size_t stop, const DrivingStyle& style) const {
    const float a_brake = style.braking_ms2;
    float kmh = style.cruise_kmh;
    for (std::size_t i = progress_ + 1; i + 1 < points_.size(); ++i) {
        const float d = along_[i] - along_now_;
        if (d > style.preview_m || i > stop) break;
        // The curve's radius over about 8 m either side of the point.
        std::size_t back = i, ahead = i;
        while (back > 0 && along_[i] - along_[back] < 8.0f)
            --back;
        while (ahead + 1 < points_.size() && along_[ahead] - along_[i] < 8.0f)
            ++ahead;
        const float r = radius_through(points_[back], points_[i], points_[ahead]);
        const float curve_ms = std::sqrt(style.lateral_ms2 * r);
        // As fast as still leaves room to slow down to the curve's speed by the time it comes.
        const float allowed_ms =
            std::sqrt(curve_ms * curve_ms + 2.0f * a_brake * std::max(d - 4.0f, 0.0f));
        kmh = std::min(kmh, allowed_ms * 3.6f);
        // Steep descents: slower, so the brakes keep the rig in hand.
        const float run = ground_length(points_[i], points_[ahead]);
        if (run > 1.0f && (points_[i].y - points_[ahead].y) / run > style.steep_grade && d < 40.0f)
            kmh = std::min(kmh, style.descent_kmh);
    }
    if (stop < points_.size()) {
        const float d = along_[stop] - along_now_;
        float stop_kmh = std::sqrt(2.0f * a_brake * std::max(d - 1.0f, 0.0f)) * 3.6f;
        // Creep the last metres rather than stop short of the point.
        if (d > 1.0f) stop_kmh = std::max(stop_kmh, 5.0f);
        kmh = std::min(kmh, stop_kmh);
    }
    return kmh;
}

DriveInput RouteFollower::drive(const TruckPose& pose, std::size_t stop,
                                const DrivingStyle& style) {
    if (points_.size() < 2) return {};
    track(pose.position);
    if (at(stop, pose)) return {};

    // Steering: pure pursuit of a point ahead on the route. The truck's right is -X of its frame.
    const float v_ms = std::abs(pose.speed_kmh) / 3.6f;
    const float look_m = std::clamp(6.0f + 0.8f * v_ms, 7.0f, 22.0f);
    const glm::vec3 to = point_ahead(look_m) - pose.position;
    const glm::vec3 right(-pose.forward.z, 0.0f, pose.forward.x);
    const float ahead = to.x * pose.forward.x + to.z * pose.forward.z;
    const float aside = to.x * right.x + to.z * right.z;
    const float alpha = std::atan2(aside, ahead);
    const float dist = std::max(std::hypot(ahead, aside), 1.0f);
    const float wheel = std::atan(2.0f * std::sin(alpha) * style.wheelbase_m / dist);
    const float lock = style.max_lock_deg * kPiF / 180.0f /
                       (1.0f + std::abs(pose.speed_kmh) / std::max(style.half_lock_kmh, 1.0f));
    DriveInput in;
    in.steering = std::clamp(wheel / std::max(lock, 1e-3f), -1.0f, 1.0f);

    // Pedals towards the planned speed.
    const float want = planned_kmh(stop, style);
    const float error = want - pose.speed_kmh;
    if (error > 0.0f) {
        in.throttle = std::clamp(0.25f + 0.12f * error, 0.0f, 1.0f);
    } else if (error < -2.0f && pose.speed_kmh > 1.0f) {
        in.brake = std::clamp(-0.08f * error, 0.0f, 1.0f);
    }
    return in;
}

}  // namespace hr
