#pragma once

#include <cstddef>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/input.hpp"

namespace hr {

// How the autopilot drives: the speeds and accelerations it plans with, and the truck's steering
// geometry it steers with (front wheels' lock narrowing with speed, as the truck's settings say).
struct DrivingStyle {
    float cruise_kmh = 45.0f;     ///< on a straight, level road
    float descent_kmh = 30.0f;    ///< on a steep descent (grade over `steep_grade`)
    float steep_grade = 0.06f;    ///< rise over run
    float lateral_ms2 = 1.3f;     ///< side acceleration planned through curves
    float braking_ms2 = 1.6f;     ///< deceleration planned towards a slower curve or a stop
    float preview_m = 160.0f;     ///< how far ahead the speed plan looks
    float wheelbase_m = 4.65f;    ///< front axle to the middle of the driven axles
    float max_lock_deg = 32.0f;   ///< the truck's front wheels at full lock, at walking pace
    float half_lock_kmh = 50.4f;  ///< the speed at which full lock is half of that
};

// Where the truck is this frame, as the autopilot sees it.
struct TruckPose {
    glm::vec3 position{0.0f};             ///< the truck's origin, m
    glm::vec3 forward{0.0f, 0.0f, 1.0f};  ///< unit, world
    float speed_kmh = 0.0f;               ///< signed, forward positive
};

// Follows a polyline of route points with the same driving input a player gives: steering by
// pure pursuit of a point ahead on the route, throttle and brake for a speed planned from the
// curves and grades ahead and from the point where it must stop. Progress along the route only
// moves forward, so a route that comes back along the same road is followed leg by leg.
class RouteFollower {
  public:
    RouteFollower() = default;
    explicit RouteFollower(std::vector<glm::vec3> points);

    // This frame's input towards a stop with the truck's origin at `stop` (an index into the
    // points). At the stop (slower than 1 km/h and within `stop_tolerance_m`) it gives no pedal at
    // all, so the truck's parking hold keeps it there (a brake held at a standstill would
    // engage reverse).
    DriveInput drive(const TruckPose& pose, std::size_t stop, const DrivingStyle& style);

    // Starts following from the point nearest to `position` at or after `from` (after a
    // hook-up has set the truck onto the pick-up point).
    void restart_at(std::size_t from, const glm::vec3& position);

    // Moves the truck's place on the route on to where `position` is (never back).
    void track(const glm::vec3& position);
    // The point `distance_m` along the route from the truck's place on it (past the end, on
    // along the last segment).
    glm::vec3 point_ahead(float distance_m) const;

    std::size_t progress() const { return progress_; }
    // The truck's distance along the route, and the route's whole length, m (ground plane).
    float along_m() const { return along_now_; }
    float length_m() const { return along_.empty() ? 0.0f : along_.back(); }
    // Distance along the route from the truck's place on it to point `index`; 0 when past it.
    float distance_to(std::size_t index) const;
    bool at(std::size_t stop, const TruckPose& pose) const;
    const std::vector<glm::vec3>& points() const { return points_; }

    static constexpr float stop_tolerance_m = 3.0f;

  private:
    float planned_kmh(std::size_t stop, const DrivingStyle& style) const;

    std::vector<glm::vec3> points_;
    std::vector<float> along_;  // distance along the route to each point, ground plane
    std::size_t progress_ = 0;  // the segment the truck is on: points_[progress_] to the next
    float along_now_ = 0.0f;    // the truck's distance along the route
};

}  // namespace hr
