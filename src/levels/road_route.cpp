// The search for a route on a RoadNetwork: a graph of the roads with the route's stops put on
// them, searched for the shortest way that never turns back.
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <limits>
#include <map>
#include <queue>
#include <tuple>

#include "engine/road.hpp"
#include "levels/road_graph.hpp"
#include "levels/road_network.hpp"

namespace hr {

using road_graph::Graph;
using road_graph::KeySets;
using road_graph::kMergeM;
using road_graph::xz;

std::uint32_t Graph::add_node(const glm::vec3& p) {
    position.push_back(p);
    out.emplace_back();
    return static_cast<std::uint32_t>(position.size() - 1);
}

void Graph::add_edge(std::uint32_t a, std::uint32_t b) {
    const glm::vec2 d = xz(position[b]) - xz(position[a]);
    const float len = glm::length(d);
    if (a == b || len <= 1e-4f) return;
    for (std::uint32_t e : out[a]) {
        if (to[e] == b) return;  // two roads along one stretch: one edge is enough
    }
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
        out[p].push_back(static_cast<std::uint32_t>(from.size()));
        from.push_back(p);
        to.push_back(q);
        length.push_back(glm::distance(position[p], position[q]));
        direction.push_back((xz(position[q]) - xz(position[p])) / len);
    }
}

struct RoadNetwork::Built {
    Graph graph;
    std::vector<std::uint32_t> stop_node;  // by stop
};

namespace {

// Plain samples this near a keyed node are left out: too short an edge has no direction to
// steer by, m.
constexpr float kShortestEdgeM = 0.5f;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// `points` walked at even steps of at most `step` metres, both ends kept exactly; appended.
void resample(const std::vector<glm::vec3>& points, float step, std::vector<glm::vec3>& out) {
    float total = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += glm::distance(points[i - 1], points[i]);
    const int pieces = std::max(1, static_cast<int>(std::ceil(total / step)));
    const float each = total / static_cast<float>(pieces);
    out.push_back(points.front());
    std::size_t i = 1;
    float walked = 0.0f;  // along the points up to points[i - 1]
    for (int k = 1; k < pieces; ++k) {
        const float want = each * static_cast<float>(k);
        while (i + 1 < points.size() && walked + glm::distance(points[i - 1], points[i]) < want) {
            walked += glm::distance(points[i - 1], points[i]);
            ++i;
        }
        const float seg = glm::distance(points[i - 1], points[i]);
        const float t = seg > 0.0f ? std::clamp((want - walked) / seg, 0.0f, 1.0f) : 0.0f;
        out.push_back(glm::mix(points[i - 1], points[i], t));
    }
    out.push_back(points.back());
}

// The edges of the shortest way through the stops, each with how many stops were reached by
// the end of it: a search over (stops reached, edge just driven), so a node can be passed again
// on the way to a later stop but never by turning back. Empty when there is none; then
// `problem` says where it ends.
using Chain = std::vector<std::pair<std::size_t, std::uint32_t>>;

Chain search(const Graph& g, const std::vector<RouteStop>& stops,
             const std::vector<std::uint32_t>& node, std::string& problem) {
    const std::size_t n_stops = stops.size();
    const float cos_turn = std::cos(glm::radians(kMaxTurnDeg));
    const auto heading_ok = [&](std::size_t k, std::uint32_t e) {
        return !stops[k].heading || glm::dot(g.direction[e], *stops[k].heading) >= cos_turn;
    };
    std::vector<bool> wrong_way(n_stops, false);
    const auto advance = [&](std::size_t k, std::uint32_t e) {
        while (k < n_stops && g.to[e] == node[k]) {
            if (!heading_ok(k, e)) {
                wrong_way[k] = true;
                break;
            }
            ++k;
        }
        return k;
    };
    const std::size_t n_edges = g.from.size();
    std::vector<float> dist((n_stops + 1) * n_edges, std::numeric_limits<float>::infinity());
    std::vector<std::size_t> previous(dist.size(), kNone);
    using Item = std::tuple<float, std::size_t, std::uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const auto reach = [&](std::size_t k, std::uint32_t e, float d, std::size_t from) {
        const std::size_t s = k * n_edges + e;
        if (d >= dist[s]) return;
        dist[s] = d;
        previous[s] = from;
        open.emplace(d, k, e);
    };
    for (std::uint32_t e : g.out[node[0]]) {
        if (heading_ok(0, e)) reach(advance(1, e), e, g.length[e], kNone);
    }
    std::size_t furthest = 1, goal = kNone;
    while (!open.empty() && goal == kNone) {
        const auto [d, k, e] = open.top();
        open.pop();
        if (d > dist[k * n_edges + e]) continue;
        furthest = std::max(furthest, k);
        if (k == n_stops) {
            goal = k * n_edges + e;
            break;
        }
        for (std::uint32_t next : g.out[g.to[e]]) {
            if (g.to[next] == g.from[e]) continue;  // no turning back
            if (glm::dot(g.direction[e], g.direction[next]) < cos_turn) continue;
            reach(advance(k, next), next, d + g.length[next], k * n_edges + e);
        }
    }
    Chain chain;
    if (goal == kNone) {
        const std::size_t k = std::min(furthest, n_stops - 1);
        problem = "no way from " + stops[k - 1].name + " to " + stops[k].name +
                  (wrong_way[k] ? " (it is reached only going the wrong way)" : "");
        return chain;
    }
    for (std::size_t s = goal; s != kNone; s = previous[s])
        chain.emplace_back(s / n_edges, static_cast<std::uint32_t>(s % n_edges));
    std::reverse(chain.begin(), chain.end());
    return chain;
}

}  // namespace

RoadNetwork::Built RoadNetwork::build(const std::vector<RouteStop>& stops,
                                      std::string& problem) const {
    // The stops on their roads, keyed after the junctions.
    std::vector<std::vector<Station>> stations = junction_stations_;
    std::vector<glm::vec3> keyed = junction_points_;
    const std::size_t first_stop_key = keyed.size();
    for (const RouteStop& stop : stops) {
        const std::optional<Place> p = nearest(stop.position.x, stop.position.z);
        if (!p || p->distance_m > kStopReachM) {
            problem = stop.name + " is not near any road";
            return {};
        }
        stations[p->road].push_back({p->segment, p->t, static_cast<std::int64_t>(keyed.size())});
        keyed.push_back(p->point);
    }
    // A ring's last sample is its first: one more key joins them.
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        if (!roads_[r]->closed) continue;
        const auto last = static_cast<std::uint32_t>(roads_[r]->centre_line().size() - 2);
        const auto key = static_cast<std::int64_t>(keyed.size());
        keyed.push_back(roads_[r]->centre_line().front());
        stations[r].push_back({0, 0.0f, key});
        stations[r].push_back({last, 1.0f, key});
    }
    KeySets sets(keyed.size());
    for (std::size_t a = 0; a < keyed.size(); ++a) {
        for (std::size_t b = a + 1; b < keyed.size(); ++b) {
            if (glm::distance(keyed[a], keyed[b]) < kMergeM) sets.join(a, b);
        }
    }
    Built built;
    Graph& g = built.graph;
    std::map<std::size_t, std::uint32_t> node_of_key;
    const auto keyed_node = [&](std::int64_t key) {
        const std::size_t root = sets.root(static_cast<std::size_t>(key));
        auto it = node_of_key.find(root);
        if (it == node_of_key.end()) it = node_of_key.emplace(root, g.add_node(keyed[root])).first;
        return it->second;
    };
    // Nodes and edges road by road: the samples and keyed stations in order along each.
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        const std::vector<glm::vec3>& line = roads_[r]->centre_line();
        std::vector<Station> along = stations[r];
        for (std::uint32_t i = 0; i + 1 < line.size(); ++i)
            along.push_back({i, 0.0f, -1});
        along.push_back({static_cast<std::uint32_t>(line.size() - 2), 1.0f, -1});
        std::stable_sort(along.begin(), along.end(), [](const Station& a, const Station& b) {
            return a.segment != b.segment ? a.segment < b.segment : a.t < b.t;
        });
        const auto place = [&](const Station& s) { return at(r, s.segment, s.t); };
        const auto near_key = [&](std::size_t j, const Station& s) {
            return j < along.size() && along[j].key >= 0 &&
                   glm::distance(place(along[j]), place(s)) < kShortestEdgeM;
        };
        std::uint32_t previous = 0;
        bool started = false;
        for (std::size_t i = 0; i < along.size(); ++i) {
            const Station& s = along[i];
            if (s.key < 0 && ((i > 0 && near_key(i - 1, s)) || near_key(i + 1, s))) continue;
            const std::uint32_t n = s.key >= 0 ? keyed_node(s.key) : g.add_node(place(s));
            if (started) g.add_edge(previous, n);
            previous = n;
            started = true;
        }
    }
    for (std::size_t k = 0; k < stops.size(); ++k)
        built.stop_node.push_back(keyed_node(static_cast<std::int64_t>(first_stop_key + k)));
    return built;
}

Route RoadNetwork::route(const std::vector<RouteStop>& stops, std::size_t pickup_stop,
                         std::string* problem) const {
    std::string why;
    Route route;
    Built built;
    Chain chain;
    if (stops.size() < 2) {
        why = "a route needs a start and an end";
    } else {
        built = build(stops, why);
        if (why.empty()) chain = search(built.graph, stops, built.stop_node, why);
    }
    if (problem) *problem = why;
    if (!why.empty()) return route;
    // Each leg between stops walked at even steps; several stops on one node end one leg.
    const Graph& g = built.graph;
    route.found = true;
    std::vector<glm::vec3> leg{g.position[built.stop_node[0]]};
    std::size_t stage = 1;
    for (const auto& [k, e] : chain) {
        leg.push_back(g.position[g.to[e]]);
        for (; stage < k; ++stage) {
            if (leg.size() > 1) {
                if (!route.points.empty()) route.points.pop_back();  // the leg starts there
                resample(leg, kRouteStepM, route.points);
                leg = {leg.back()};
            }
            if (stage == pickup_stop) route.pickup = route.points.size() - 1;
        }
    }
    return route;
}

}  // namespace hr
