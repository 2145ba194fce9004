#pragma once

#include <string>
#include <vector>

#include "levels/route.hpp"

namespace hr {

class Scene;

// What a road train needs of a level, and what the checks below hold every level to.
inline constexpr float kRigLengthM = 32.0f;  ///< a truck and two 13 m trailers, bumper to tail
inline constexpr float kRigWidthM = 2.6f;
inline constexpr float kRigHeightM = 4.2f;
inline constexpr float kTruckAheadM = 4.5f;  ///< from the truck's point to its front, with room
inline constexpr float kTightestRadiusM = 18.0f;  ///< of the centre line, a road train's limit
inline constexpr float kCurveSpanM = 12.0f;       ///< the radius is the turn of heading over this
inline constexpr float kSteepestGrade = 0.10f;    ///< a loaded road train climbs no steeper
inline constexpr float kProbeSpanM = 7.0f;        ///< the truck's two height probes, front to back
inline constexpr float kProbeClimbM = 0.5f;       ///< what they must differ by on a climb
inline constexpr int kFirstClimbLevel = 4;        ///< levels from this one on have such a climb
// The bay to the right of the pick-up (its -X side) where the waiting trailers stand: two 13 m
// trailers side by side, 6 m and 10 m off the centre line.
inline constexpr float kBayNearM = 4.5f;
inline constexpr float kBayFarM = 11.5f;
inline constexpr float kBayBehindM = 10.0f;
inline constexpr float kBayAheadM = 8.0f;
inline constexpr float kBayLevelM = 0.3f;  ///< the most the bay's ground may rise or fall
// The destination's bay volume.
inline constexpr float kDestinationWidthM = 10.0f;
inline constexpr float kDestinationLengthM = 16.0f;

// What a route is like: for the designer, and for the checks of curves and grades.
struct RouteSummary {
    float length_m = 0.0f;
    float climb_m = 0.0f;            ///< the most it rises over kProbeSpanM, going its way
    float steepest_grade = 0.0f;     ///< the steepest over kProbeSpanM, up or down (0.1: 10 %)
    float tightest_radius_m = 1e9f;  ///< of the turn of heading over kCurveSpanM
    float ascent_m = 0.0f;           ///< all its rises added up
};
RouteSummary summarize(const Route& route);

// Every problem of the levels of a loaded scene (its roads, terrain, scenery colliders and
// LevelRoutes), one line each, naming the level (the LevelRoute's object; its number is the one
// its name ends with) and what is wrong; empty when all hold. What is checked:
// - each point (start, pick-up, destination, vias) lies on a road, within half its width, and
//   the three where a truck is set lie at its height;
// - the way is found;
// - the truck at its start, the rig at the pick-up (kRigLengthM behind it, straight on the
//   road), the destination's bay and the waiting trailers' bay are clear of colliders, and the
//   waiting trailers' bay is level;
// - nothing solid stands on the road along the way;
// - no curve is tighter than kTightestRadiusM and no grade steeper than kSteepestGrade;
// - from level kFirstClimbLevel on, the way climbs kProbeClimbM over kProbeSpanM somewhere.
// Colliders are the world's (scenery and static bodies under no level) and the level's own,
// hidden or not; another level's marks do not count. The world's own faults come first, as
// "world: ..." lines: ground that does not lie just under a road, and a world collider on a road
// that meets others (a yard or bay on its own may hold props).
std::vector<std::string> check_levels(const Scene& scene);

}  // namespace hr
