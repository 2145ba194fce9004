/*
 * Files the segments of roads' centre lines into a grid, so that a point query reads the entries
 * of a single cell. The constructor enters a segment in every cell its grown bounding box touches,
 * and near() then measures real distances and keeps one hit per road. road_layers() builds such an
 * index for its own use, finds which ribbons overlap and stacks them by list order.
 */
#include "engine/road_index.hpp"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <limits>

#include <glm/common.hpp>

#include "engine/road.hpp"

namespace hr {

namespace {

// A segment's box in the ground plane grown by `reach`, as the cells it covers.
struct CellSpan {
    int x0, z0, x1, z1;  // inclusive
};

}  // namespace

RoadIndex::RoadIndex(std::vector<const Road*> roads, std::vector<float> reach_m, float cell_m)
    : roads_(std::move(roads)), reach_(std::move(reach_m)), cell_m_(std::max(cell_m, 1.0f)) {
    // Roads without a given reach get 0, and surplus values are dropped.
    reach_.resize(roads_.size(), 0.0f);
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        for (const glm::vec3& p : roads_[r]->centre_line()) {
            lo = glm::min(lo, glm::vec2(p.x, p.z) - reach_[r]);
            hi = glm::max(hi, glm::vec2(p.x, p.z) + reach_[r]);
        }
    }
    // The bounds are still inverted here, and cols_ stays 0, which near() takes as an empty grid.
    if (lo.x > hi.x) return;  // no road has a point
    origin_ = lo;
    // The extra column holds the far edge: a width of 64 m in 32 m cells gives 3 columns, so a
    // point exactly at 64 has a cell.
    cols_ = static_cast<int>((hi.x - lo.x) / cell_m_) + 1;
    rows_ = static_cast<int>((hi.y - lo.y) / cell_m_) + 1;
    // The box around a slanted segment also covers cells out of its reach; near() discards those
    // by distance. Clamping keeps rounding at the border inside the grid.
    const auto span_of = [&](const glm::vec3& a, const glm::vec3& b, float reach) {
        const glm::vec2 smin = glm::min(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)) - reach - origin_;
        const glm::vec2 smax = glm::max(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)) + reach - origin_;
        return CellSpan{std::clamp(static_cast<int>(smin.x / cell_m_), 0, cols_ - 1),
                        std::clamp(static_cast<int>(smin.y / cell_m_), 0, rows_ - 1),
                        std::clamp(static_cast<int>(smax.x / cell_m_), 0, cols_ - 1),
                        std::clamp(static_cast<int>(smax.y / cell_m_), 0, rows_ - 1)};
    };
    for (std::size_t r = 0; r < roads_.size(); ++r) {
        const std::vector<glm::vec3>& line = roads_[r]->centre_line();
        // A road with a single sample widens the bounds but adds no segment, so queries do not
        // find it.
        for (std::size_t s = 0; s + 1 < line.size(); ++s) {
            const glm::vec3 &a = line[s], &b = line[s + 1];
            const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
            segments_.push_back({a.x, a.z, dx, dz, len2 > 0.0f ? 1.0f / len2 : 0.0f, a.y, b.y - a.y,
                                 static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(s)});
        }
    }
    // Two passes, counting then filling, so every cell's entries lie together in one array.
    std::vector<std::uint32_t> count(static_cast<std::size_t>(cols_ * rows_) + 1, 0);
    // After the first pass the counts become start offsets: counts 2, 0, 3 give first_ 0, 2, 2, 5,
    // where the last is the end of the final cell. The counts are then zeroed and serve as fill
    // positions in the second pass. Segments are visited in road order both times, which is what
    // groups a cell's entries by road.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const Segment& g = segments_[i];
            const glm::vec3 a(g.ax, 0.0f, g.az), b(g.ax + g.dx, 0.0f, g.az + g.dz);
            const CellSpan c = span_of(a, b, reach_[g.road]);
            for (int z = c.z0; z <= c.z1; ++z) {
                for (int x = c.x0; x <= c.x1; ++x) {
                    const auto cell = static_cast<std::size_t>(z * cols_ + x);
                    if (pass == 0)
                        ++count[cell];
                    else
                        entries_[first_[cell] + count[cell]++] = static_cast<std::uint32_t>(i);
                }
            }
        }
        if (pass == 0) {
            first_.assign(count.size(), 0);
            for (std::size_t c = 1; c < count.size(); ++c)
                first_[c] = first_[c - 1] + count[c - 1];
            entries_.resize(first_.back());
            std::fill(count.begin(), count.end(), 0);
        }
    }
}

void RoadIndex::near(float x, float z, std::vector<RoadHit>& out) const {
    out.clear();
    if (cols_ == 0) return;
    // A plain cast would round -0.5 up to 0 and put a point just outside the grid into its first
    // column.
    const int cx = static_cast<int>(std::floor((x - origin_.x) / cell_m_));
    const int cz = static_cast<int>(std::floor((z - origin_.y) / cell_m_));
    if (cx < 0 || cz < 0 || cx >= cols_ || cz >= rows_) return;
    const auto cell = static_cast<std::size_t>(cz * cols_ + cx);
    for (std::uint32_t e = first_[cell]; e < first_[cell + 1]; ++e) {
        const Segment& g = segments_[entries_[e]];
        // For a segment of no length inv_len2 is 0, so t is 0 and the distance is taken to its
        // start.
        const float t =
            std::clamp(((x - g.ax) * g.dx + (z - g.az) * g.dz) * g.inv_len2, 0.0f, 1.0f);
        const float ex = x - (g.ax + t * g.dx), ez = z - (g.az + t * g.dz);
        const float d2 = ex * ex + ez * ez;
        const float reach = reach_[g.road];
        if (d2 > reach * reach) continue;
        const float d = std::sqrt(d2);  // hypot's care for overflow costs here
        // Entries of one road lie together, so its best hit so far is the last one out.
        if (!out.empty() && out.back().road == g.road) {
            // On equal distances the earlier segment stays.
            if (d < out.back().distance) out.back() = {g.road, d, g.ay + t * g.dy, g.index, t};
        } else {
            out.push_back({g.road, d, g.ay + t * g.dy, g.index, t});
        }
    }
}

std::vector<int> road_layers(const std::vector<const Road*>& roads) {
    float widest = 0.0f;
    for (const Road* r : roads)
        widest = std::max(widest, r->width);
    std::vector<float> reach;
    // Wide enough for whichever road it is paired with: with widths 8 and 12, the narrower road
    // gets a reach of 10, half their sum. The test on the hits below narrows this to the actual
    // pair.
    for (const Road* r : roads)
        reach.push_back(0.5f * (r->width + widest));
    const RoadIndex index(roads, reach);
    // Which later roads each road's ribbon meets: where a centre line comes within half the two
    // widths of another's.
    std::vector<std::vector<std::size_t>> under(roads.size());
    std::vector<RoadHit> hits;
    for (std::size_t b = 0; b < roads.size(); ++b) {
        for (const glm::vec3& p : roads[b]->centre_line()) {
            index.near(p.x, p.z, hits);
            for (const RoadHit& h : hits) {
                // Only earlier roads are recorded as lying over b, so links run from a lower index
                // to a higher one and cannot form a cycle. Ribbons whose edges just touch do not
                // count.
                if (h.road >= b || h.distance >= 0.5f * (roads[h.road]->width + roads[b]->width))
                    continue;
                if (std::find(under[h.road].begin(), under[h.road].end(), b) == under[h.road].end())
                    under[h.road].push_back(b);
            }
        }
    }
    std::vector<int> layers(roads.size(), 0);
    // Going from last to first, the layers of all later roads are final when they are read. If
    // road 0 overlaps 1 and 1 overlaps 2, the layers come out as 2, 1, 0.
    for (std::size_t i = roads.size(); i-- > 0;) {
        for (std::size_t b : under[i])
            layers[i] = std::max(layers[i], layers[b] + 1);
    }
    return layers;
}

}  // namespace hr
