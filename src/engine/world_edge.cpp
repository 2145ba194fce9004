/*
 * Keeps bodies on a terrain with four wall boxes around its square and a floor height below which
 * they are set back on the ground. loaded() has to find the terrain before any of the geometry can
 * be computed; start() gathers the bodies, and on_shown() fixes the floor that late_update()
 * compares them with. The component is registered with the physics backend only while shown.
 */
#include "engine/world_edge.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/context.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/terrain.hpp"

namespace hr {

void WorldEdge::reflect(Reflect<WorldEdge>& r) {
    r.field("wall_height_m", &WorldEdge::wall_height_m, {1, 1000, "m"});
    r.field("wall_thickness_m", &WorldEdge::wall_thickness_m, {0.5, 100, "m"});
    r.field("fall_m", &WorldEdge::fall_m, {1, 1000, "m"});
    r.field("margin_m", &WorldEdge::margin_m, {0, 100, "m"});
}

void WorldEdge::loaded() {
    terrain_ = object().get_component<Terrain>();
    if (!terrain_) throw FieldError("WorldEdge needs a Terrain on its own object");
}

void WorldEdge::start() {
    // Cleared so that a second start does not list bodies twice. A body added to the scene
    // afterwards is not watched.
    bodies_.clear();
    for (const auto& c : scene().components()) {
        if (auto* body = dynamic_cast<RigidBody*>(c.get())) bodies_.push_back(body);
    }
}

void WorldEdge::on_shown() {
    // The ground is made once: its lowest point, a search of every sample, is kept.
    floor_y_ = object().world_position().y + terrain_->min_height() - fall_m;
    backend_ = &ctx().physics;
    backend_->add_edge(*this);
}

void WorldEdge::on_hidden() {
    if (backend_) backend_->remove_edge(*this);
    // Null means not registered, so the destructor does not remove the edge a second time.
    backend_ = nullptr;
}

WorldEdge::~WorldEdge() {
    if (backend_) backend_->remove_edge(*this);
}

std::array<WorldEdge::Wall, 4> WorldEdge::walls() const {
    const glm::vec3 c = object().world_position();
    // For a size of 1000 and walls 4 thick, the side walls are centred 502 from the middle, inner
    // faces at 500, and run 1008 long so that the corners close.
    const float half = terrain_->size * 0.5f, t = wall_thickness_m;
    const float lo = c.y + terrain_->min_height() - fall_m;
    const float hi = c.y + terrain_->max_sample() + wall_height_m;
    const float mid = 0.5f * (lo + hi), tall = hi - lo, across = terrain_->size + 2.0f * t;
    return {{{{c.x - half - 0.5f * t, mid, c.z}, {t, tall, across}},
             {{c.x + half + 0.5f * t, mid, c.z}, {t, tall, across}},
             {{c.x, mid, c.z - half - 0.5f * t}, {across, tall, t}},
             {{c.x, mid, c.z + half + 0.5f * t}, {across, tall, t}}}};
}

float WorldEdge::floor_y() const {
    return floor_y_;
}

glm::vec2 WorldEdge::inside(glm::vec2 at) const {
    const glm::vec3 c = object().world_position();
    // Size 1000 and margin 8 give a reach of 492. On a terrain narrower than two margins it is 0,
    // the middle, since std::clamp needs its low bound not above its high one.
    const float reach = std::max(terrain_->size * 0.5f - margin_m, 0.0f);
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return {c.x, c.z};
    return {std::clamp(at.x, c.x - reach, c.x + reach), std::clamp(at.y, c.z - reach, c.z + reach)};
}

float WorldEdge::ground_y(glm::vec2 at) const {
    const glm::vec3 c = object().world_position();
    return c.y + terrain_->height_at(at.x - c.x, at.y - c.z);
}

void WorldEdge::late_update() {
    const float floor = floor_y();
    for (RigidBody* body : bodies_) {
        // Hidden, massless and kinematic bodies are left where they are, even below the floor.
        if (!body->object().shown() || body->mass <= 0.0f || body->kinematic) continue;
        const float y = body->object().world_position().y;
        if (!(y >= floor)) put_back(*body);  // not a number counts as fallen too
    }
}

void WorldEdge::put_back(RigidBody& fallen) {
    std::vector<RigidBody*> rig = ctx().physics.jointed_with(fallen);
    rig.insert(rig.begin(), &fallen);
    const glm::vec3 at = fallen.object().world_position();
    const glm::vec2 from(at.x, at.z);
    const glm::vec2 to = inside(from);
    // A body fallen at x 510 with a reach of 492 shifts its rig by -18. From a position that is
    // not finite no shift can be derived, so the others stay above their own spots.
    const glm::vec2 shift =
        std::isfinite(from.x) && std::isfinite(from.y) ? to - from : glm::vec2(0);
    for (RigidBody* body : rig) {
        SceneObject& o = body->object();
        const glm::vec3 p = o.world_position();
        // Clamped again for each body, because the shared shift may still leave a long rig's far
        // end outside.
        const glm::vec2 place = inside(glm::vec2(p.x, p.z) + shift);
        // Its box's underside on the ground, or its origin where its box is above it (a truck's
        // wheels hang below its chassis), a hand's breadth up.
        const float lift = std::max(0.5f * body->size.y - body->center.y, 0.0f) + 0.1f;
        // Only the heading survives, pitch and roll are dropped: forward (1, 0, 0) gives a yaw of
        // 90 degrees. A vertical or non-finite forward has no heading and gives 0.
        const glm::vec3 forward = o.world_rotation() * glm::vec3(0, 0, 1);
        const float yaw = std::isfinite(forward.x) && std::isfinite(forward.z) &&
                                  (forward.x != 0.0f || forward.z != 0.0f)
                              ? std::atan2(forward.x, forward.z)
                              : 0.0f;
        o.set_world_position({place.x, ground_y(place) + lift, place.y});
        o.set_world_rotation(glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
    }
    ctx().log.debug("world edge: '" + fallen.object().name() + "' fell below the world (y " +
                    number_text(at.y) + " m) and was put back on the ground with " +
                    std::to_string(rig.size() - 1) + " jointed bod" +
                    (rig.size() == 2 ? "y" : "ies"));
}

}  // namespace hr
