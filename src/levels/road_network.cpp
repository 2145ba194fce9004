/*
 * Works out once, at construction, where a set of roads meet, and afterwards finds the road
 * nearest a point. Ends of open roads are joined first, then crossings of centre lines, which
 * leave out places the first pass already joined. Either pass records a meeting as one entry in
 * junction_points_ and a station on both roads, with the entry's index as their shared key. The
 * route search builds its graph from these and places its stops through nearest(). Roads are held
 * by plain pointer and their centre lines read again later, so they must outlive the network
 * unchanged.
 */
#include "levels/road_network.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "engine/road.hpp"
#include "engine/road_index.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "levels/road_graph.hpp"

namespace hr {

using road_graph::kMergeM;
using road_graph::xz;

namespace {

// Roads meeting more than this apart in height pass over one another, m.
constexpr float kJoinHeightM = 1.0f;
// A crossing this near a junction of the same two roads is the junction itself, m.
constexpr float kSameJunctionM = 8.0f;

// Where segments ab and cd cross in the ground plane, as the fractions along each; false when
// they do not cross (parallel ones never do).
bool crossing(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, float& t, float& u) {
    // Solves a + t*r = c + u*s with 2D cross products. For a (0,0), b (10,0), c (4,-2), d (4,6),
    // den is 80, t is 32/80 = 0.4 and u is 20/80 = 0.25, which is the point (4,0).
    const glm::vec2 r = b - a, s = d - c;
    const float den = r.x * s.y - r.y * s.x;
    // A segment with no length in the plane also gives zero here; t and u are then left unwritten.
    if (std::abs(den) < 1e-9f) return false;
    const glm::vec2 q = c - a;
    t = (q.x * s.y - q.y * s.x) / den;
    u = (q.x * r.y - q.y * r.x) / den;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

}  // namespace

RoadNetwork::RoadNetwork(std::vector<const Road*> roads) : roads_(std::move(roads)) {
    // Filtering comes before anything is sized or indexed, since a road's position in roads_
    // identifies it in hits, stations and Place. A line of fewer than two points has no segment,
    // and the size() - 2 used later would wrap round.
    std::erase_if(roads_, [](const Road* r) { return !r || r->centre_line().size() < 2; });
    std::vector<float> reach;
    for (const Road* r : roads_)
        reach.push_back(r->width * 0.5f + kStopReachM);
    index_ = std::make_shared<RoadIndex>(roads_, reach);
    junction_stations_.resize(roads_.size());
    find_end_joins();
    find_crossings();
}

RoadNetwork RoadNetwork::of(const Scene& scene) {
    std::vector<const Road*> roads;
    for (const auto& c : scene.components()) {
        if (const auto* r = dynamic_cast<const Road*>(c.get())) roads.push_back(r);
    }
    return RoadNetwork(std::move(roads));
}

glm::vec3 RoadNetwork::at(std::size_t road, std::uint32_t segment, float t) const {
    const std::vector<glm::vec3>& line = roads_[road]->centre_line();
    return glm::mix(line[segment], line[segment + 1], t);
}

void RoadNetwork::find_end_joins() {
    std::vector<float> reach;
    for (const Road* r : roads_)
        reach.push_back(r->width * 0.5f);
    // A separate index with half widths only: an end joins a road it lies on, not one merely
    // within reach of a stop.
    const RoadIndex index(roads_, reach);
    std::vector<RoadHit> hits;
    for (std::size_t a = 0; a < roads_.size(); ++a) {
        if (roads_[a]->closed) continue;
        const std::vector<glm::vec3>& line = roads_[a]->centre_line();
        // Stations are addressed by segment, so the line's end is t = 1 on the last one: 5 points
        // make segments 0 to 3.
        const auto last = static_cast<std::uint32_t>(line.size() - 2);
        for (const auto& [p, segment, t] :
             {std::tuple{line.front(), 0u, 0.0f}, std::tuple{line.back(), last, 1.0f}}) {
            index.near(p.x, p.z, hits);
            const RoadHit* best = nullptr;
            for (const RoadHit& h : hits) {
                if (h.road == a || std::abs(h.height - p.y) > kJoinHeightM) continue;
                if (!best || h.distance < best->distance) best = &h;
            }
            if (!best) continue;
            // The key is the index the next point will get, so it is taken before the push. The
            // junction lies on the other road's centre line, and the shared key lets the graph
            // bridge the gap of up to half a width from this road's end.
            const auto key = static_cast<std::int64_t>(junction_points_.size());
            junction_points_.push_back(
                at(best->road, static_cast<std::uint32_t>(best->segment), best->t));
            junction_stations_[a].push_back({segment, t, key});
            junction_stations_[best->road].push_back(
                {static_cast<std::uint32_t>(best->segment), best->t, key});
        }
    }
}

void RoadNetwork::find_crossings() {
    // Junctions so far, by the pair of roads they join, to tell a crossing from a branch that
    // runs onto a road at a slant and ends on it.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<glm::vec3>> joined;
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        for (const Station& s : junction_stations_[r]) {
            for (std::size_t o = 0; o < roads_.size(); ++o) {
                if (o == r) continue;
                for (const Station& so : junction_stations_[o]) {
                    if (so.key == s.key)
                        joined[{std::min(r, o), std::max(r, o)}].push_back(
                            junction_points_[static_cast<std::size_t>(s.key)]);
                }
            }
        }
    }
    // The segments in cells of a grid, so only neighbours are tested against one another.
    constexpr float kCellM = 24.0f;
    // A segment goes into every cell its bounding box touches, so two that cross share at least
    // the cell of the crossing. One from x = 20 to x = 50 fills columns 0, 1 and 2; floor keeps
    // negative coordinates in their own cells.
    std::map<std::pair<int, int>, std::vector<std::pair<std::size_t, std::uint32_t>>> cells;
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        const std::vector<glm::vec3>& line = roads_[r]->centre_line();
        for (std::uint32_t s = 0; s + 1 < line.size(); ++s) {
            const glm::vec2 lo = glm::min(xz(line[s]), xz(line[s + 1]));
            const glm::vec2 hi = glm::max(xz(line[s]), xz(line[s + 1]));
            for (int cz = static_cast<int>(std::floor(lo.y / kCellM));
                 cz <= static_cast<int>(std::floor(hi.y / kCellM)); ++cz) {
                for (int cx = static_cast<int>(std::floor(lo.x / kCellM));
                     cx <= static_cast<int>(std::floor(hi.x / kCellM)); ++cx)
                    cells[{cx, cz}].emplace_back(r, s);
            }
        }
    }
    // Two long segments can share several cells; this lets each pair through once.
    std::set<std::tuple<std::size_t, std::uint32_t, std::size_t, std::uint32_t>> tested;
    for (const auto& [cell, segs] : cells) {
        for (std::size_t i = 0; i < segs.size(); ++i) {
            for (std::size_t j = i + 1; j < segs.size(); ++j) {
                auto [ra, sa] = segs[i];
                auto [rb, sb] = segs[j];
                if (ra == rb) continue;
                if (ra > rb) {
                    std::swap(ra, rb);
                    std::swap(sa, sb);
                }
                if (!tested.insert({ra, sa, rb, sb}).second) continue;
                const std::vector<glm::vec3>& la = roads_[ra]->centre_line();
                const std::vector<glm::vec3>& lb = roads_[rb]->centre_line();
                float t = 0.0f, u = 0.0f;
                if (!crossing(xz(la[sa]), xz(la[sa + 1]), xz(lb[sb]), xz(lb[sb + 1]), t, u))
                    continue;
                const glm::vec3 pa = at(ra, sa, t), pb = at(rb, sb, u);
                if (std::abs(pa.y - pb.y) > kJoinHeightM) continue;
                // The list also grows with the crossings found below, so a crossing at a shared
                // sample, which both adjoining segments report, becomes one junction.
                const auto& near = joined[{ra, rb}];
                if (std::any_of(near.begin(), near.end(), [&](const glm::vec3& q) {
                        return glm::distance(xz(q), xz(pa)) < kSameJunctionM;
                    }))
                    continue;
                const auto key = static_cast<std::int64_t>(junction_points_.size());
                junction_points_.push_back(pa);
                junction_stations_[ra].push_back({sa, t, key});
                junction_stations_[rb].push_back({sb, u, key});
                joined[{ra, rb}].push_back(pa);
            }
        }
    }
}

// Each point is compared only with those already kept: points at 0, 0.8 and 1.6 m in a row give
// two junctions, while the route graph chains them into one node.
std::vector<glm::vec3> RoadNetwork::junctions() const {
    // Junctions that lie together are one.
    std::vector<glm::vec3> out;
    for (const glm::vec3& p : junction_points_) {
        if (std::none_of(out.begin(), out.end(),
                         [&](const glm::vec3& q) { return glm::distance(p, q) < kMergeM; }))
            out.push_back(p);
    }
    return out;
}

// Distance is measured in the ground plane, so height plays no part where roads pass over one
// another. There is no upper limit on it; the caller checks that. Empty only when no road has a
// segment with length in the plane.
std::optional<RoadNetwork::Place> RoadNetwork::nearest(float x, float z) const {
    std::optional<Place> best;
    const auto consider = [&](std::size_t r, std::size_t s) {
        const std::vector<glm::vec3>& line = roads_[r]->centre_line();
        const glm::vec2 a = xz(line[s]), b = xz(line[s + 1]);
        const glm::vec2 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        // Without length there is nothing to divide by and no direction to report.
        if (len2 <= 0.0f) return;
        // The projection is clamped to the segment: for (4,3) against (0,0) to (10,0), t is 40/100
        // = 0.4 and the distance 3.
        const float t = std::clamp(glm::dot(glm::vec2(x, z) - a, ab) / len2, 0.0f, 1.0f);
        const float d = glm::distance(glm::vec2(x, z), a + ab * t);
        if (best && d >= best->distance_m) return;
        best = Place{r,
                     d,
                     glm::mix(line[s], line[s + 1], t),
                     ab / std::sqrt(len2),
                     static_cast<std::uint32_t>(s),
                     t};
    };
    // The roads near the point through the index; only a point far from every road looks at
    // them all.
    std::vector<RoadHit> hits;
    index_->near(x, z, hits);
    for (const RoadHit& h : hits)
        consider(h.road, h.segment);
    if (best) return best;
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        for (std::size_t s = 0; s + 1 < roads_[r]->centre_line().size(); ++s)
            consider(r, s);
    }
    return best;
}

}  // namespace hr
