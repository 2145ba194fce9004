/*
 * Ties body and trigger components to the context's physics backend, and implements the backend
 * that has no dynamics. Showing a component registers it and keeps the backend pointer; hiding or
 * destroying it unregisters it, and calls on a body are forwarded only while that pointer is set.
 * A step of OverlapPhysics pairs the registered bodies' boxes with the volumes' boxes, and the
 * tracker compares those pairs with the previous step's to append entry and exit events.
 * Unregistering also clears the object's pairs from the tracker, which holds plain object
 * pointers.
 */
#include "engine/physics.hpp"

#include <algorithm>
#include <cmath>

#include "engine/context.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void RigidBody::reflect(Reflect<RigidBody>& r) {
    r.field("mass", &RigidBody::mass, {0, 200000, "kg"})
        .field("drag", &RigidBody::drag, {0, 100, "1/s"})
        .field("angular_drag", &RigidBody::angular_drag, {0, 100, "1/s"})
        .field("kinematic", &RigidBody::kinematic)
        .field("size", &RigidBody::size, {0, 10000, "m"})
        .field("center", &RigidBody::center, {-1000, 1000, "m"})
        .field("center_of_mass", &RigidBody::center_of_mass, {-1000, 1000, "m"})
        .field("friction", &RigidBody::friction, {0, 10});
}

void RigidBody::on_shown() {
    backend_ = &ctx().physics;
    backend_->add_body(*this);
}

void RigidBody::on_hidden() {
    if (backend_) backend_->remove_body(*this);
    // With the pointer cleared, the destructor does not remove the body a second time.
    backend_ = nullptr;
}

RigidBody::~RigidBody() {
    if (backend_) backend_->remove_body(*this);
}

// While the body is hidden only the field changes, as there is no backend to tell.
void RigidBody::set_kinematic(bool on) {
    kinematic = on;
    if (backend_) backend_->body_changed(*this);
}

void RigidBody::set_drag(float linear, float angular) {
    drag = linear;
    angular_drag = angular;
    if (backend_) backend_->body_changed(*this);
}

void RigidBody::add_impulse(const glm::vec3& world_impulse) {
    if (backend_) backend_->add_impulse(*this, world_impulse);
}

glm::vec3 RigidBody::velocity() const {
    return backend_ ? backend_->velocity(*this) : glm::vec3(0.0f);
}

void TriggerVolume::reflect(Reflect<TriggerVolume>& r) {
    r.field("size", &TriggerVolume::size, {0, 10000, "m"})
        .field("center", &TriggerVolume::center, {-1000, 1000, "m"});
}

void TriggerVolume::on_shown() {
    backend_ = &ctx().physics;
    backend_->add_trigger(*this);
}

void TriggerVolume::on_hidden() {
    if (backend_) backend_->remove_trigger(*this);
    backend_ = nullptr;
}

TriggerVolume::~TriggerVolume() {
    if (backend_) backend_->remove_trigger(*this);
}

void TriggerTracker::update(std::vector<Pair> overlapping_now, std::vector<TriggerEvent>& out) {
    // The set merges equal pairs, which arise if an object has several bodies or volumes, so a
    // crossing gives one event.
    std::set<Pair> now(overlapping_now.begin(), overlapping_now.end());
    // Exits go out before entries: a body that passes from one volume to another within a step
    // leaves the first before it enters the second.
    for (const Pair& p : current_) {
        if (!now.count(p)) out.push_back({p.first, p.second, false});
    }
    for (const Pair& p : now) {
        if (!current_.count(p)) out.push_back({p.first, p.second, true});
    }
    current_ = std::move(now);
}

void TriggerTracker::forget(SceneObject* obj) {
    std::erase_if(current_, [obj](const Pair& p) { return p.first == obj || p.second == obj; });
}

void OverlapPhysics::add_body(RigidBody& body) {
    if (std::find(bodies_.begin(), bodies_.end(), &body) == bodies_.end()) bodies_.push_back(&body);
}

void OverlapPhysics::remove_body(RigidBody& body) {
    std::erase(bodies_, &body);
    // Also reached from ~RigidBody, so object() must still work while the component is being
    // destroyed.
    tracker_.forget(&body.object());
}

void OverlapPhysics::add_trigger(TriggerVolume& volume) {
    if (std::find(volumes_.begin(), volumes_.end(), &volume) == volumes_.end()) {
        volumes_.push_back(&volume);
    }
}

void OverlapPhysics::remove_trigger(TriggerVolume& volume) {
    std::erase(volumes_, &volume);
    tracker_.forget(&volume.object());
}

namespace {
struct Box {
    glm::vec3 lo, hi;
};
// World-space bounds of a box given in an object's frame (its rotation is taken into account by
// enclosing the rotated box).
Box world_box(const SceneObject& obj, const glm::vec3& center, const glm::vec3& size) {
    const glm::quat q = obj.world_rotation();
    const glm::vec3 c = obj.world_position() + q * center;
    const glm::vec3 h = size * 0.5f;
    glm::vec3 ext(0.0f);
    // Each rotated half-axis adds its absolute reach along the world axes. A box of size (4, 2, 2)
    // turned 90 degrees about y has half extents (2, 1, 1) and ends with ext (1, 1, 2).
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 unit(0.0f);
        unit[axis] = 1.0f;
        const glm::vec3 a = glm::abs(q * unit) * h[axis];
        ext += a;
    }
    return {c - ext, c + ext};
}
bool overlaps(const Box& a, const Box& b) {
    // The comparisons include equality, so boxes that only touch count as overlapping.
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y &&
           a.lo.z <= b.hi.z && b.lo.z <= a.hi.z;
}
}  // namespace

void OverlapPhysics::step(double, std::vector<TriggerEvent>& events) {
    std::vector<TriggerTracker::Pair> now;
    for (RigidBody* b : bodies_) {
        const Box bb = world_box(b->object(), b->center, b->size);
        for (TriggerVolume* v : volumes_) {
            // A body does not trigger a volume on its own object.
            if (&v->object() == &b->object()) continue;
            if (overlaps(bb, world_box(v->object(), v->center, v->size))) {
                now.emplace_back(&b->object(), &v->object());
            }
        }
    }
    tracker_.update(std::move(now), events);
}

}  // namespace hr
