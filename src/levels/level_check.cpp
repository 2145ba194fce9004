#include "levels/level_check.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <optional>
#include <string>

#include "engine/physics.hpp"
#include "engine/road.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/scenery.hpp"
#include "engine/terrain.hpp"
#include "levels/level_route.hpp"
#include "levels/road_network.hpp"

namespace hr {

namespace {

// A point seen from above: its x and z.
glm::vec2 plan(const glm::vec3& p) {
    return {p.x, p.z};
}

std::string metres(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

std::string at_point(glm::vec3 p) {
    return "(" + metres(p.x) + ", " + metres(p.y) + ", " + metres(p.z) + ")";
}

// A rectangle in the ground plane: its centre, half extents along its own axes, and those axes.
struct Rect {
    glm::vec2 centre{0.0f};
    glm::vec2 half{0.0f};
    glm::vec2 axis_x{1.0f, 0.0f};  // unit; its y axis is axis_x turned a quarter
    glm::vec2 axis_y() const { return {-axis_x.y, axis_x.x}; }
};

bool overlap(const Rect& a, const Rect& b) {
    // Separating axes: the two rectangles' own axes.
    const glm::vec2 d = b.centre - a.centre;
    for (const glm::vec2 axis : {a.axis_x, a.axis_y(), b.axis_x, b.axis_y()}) {
        const float ra = a.half.x * std::abs(glm::dot(a.axis_x, axis)) +
                         a.half.y * std::abs(glm::dot(a.axis_y(), axis));
        const float rb = b.half.x * std::abs(glm::dot(b.axis_x, axis)) +
                         b.half.y * std::abs(glm::dot(b.axis_y(), axis));
        if (std::abs(glm::dot(d, axis)) > ra + rb) return false;
    }
    return true;
}

// A collider's footprint and the heights it spans.
struct Obstacle {
    Rect footprint;
    float bottom = 0.0f;
    float top = 0.0f;
    std::string owner;  // the object whose collider it is
};

// The level a collider belongs to: the LevelRoute among its object's ancestors, if any.
const SceneObject* level_of(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->get_component<LevelRoute>()) return p;
    }
    return nullptr;
}

// A box turned by `q` at `centre`: its footprint (the box around it when it is tilted) and the
// heights it spans.
Obstacle obstacle_of(glm::vec3 centre, glm::vec3 size, const glm::quat& q, bool round,
                     const std::string& owner) {
    Obstacle o;
    o.owner = owner;
    const glm::vec3 half = size * 0.5f;
    const glm::vec3 ax = q * glm::vec3(1, 0, 0), ay = q * glm::vec3(0, 1, 0),
                    az = q * glm::vec3(0, 0, 1);
    const glm::vec3 reach = glm::abs(ax) * half.x + glm::abs(ay) * half.y + glm::abs(az) * half.z;
    o.bottom = centre.y - reach.y;
    o.top = centre.y + reach.y;
    o.footprint.centre = plan(centre);
    if (std::abs(ay.y) > 0.999f && !round) {
        o.footprint.half = {half.x, half.z};
        o.footprint.axis_x = glm::normalize(plan(ax));
    } else if (round && std::abs(ay.y) > 0.999f) {
        o.footprint.half = {half.x, half.x};  // an upright cylinder: the square around it
    } else {
        o.footprint.half = {reach.x, reach.z};
    }
    return o;
}

// Every collider of the scene, with the level it belongs to (null: the world's).
std::vector<std::pair<const SceneObject*, Obstacle>> all_obstacles(const Scene& scene) {
    std::vector<std::pair<const SceneObject*, Obstacle>> out;
    for (const auto& c : scene.components()) {
        const SceneObject& obj = c->object();
        if (const auto* s = dynamic_cast<const Scenery*>(c.get())) {
            for (const Scenery::Collider& col : s->colliders()) {
                out.emplace_back(level_of(obj), obstacle_of(col.centre, col.size, col.rotation,
                                                            col.shape == "cylinder", obj.name()));
            }
        } else if (const auto* b = dynamic_cast<const RigidBody*>(c.get())) {
            if (b->mass > 0.0f) continue;  // only what stands still is scenery
            const glm::quat q = obj.world_rotation();
            out.emplace_back(level_of(obj), obstacle_of(obj.world_position() + q * b->center,
                                                        b->size, q, false, obj.name()));
        }
    }
    return out;
}

// The obstacles that count for one level, in cells of the ground for quick look-ups.
class Obstacles {
  public:
    Obstacles(const Scene& scene, const std::vector<std::pair<const SceneObject*, Obstacle>>& all,
              const SceneObject* level)
        : scene_(scene) {
        for (const auto& [owner_level, o] : all) {
            if (owner_level && owner_level != level) continue;
            const std::size_t i = list_.size();
            list_.push_back(o);
            const glm::vec2 r(o.footprint.half.x + o.footprint.half.y);
            for_cells(o.footprint.centre - r, o.footprint.centre + r,
                      [&](std::pair<int, int> cell) { cells_[cell].push_back(i); });
        }
    }
    // The first obstacle in `area` that reaches up into a rig standing on the ground there.
    const Obstacle* in(const Rect& area) const {
        const glm::vec2 r(area.half.x + area.half.y);
        const Obstacle* found = nullptr;
        for_cells(area.centre - r, area.centre + r, [&](std::pair<int, int> cell) {
            if (found) return;
            const auto it = cells_.find(cell);
            if (it == cells_.end()) return;
            for (std::size_t i : it->second) {
                const Obstacle& o = list_[i];
                if (!overlap(o.footprint, area)) continue;
                const float ground = ground_at(o.footprint.centre);
                if (o.bottom < ground + kRigHeightM && o.top > ground + 0.15f) {
                    found = &o;
                    return;
                }
            }
        });
        return found;
    }
    float ground_at(glm::vec2 p) const {
        const Terrain* t = terrain_under(scene_, p.x, p.y);
        if (!t) return 0.0f;
        const glm::vec3 o = t->object().world_position();
        return o.y + t->height_at(p.x - o.x, p.y - o.z);
    }

  private:
    static constexpr float kCellM = 16.0f;
    template <class F>
    static void for_cells(glm::vec2 lo, glm::vec2 hi, F&& f) {
        for (int z = static_cast<int>(std::floor(lo.y / kCellM));
             z <= static_cast<int>(std::floor(hi.y / kCellM)); ++z) {
            for (int x = static_cast<int>(std::floor(lo.x / kCellM));
                 x <= static_cast<int>(std::floor(hi.x / kCellM)); ++x)
                f(std::pair{x, z});
        }
    }
    const Scene& scene_;
    std::vector<Obstacle> list_;
    std::map<std::pair<int, int>, std::vector<std::size_t>> cells_;
};

// A rectangle along an object's +Z, from `behind` to `ahead` metres, and across it from `from_x` to
// `to_x` metres along its +X (a truck facing +Z has its right on -X).
Rect along(const SceneObject& o, float behind, float ahead, float from_x, float to_x) {
    const glm::quat q = o.world_rotation();
    const glm::vec2 forward = glm::normalize(plan(q * glm::vec3(0, 0, 1)));
    const glm::vec2 side = glm::normalize(plan(q * glm::vec3(1, 0, 0)));
    Rect r;
    r.axis_x = forward;
    r.half = {(ahead + behind) * 0.5f, std::abs(to_x - from_x) * 0.5f};
    r.centre = plan(o.world_position()) + forward * ((ahead - behind) * 0.5f) +
               side * ((from_x + to_x) * 0.5f);
    return r;
}

// The stretch of road between two points of its centre line, `half` to either side.
Rect carriageway(const glm::vec3& a, const glm::vec3& b, float half) {
    Rect r;
    const glm::vec2 d = plan(b) - plan(a);
    const float len = glm::length(d);
    r.centre = 0.5f * (plan(a) + plan(b));
    r.axis_x = len > 1e-4f ? d / len : glm::vec2(1.0f, 0.0f);
    r.half = {0.5f * len, half};
    return r;
}

int level_number(const std::string& name) {
    std::size_t i = name.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])))
        --i;
    return i < name.size() ? std::stoi(name.substr(i)) : -1;
}

struct LevelChecker {
    const Scene& scene;
    const RoadNetwork& network;
    const Obstacles& obstacles;
    const LevelRoute& level;
    std::string name;
    std::vector<std::string>& out;

    void problem(const std::string& what) { out.push_back(name + ": " + what); }

    // Whether a point lies on a road, within half its width, and (where a truck is set) at its
    // height.
    bool on_road(const std::string& what, glm::vec3 p, bool at_height) {
        const auto n = network.nearest(p.x, p.z);
        if (!n) {
            problem(what + " " + at_point(p) + " is not on a road (there are none)");
            return false;
        }
        const Road& road = *network.roads()[n->road];
        if (n->distance_m > road.width * 0.5f) {
            problem(what + " " + at_point(p) + " is not on a road (" + metres(n->distance_m) +
                    " m from the centre line of '" + road.object().name() +
                    "', half its width is " + metres(road.width * 0.5f) + ")");
            return false;
        }
        if (at_height && std::abs(p.y - n->point.y) > 0.5f) {
            problem(what + " " + at_point(p) + " is " + metres(p.y - n->point.y) +
                    " m off the height of road '" + road.object().name() + "' (" +
                    metres(n->point.y) + " m)");
            return false;
        }
        return true;
    }

    void clear(const std::string& what, const Rect& area) {
        if (const Obstacle* o = obstacles.in(area))
            problem(what + " is blocked by '" + o->owner + "' at " +
                    at_point({o->footprint.centre.x, o->bottom, o->footprint.centre.y}));
    }

    void check_points() {
        on_road("start", level.start->world_position(), true);
        on_road("pickup", level.pickup->world_position(), true);
        on_road("destination", level.destination->world_position(), true);
        for (std::size_t i = 0; i < level.via_to_pickup.size(); ++i)
            on_road("via_to_pickup[" + std::to_string(i) + "]", level.via_to_pickup[i], false);
        for (std::size_t i = 0; i < level.via_to_destination.size(); ++i) {
            on_road("via_to_destination[" + std::to_string(i) + "]", level.via_to_destination[i],
                    false);
        }
    }

    void check_places() {
        const float half = kRigWidthM * 0.5f;
        clear("the truck at the start",
              along(*level.start, kTruckAheadM, kTruckAheadM, -half, half));
        clear("the rig at the pickup",
              along(*level.pickup, kRigLengthM, kTruckAheadM, -half, half));
        clear("the destination's bay",
              along(*level.destination, kDestinationLengthM * 0.5f, kDestinationLengthM * 0.5f,
                    -kDestinationWidthM * 0.5f, kDestinationWidthM * 0.5f));
        const Rect bay = along(*level.pickup, kBayBehindM, kBayAheadM, -kBayFarM, -kBayNearM);
        clear("the waiting trailers' bay", bay);
        // Level: the ground over the bay, a metre apart, within kBayLevelM of the road's.
        const float road = level.pickup->world_position().y - 0.05f;
        float lo = 1e9f, hi = -1e9f;
        for (float a = -bay.half.x; a <= bay.half.x; a += 1.0f) {
            for (float b = -bay.half.y; b <= bay.half.y; b += 1.0f) {
                const float h = obstacles.ground_at(bay.centre + bay.axis_x * a + bay.axis_y() * b);
                lo = std::min(lo, h - road);
                hi = std::max(hi, h - road);
            }
        }
        if (lo < -kBayLevelM || hi > kBayLevelM)
            problem("the waiting trailers' bay is not level (its ground lies " + metres(lo) +
                    " to " + metres(hi) + " m from the road's height)");
        // Behind the pick-up, where the trailers appear, the road runs straight for the rig.
        const glm::vec3 f3 = level.pickup->world_rotation() * glm::vec3(0, 0, 1);
        const glm::vec2 back = -glm::normalize(glm::vec2(f3.x, f3.z));
        for (float d = 2.0f; d <= kRigLengthM; d += 2.0f) {
            const glm::vec2 p = plan(level.pickup->world_position()) + back * d;
            const auto n = network.nearest(p.x, p.y);
            const float room = n ? network.roads()[n->road]->width * 0.5f - half : -1.0f;
            if (!n || n->distance_m > room) {
                problem("the road behind the pickup is not straight for the rig (" + metres(d) +
                        " m back, the trailers would leave the road)");
                break;
            }
        }
    }

    void check_way(const Route& route) {
        // Nothing solid on the road along the way: the carriageway between each two points.
        for (std::size_t i = 0; i + 1 < route.points.size(); ++i) {
            const glm::vec3& p = route.points[i];
            const auto n = network.nearest(p.x, p.z);
            const float half = n ? network.roads()[n->road]->width * 0.5f : kRigWidthM * 0.5f;
            if (const Obstacle* o = obstacles.in(carriageway(p, route.points[i + 1], half))) {
                problem("the route passes through '" + o->owner + "' at " + at_point(p));
                break;
            }
        }
        const RouteSummary s = summarize(route);
        if (s.tightest_radius_m < kTightestRadiusM)
            problem("a curve of " + metres(s.tightest_radius_m) + " m radius on the route (" +
                    metres(kTightestRadiusM) + " m is the tightest a road train takes)");
        if (s.steepest_grade > kSteepestGrade + 1e-4f)
            problem("a grade of " + metres(100.0f * s.steepest_grade) + " % on the route (" +
                    metres(100.0f * kSteepestGrade) + " % is the steepest a road train climbs)");
        if (level_number(name) >= kFirstClimbLevel && s.climb_m < kProbeClimbM)
            problem("no climb of " + metres(kProbeClimbM) + " m over " + metres(kProbeSpanM) +
                    " m on the route (the most is " + metres(s.climb_m) + " m)");
    }
};

// What is wrong with the world itself: ground that does not lie under its roads (a road the
// terrain is not levelled to, or two roads of different heights too close together), and
// colliders that stand on a road. One line a road at most.
void check_world(const Scene& scene, const RoadNetwork& network, const Obstacles& obstacles,
                 std::vector<std::string>& out) {
    for (std::size_t r = 0; r < network.roads().size(); ++r) {
        const Road* road = network.roads()[r];
        const std::vector<glm::vec3>& line = road->centre_line();
        // A yard or bay on its own may hold what stands in it (heaps in a quarry's yard); the
        // bays the levels use are checked with their levels.
        bool ground_reported = false, blocked_reported = !network.joined(r);
        for (std::size_t i = 0; i < line.size(); i += 2) {
            const glm::vec3& p = line[i];
            if (!ground_reported) {
                if (const Terrain* t = terrain_under(scene, p.x, p.z)) {
                    const glm::vec3 o = t->object().world_position();
                    const float off = o.y + t->height_at(p.x - o.x, p.z - o.z) - (p.y - 0.05f);
                    if (std::abs(off) > 0.15f) {
                        out.push_back("world: the ground under road '" + road->object().name() +
                                      "' at " + at_point(p) + " is " + metres(off) +
                                      " m off its height");
                        ground_reported = true;
                    }
                }
            }
            if (!blocked_reported && i + 2 < line.size()) {
                const Rect strip = carriageway(p, line[i + 2], road->width * 0.5f);
                if (const Obstacle* o = obstacles.in(strip)) {
                    out.push_back("world: '" + o->owner + "' stands on road '" +
                                  road->object().name() + "' at " + at_point(p));
                    blocked_reported = true;
                }
            }
        }
    }
}

}  // namespace

RouteSummary summarize(const Route& route) {
    RouteSummary s;
    const std::vector<glm::vec3>& p = route.points;
    if (p.size() < 2) return s;
    std::vector<float> along(p.size(), 0.0f);
    for (std::size_t i = 1; i < p.size(); ++i) {
        along[i] = along[i - 1] + glm::distance(plan(p[i - 1]), plan(p[i]));
        s.ascent_m += std::max(0.0f, p[i].y - p[i - 1].y);
    }
    s.length_m = along.back();
    // The height at a distance along the way, between the points.
    const auto height_at = [&](float d) {
        const auto it = std::lower_bound(along.begin(), along.end(), d);
        if (it == along.begin()) return p.front().y;
        if (it == along.end()) return p.back().y;
        const auto i = static_cast<std::size_t>(it - along.begin());
        const float span = along[i] - along[i - 1];
        const float t = span > 0.0f ? (d - along[i - 1]) / span : 0.0f;
        return p[i - 1].y + t * (p[i].y - p[i - 1].y);
    };
    for (float d = 0.0f; d + kProbeSpanM <= s.length_m; d += 0.5f) {
        const float rise = height_at(d + kProbeSpanM) - height_at(d);
        s.climb_m = std::max(s.climb_m, rise);
        s.steepest_grade = std::max(s.steepest_grade, std::abs(rise) / kProbeSpanM);
    }
    // Curves: the turn of heading between segments kCurveSpanM apart along the way.
    std::size_t j = 0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        while (j + 1 < p.size() && along[j] < along[i] + kCurveSpanM)
            ++j;
        if (j + 1 >= p.size()) break;
        const glm::vec2 a = plan(p[i + 1]) - plan(p[i]), b = plan(p[j + 1]) - plan(p[j]);
        if (glm::length(a) < 1e-4f || glm::length(b) < 1e-4f) continue;
        const float turn =
            std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
        if (turn > 1e-4f)
            s.tightest_radius_m = std::min(s.tightest_radius_m, (along[j] - along[i]) / turn);
    }
    return s;
}

std::vector<std::string> check_levels(const Scene& scene) {
    std::vector<std::string> out;
    const RoadNetwork network = RoadNetwork::of(scene);
    const auto all = all_obstacles(scene);
    check_world(scene, network, Obstacles(scene, all, nullptr), out);
    for (const auto& c : scene.components()) {
        const auto* level = dynamic_cast<const LevelRoute*>(c.get());
        if (!level) continue;
        const Obstacles obstacles(scene, all, &level->object());
        LevelChecker check{scene, network, obstacles, *level, level->object().name(), out};
        check.check_points();
        const Route& route = level->route_on(network);
        if (!route.found) {
            check.problem("no route: " + level->problem());
            continue;
        }
        check.check_places();
        check.check_way(route);
    }
    return out;
}

}  // namespace hr
