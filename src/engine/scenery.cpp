/*
 * Turns a prop's records from the scene file into checked parts, world matrices for its copies and
 * world colliders. loaded() validates the data first; copies() later gathers spots as (world x,
 * world z, yaw) from the placements, the scattered areas and the road, sets them on the ground and
 * keeps the result until loaded() runs again. colliders() multiplies those matrices with the
 * parts. Since the matrices are kept, the object, roads and terrain must be in place before the
 * first call. Showing the component registers it with physics, and hiding or destroying it takes
 * it off again.
 */
#include "engine/scenery.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "engine/context.hpp"
#include "engine/mesh.hpp"
#include "engine/physics.hpp"
#include "engine/road_index.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/terrain.hpp"

namespace hr {

// `parts` and `scatter` are raw JSON and get no range here; loaded() checks them key by key. It
// also narrows along_every_m, whose range here still admits values between 0 and 0.5.
void Scenery::reflect(Reflect<Scenery>& r) {
    r.field("parts", &Scenery::parts);
    r.field("placements", &Scenery::placements, {-100000, 100000, "m (x, z), deg (yaw)"});
    r.field("scatter", &Scenery::scatter);
    r.field("along_road", &Scenery::along_road).optional();
    r.field("along_every_m", &Scenery::along_every_m, {0, 10000, "m"});
    r.field("along_offset_m", &Scenery::along_offset_m, {-1000, 1000, "m"});
    r.field("along_from_m", &Scenery::along_from_m, {0, 1000000, "m"});
    r.field("along_to_m", &Scenery::along_to_m, {0, 1000000, "m"});
    r.field("on_ground", &Scenery::on_ground);
    r.field("view_m", &Scenery::view_m, {1, 20000, "m"});
    // The limit of 0.5 keeps the scale of a copy at 0.5 or more, so colliders() can divide by it.
    r.field("scale_jitter", &Scenery::scale_jitter, {0, 0.5});
    r.field("casts_shadow", &Scenery::casts_shadow);
    r.field("instanced", &Scenery::instanced);
}

namespace {

using nlohmann::json;

// Reads one part record, key by key, refusing what is missing, misspelt or out of range.
class PartReader {
  public:
    // `at_` leaves its quote open, as in "field 'parts[2]", so that fail() can add the key before
    // closing it. The record is held by reference, so a reader must not outlive the JSON it reads.
    PartReader(const json& record, std::size_t index, const Scene& scene)
        : record_(record), at_("field 'parts[" + std::to_string(index) + "]") {
        // Must come before a key is looked up, since read() relies on having an object.
        if (!record.is_object()) fail("", "needs an object {...}");
        scene_ = &scene;
    }

    // Each known key goes through take(), which notes it as seen; what is left unseen at the end
    // is refused. A new field must be fetched the same way, or records that use it will be
    // rejected as misspelt.
    Scenery::Part read() {
        Scenery::Part p;
        p.shape = text("shape");
        if (!is_mesh_shape(p.shape)) fail("shape", "'" + p.shape + "' is not a shape");
        // The only vector that must be given. Its lower bound of 0.01 rules out flat or inverted
        // parts.
        p.size_m = vec3("size_m", p.size_m, true, 0.01f, 1000.0f);
        p.position_m = vec3("position_m", p.position_m, false, -1000.0f, 1000.0f);
        p.rotation_deg = vec3("rotation_deg", p.rotation_deg, false, -360.0f, 360.0f);
        const std::string material = text("material");
        // The part keeps the scene's material by pointer and does not own it.
        p.material = scene_->find_material(material);
        if (!p.material) fail("material", "names a missing material '" + material + "'");
        if (const json* v = take("segments")) {
            if (!v->is_number_integer() || v->get<int>() < 0 || v->get<int>() > 64)
                fail("segments", "needs a whole number from 0 to 64");
            p.segments = v->get<int>();
        }
        if (const json* v = take("uv_scale")) {
            if (!v->is_array() || v->size() != 2 || !number_in((*v)[0], 0.01f, 100.0f) ||
                !number_in((*v)[1], 0.01f, 100.0f))
                fail("uv_scale", "needs two numbers [u, v] from 0.01 to 100");
            p.uv_scale = {(*v)[0].get<float>(), (*v)[1].get<float>()};
        }
        if (const json* v = take("collider")) {
            if (!v->is_boolean()) fail("collider", "needs true or false");
            p.collider = v->get<bool>();
        }
        // Has to run after all the reads, because `seen_` is complete only then.
        for (auto it = record_.begin(); it != record_.end(); ++it) {
            if (!seen_.count(it.key())) fail(it.key(), "is not a part's field");
        }
        return p;
    }

  private:
    // An empty key blames the whole record: "field 'parts[2]' needs an object {...}" instead of
    // "field 'parts[2].shape' is not set".
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        throw FieldError(at_ + (key.empty() ? "" : "." + key) + "' " + what);
    }
    // Marks the key even when it is absent and returns null then, which lets optional fields keep
    // the defaults of Part.
    const json* take(const std::string& key) {
        seen_.insert(key);
        const auto it = record_.find(key);
        return it == record_.end() ? nullptr : &*it;
    }
    // Compares as float, the type the bounds have and the value is stored in, so a bound written
    // in the file, such as 0.01, is itself accepted.
    static bool number_in(const json& v, float lo, float hi) {
        return v.is_number() && v.get<float>() >= lo && v.get<float>() <= hi;
    }
    std::string text(const std::string& key) {
        const json* v = take(key);
        if (!v) fail(key, "is not set");
        if (!v->is_string()) fail(key, "needs a text");
        return v->get<std::string>();
    }
    // The fallback is returned unchecked; the bounds apply to values from the file.
    glm::vec3 vec3(const std::string& key, glm::vec3 fallback, bool required, float lo, float hi) {
        const json* v = take(key);
        if (!v) {
            if (required) fail(key, "is not set");
            return fallback;
        }
        if (!v->is_array() || v->size() != 3 || !number_in((*v)[0], lo, hi) ||
            !number_in((*v)[1], lo, hi) || !number_in((*v)[2], lo, hi)) {
            fail(key,
                 "needs three numbers from " + std::to_string(lo) + " to " + std::to_string(hi));
        }
        return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
    }

    const json& record_;
    std::string at_;
    const Scene* scene_ = nullptr;
    std::set<std::string> seen_;
};

// A repeatable value in [0, 1) for copy `i`, so a copy keeps its size from run to run.
float copy_unit(std::size_t i) {
    // Unsigned arithmetic wraps by definition, so the result is the same on every platform. It
    // depends on the index alone.
    auto h = static_cast<std::uint32_t>(i) * 0x9E3779B1u + 0x7F4A7C15u;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h = (h ^ (h >> 12)) * 0x297A2D39u;
    h ^= h >> 15;
    // 24 bits are as many as a float holds exactly, so the largest result is just under 1.
    // Dividing all 32 bits could round up to 1.
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000);
}

// Roll acts first, then pitch, then yaw. Both part_transform() and colliders() use it, which keeps
// a part and its collider turned alike.
glm::quat yaw_pitch_roll(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

}  // namespace

void Scenery::read_areas() {
    // A single area may be written without the list brackets; it is wrapped here so that the loop
    // sees one form.
    const json list = scatter.is_object() ? json::array({scatter}) : scatter;
    if (!list.is_array()) throw FieldError("field 'scatter' needs a list of areas");
    // Emptied first, so that loading again replaces the areas instead of adding to them.
    areas_.clear();
    std::size_t total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& a = list[i];
        const std::string at = "field 'scatter[" + std::to_string(i) + "]";
        if (!a.is_object()) throw FieldError(at + "' needs an object {...}");
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (it.key() != "area" && it.key() != "count" && it.key() != "seed" &&
                it.key() != "clear_m")
                throw FieldError(at + "." + it.key() + "' is not an area's field");
        }
        // A missing "area" becomes null and fails the same test as a malformed one. The corners
        // may be given in either order; add_scattered() sorts them.
        const json* rect = a.contains("area") ? &a["area"] : nullptr;
        const auto in_world = [](const json& v) {
            return v.is_number() && range_refusal(v.get<double>(), kWorldRange).empty();
        };
        if (!rect || !rect->is_array() || rect->size() != 4 ||
            !std::all_of(rect->begin(), rect->end(), in_world))
            throw FieldError(at + ".area' needs four numbers [x0, z0, x1, z1] within " +
                             range_text(kWorldRange));
        // Whole numbers are checked before they are narrowed to an int.
        const json count = a.value("count", json());
        // A missing count is a JSON null and is refused here too. Checking as a double matters for
        // large values: 4294967297 could narrow to 1 and pass for a valid count.
        if (!count.is_number_integer() || !range_refusal(count.get<double>(), {1, 20000}).empty())
            throw FieldError(at + ".count' needs a whole number from 1 to 20000");
        const json seed = a.value("seed", json(1));
        if (!seed.is_number_integer() || !range_refusal(seed.get<double>(), kInt32Range).empty())
            throw FieldError(at + ".seed' needs a whole number of 32 bits");
        const json clear = a.value("clear_m", json(4.0));
        if (!clear.is_number() || clear.get<float>() < 0.0f || clear.get<float>() > 500.0f)
            throw FieldError(at + ".clear_m' needs a number from 0 to 500");
        total += count.get<std::size_t>();
        areas_.push_back({glm::vec4((*rect)[0].get<float>(), (*rect)[1].get<float>(),
                                    (*rect)[2].get<float>(), (*rect)[3].get<float>()),
                          count.get<int>(), seed.get<int>(), clear.get<float>()});
    }
    // The requested counts share one limit with the listed placements: 15000 placements leave room
    // for 5000 scattered copies.
    if (total + placements.size() > kMaxSceneryPlacements) {
        throw FieldError("field 'scatter': " + std::to_string(total + placements.size()) +
                         " copies in all, at most " + std::to_string(kMaxSceneryPlacements));
    }
}

// Runs the checks that reflection cannot express, and throws FieldError at the first that fails.
// The list sizes are tested before the parts are read, so an oversized list is refused without
// work on its records.
void Scenery::loaded() {
    if (!parts.is_array()) throw FieldError("field 'parts' needs a list of parts");
    if (parts.size() > kMaxSceneryParts) {
        throw FieldError("field 'parts': " + std::to_string(parts.size()) + " parts, at most " +
                         std::to_string(kMaxSceneryParts));
    }
    if (placements.size() > kMaxSceneryPlacements) {
        throw FieldError("field 'placements': " + std::to_string(placements.size()) +
                         " placements, at most " + std::to_string(kMaxSceneryPlacements));
    }
    parts_.clear();
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts_.push_back(PartReader(parts[i], i, scene()).read());
    read_areas();
    // 0 is none; otherwise copies at least half a metre apart.
    if (along_every_m != 0.0f && along_every_m < 0.5f) {
        throw FieldError("field 'along_every_m': " + number_text(along_every_m) +
                         " is outside 0.5 to 10000 m (or 0: none)");
    }
    // An object without a Road component is refused as well as a missing one. With a spacing of 0
    // the road is not looked at.
    if (along_every_m > 0.0f && (!along_road || !along_road->get_component<Road>()))
        throw FieldError("field 'along_road' must name a road when along_every_m is set");
    // The cached matrices belong to the old data; the next copies() call rebuilds them.
    copies_made_ = false;
}

// The backend is remembered so that on_hidden() and the destructor leave the very one that was
// joined, without going through ctx() again.
void Scenery::on_shown() {
    backend_ = &ctx().physics;
    backend_->add_scenery(*this);
}

void Scenery::on_hidden() {
    if (backend_) backend_->remove_scenery(*this);
    // Cleared so that a second call, or the destructor later, does not remove the component twice.
    backend_ = nullptr;
}

// Covers a component destroyed while still shown, which would otherwise stay registered after its
// memory is gone.
Scenery::~Scenery() {
    if (backend_) backend_->remove_scenery(*this);
}

// The square is centred on the terrain object and lies along the world axes, edges included: size
// 200 at x = 50 covers x from -50 to 150. Where terrains overlap, the first in the scene's
// component order wins.
const Terrain* terrain_under(const Scene& scene, float x, float z) {
    for (const auto& c : scene.components()) {
        const auto* t = dynamic_cast<const Terrain*>(c.get());
        if (!t) continue;
        const glm::vec3 o = t->object().world_position();
        const float half = t->size * 0.5f;
        if (std::abs(x - o.x) <= half && std::abs(z - o.z) <= half) return t;
    }
    return nullptr;
}

namespace {

// A repeatable value in [0, 1) for a cell of a scattered area.
float cell_unit(int seed, int i, int j, int k) {
    // `k` selects separate values for one cell: add_scattered() uses 0 for x, 1 for z and 2 for
    // the turn. The casts to unsigned make the products wrap, where signed overflow would be
    // undefined.
    std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(i) * 0x85EBCA77u + static_cast<std::uint32_t>(k) * 0x165667B1u;
    h = (h ^ (h >> 15)) * 0xC2B2AE3Du;
    h ^= static_cast<std::uint32_t>(j) * 0x27D4EB2Fu;
    h = (h ^ (h >> 13)) * 0x165667B1u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000);
}

// Roads with fewer than two points have no segment to measure from and are left out. The order
// matters to callers, because a RoadHit refers to its road by position in this list.
std::vector<const Road*> roads_of(const Scene& scene) {
    std::vector<const Road*> out;
    for (const auto& c : scene.components()) {
        if (const auto* r = dynamic_cast<const Road*>(c.get())) {
            if (r->centre_line().size() >= 2) out.push_back(r);
        }
    }
    return out;
}

// A road index that finds a road within its half width plus `margin` of a point.
RoadIndex index_beyond_edges(const std::vector<const Road*>& roads, float margin) {
    // Holds one reach per road, in the same order as `roads`.
    std::vector<float> reach;
    for (const Road* r : roads)
        reach.push_back(r->width * 0.5f + margin);
    return RoadIndex(roads, reach);
}

// Finds where the local +z axis points in the ground plane: +z gives 0 degrees and +x gives 90.
// Pitch and roll of the object are dropped, so copies stand upright.
float yaw_of(const glm::quat& q) {
    const glm::vec3 f = q * glm::vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
}

}  // namespace

// Lays a grid over each area and puts one copy in each cell. A cell too close to a road stays
// empty and is not made up for elsewhere, so an area crossed by roads ends up with fewer copies
// than asked for.
void Scenery::add_scattered(std::vector<glm::vec3>& spots) const {
    if (areas_.empty()) return;
    const glm::vec3 origin = object().world_position();
    const glm::quat turn = object().world_rotation();
    const std::vector<const Road*> roads = roads_of(scene());
    std::vector<RoadHit> near;
    // One index for every area, reaching as far as the widest clearance; each area then keeps
    // to its own.
    float widest = 0.0f;
    for (const Area& a : areas_)
        widest = std::max(widest, a.clear_m);
    const float radius = footprint_radius();
    const RoadIndex index = index_beyond_edges(roads, widest + radius);
    for (const Area& a : areas_) {
        const float w = std::abs(a.rect.z - a.rect.x), h = std::abs(a.rect.w - a.rect.y);
        // The side of a square cell that would give `count` cells. An area of 100 by 50 with count
        // 50 gives 10, so 10 columns and 5 rows. Rounding makes the count approximate: 100 by 100
        // with 120 gives 11 by 11, or 121. The floor of 1 keeps the side above zero for an area
        // without width or height.
        const float cell = std::sqrt(std::max(w * h, 1.0f) / static_cast<float>(a.count));
        const int cols = std::max(1, static_cast<int>(std::lround(w / cell)));
        const int rows = std::max(1, static_cast<int>(std::lround(h / cell)));
        const glm::vec2 lo(std::min(a.rect.x, a.rect.z), std::min(a.rect.y, a.rect.w));
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < cols; ++i) {
                // The random part moves the copy within its own cell: with w = 100 and 10 columns,
                // i = 2 and a value of 0.5 give lo.x + 25.
                const float x = lo.x + (static_cast<float>(i) + cell_unit(a.seed, i, j, 0)) * w /
                                           static_cast<float>(cols);
                const float z = lo.y + (static_cast<float>(j) + cell_unit(a.seed, i, j, 1)) * h /
                                           static_cast<float>(rows);
                const glm::vec3 at = origin + turn * glm::vec3(x, 0.0f, z);
                index.near(at.x, at.z, near);
                // The index reaches as far as the widest clearance, so its hits are measured again
                // for this area. For a road 8 m wide, clear_m 4 and a radius of 1, copies nearer
                // than 9 m to the centre line are dropped.
                if (std::any_of(near.begin(), near.end(), [&](const RoadHit& hit) {
                        return hit.distance < roads[hit.road]->width * 0.5f + a.clear_m + radius;
                    }))
                    continue;
                // `k` is 2 here, so the turn does not follow from the position in the cell.
                spots.push_back({at.x, at.z, yaw_of(turn) + 360.0f * cell_unit(a.seed, i, j, 2)});
            }
        }
    }
}

// Walks the centre line in the ground plane, ignoring height, and sets a spot each time the
// distance reaches `next`. Spots on a road are skipped but still use up their step, so the rest
// keep their places.
void Scenery::add_along(std::vector<glm::vec3>& spots) const {
    if (along_every_m <= 0.0f || !along_road) return;
    const Road* road = along_road->get_component<Road>();
    if (!road) return;
    const std::vector<glm::vec3>& line = road->centre_line();
    // Other roads keep the whole prop off them; its own road only its middle (it stands beside
    // it by the offset).
    std::vector<const Road*> others = roads_of(scene());
    // The prop's own road is taken out here and tested apart below; with the full footprint as
    // margin, a wide prop close beside it would be refused.
    std::erase(others, road);
    // The whole margin is built into the reach, so one hit is enough to refuse a spot and no
    // distance has to be compared.
    const RoadIndex index = index_beyond_edges(others, footprint_radius() + 0.3f);
    // Beside a straight road 8 m wide the reach is 4.3 m: an offset of 4.5 is kept and one of 4 is
    // dropped.
    const RoadIndex own = index_beyond_edges({road}, 0.3f);
    std::vector<RoadHit> near, on_own;
    float walked = 0.0f;  // along the line up to line[i]
    float next = along_from_m;
    for (std::size_t i = 0; i + 1 < line.size() && next <= along_to_m; ++i) {
        const glm::vec2 a(line[i].x, line[i].z), b(line[i + 1].x, line[i + 1].z);
        const float seg = glm::distance(a, b);
        // `next` carries over from one segment to the next, so bends do not disturb the spacing:
        // every 10 m over two segments of 25 m gives 0, 10 and 20 on the first and starts the
        // second at 5 m. A repeated point has length 0 and is passed over, which avoids the
        // division by zero below.
        for (; seg > 0.0f && next <= walked + seg && next <= along_to_m; next += along_every_m) {
            const glm::vec2 d = (b - a) / seg;
            const glm::vec2 left(d.y, -d.x);  // a truck going along d has its left here
            const glm::vec2 at = a + d * (next - walked) + left * along_offset_m;
            index.near(at.x, at.y, near);
            own.near(at.x, at.y, on_own);
            if (!near.empty() || !on_own.empty()) continue;
            // Uses the same angle convention as yaw_of(). The line is already in world space, so
            // the object's own turn is not added.
            spots.push_back({at.x, at.y, glm::degrees(std::atan2(d.x, d.y))});
        }
        walked += seg;
    }
}

// Takes the centre's distance from the prop's origin plus half the diagonal of the part, which
// covers it at every yaw. A centre at (3, 4) with a size of 6 by 8 gives 5 + 5 = 10, and a jitter
// of 0.1 makes that 11. It reads parts_, so it is meaningful only after loaded().
float Scenery::footprint_radius() const {
    float r = 0.0f;
    for (const Part& p : parts_) {
        r = std::max(r, std::hypot(p.position_m.x, p.position_m.z) +
                            0.5f * std::hypot(p.size_m.x, p.size_m.z));
    }
    return r * (1.0f + scale_jitter);
}

// Fills the cache on the first call despite being const. The reference stays tied to the
// component, and the vector is refilled in place after another loaded(). Moving the object or
// changing a road does not refresh it.
const std::vector<glm::mat4>& Scenery::copies() const {
    if (copies_made_) return copies_;
    copies_made_ = true;
    copies_.clear();
    const SceneObject& o = object();
    const glm::vec3 origin = o.world_position();
    const glm::quat turn = o.world_rotation();
    // Every copy as world x, z and yaw first.
    std::vector<glm::vec3> spots;
    for (const glm::vec3& p : placements) {
        // A placement is (x, z, yaw), so p.y is the z coordinate and p.z the angle.
        const glm::vec3 at = origin + turn * glm::vec3(p.x, 0.0f, p.y);
        spots.push_back({at.x, at.z, yaw_of(turn) + p.z});
    }
    // The order of the sources fixes the index of each copy, and copy_unit() derives the scale
    // from it. Adding one placement therefore changes the sizes of the copies that follow.
    add_scattered(spots);
    add_along(spots);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        glm::vec3 at(spots[i].x, origin.y, spots[i].y);
        if (on_ground) {
            // Where no terrain lies below, the copy keeps the object's height. height_at() is
            // asked with coordinates relative to the terrain object, and its result is raised by
            // that object's y.
            if (const Terrain* t = terrain_under(scene(), at.x, at.z)) {
                const glm::vec3 g = t->object().world_position();
                at.y = g.y + t->height_at(at.x - g.x, at.z - g.z);
            }
        }
        // Maps [0, 1) to [-1, 1): with a jitter of 0.2, a value of 0.75 gives a scale of 1.1 and 0
        // gives 0.8.
        const float scale = 1.0f + scale_jitter * (2.0f * copy_unit(i) - 1.0f);
        const glm::quat q = glm::angleAxis(glm::radians(spots[i].z), glm::vec3(0, 1, 0));
        // Read from the right: scaled and turned about the prop's origin first, then moved. In
        // another order the spot itself would be scaled or turned.
        copies_.push_back(glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(q) *
                          glm::scale(glm::mat4(1.0f), glm::vec3(scale)));
    }
    return copies_;
}

// Leaves size_m out, so whoever draws the part must apply its size separately.
glm::mat4 part_transform(const Scenery::Part& part) {
    return glm::translate(glm::mat4(1.0f), part.position_m) *
           glm::mat4_cast(yaw_pitch_roll(part.rotation_deg));
}

std::vector<Scenery::Collider> Scenery::colliders() const {
    std::vector<Collider> out;
    for (const glm::mat4& copy : copies()) {
        // Copies are turned and scaled evenly, never sheared: the scale is the length of a column.
        const float scale = glm::length(glm::vec3(copy[0]));
        // The scale is divided out first, because quat_cast() expects a pure rotation.
        const glm::quat turn = glm::quat_cast(glm::mat3(copy) / scale);
        for (const Part& part : parts_) {
            if (!part.collider) continue;
            Collider c;
            c.shape = part.shape;
            // Goes through the full matrix, so the part's distance from the prop's origin grows
            // with the copy's scale, as its size does in the next step.
            c.centre = glm::vec3(copy * glm::vec4(part.position_m, 1.0f));
            c.size = part.size_m * scale;
            // The part turns in the prop's frame first and the copy's yaw follows, matching the
            // copy's matrix times part_transform().
            c.rotation = turn * yaw_pitch_roll(part.rotation_deg);
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace hr
