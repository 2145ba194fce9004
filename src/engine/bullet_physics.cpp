#include "engine/bullet_physics.hpp"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/bullet_convert.hpp"
#include "engine/context.hpp"
#include "engine/scene_object.hpp"
#include "engine/scenery.hpp"
#include "engine/terrain.hpp"
#include "engine/world_edge.hpp"

namespace hr {

namespace {

// Our drag is a rate (1/s: velocity falls by e^-drag each second); Bullet's damping is the
// fraction of velocity lost per second.
btScalar damping_of(float drag) {
    const float d = 1.0f - std::exp(-std::max(drag, 0.0f));
    return std::clamp(d, 0.0f, 1.0f);
}

// Collision groups: sensors see moving bodies only; static ground never tests against static or
// kinematic things.
constexpr int kGroupDynamic = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStatic = btBroadphaseProxy::StaticFilter;
constexpr int kGroupKinematic = btBroadphaseProxy::KinematicFilter;
constexpr int kGroupSensor = btBroadphaseProxy::SensorTrigger;
constexpr int kMaskAll = btBroadphaseProxy::AllFilter;

bool same_pose(const glm::vec3& p0, const glm::quat& q0, const glm::vec3& p1, const glm::quat& q1) {
    constexpr float kPosEps = 1e-4f;  // m: far above the rounding of parent transforms
    return glm::all(glm::lessThan(glm::abs(p0 - p1), glm::vec3(kPosEps))) &&
           std::abs(glm::dot(q0, q1)) > 1.0f - 1e-6f;
}

}  // namespace

// Bullet's default pools hold 4,096 contact manifolds and collision algorithms each (about
// 4 MiB, made up front in every scene, menus too); a rig among props needs a few dozen, and the
// pools grow from the heap past their size.
btDefaultCollisionConstructionInfo small_pools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

struct BulletPhysics::World {
    btDefaultCollisionConfiguration config{small_pools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btGhostPairCallback ghost_pairs;
};

struct BulletPhysics::Body {
    RigidBody* component = nullptr;
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btCompoundShape shape{false, 1};
    std::unique_ptr<btRigidBody> body;
    glm::vec3 com{0.0f};  // centre of mass in the object's frame
    glm::vec3 last_position{0.0f};
    glm::quat last_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool in_world = false;

    btTransform transform_from_object() const {
        const SceneObject& o = component->object();
        const glm::quat q = o.world_rotation();
        return btTransform(to_bt(q), to_bt(o.world_position() + q * com));
    }
};

struct BulletPhysics::Volume {
    TriggerVolume* component = nullptr;
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btCompoundShape shape{false, 1};
    btPairCachingGhostObject ghost;
};

struct BulletPhysics::Ground {
    const Terrain* terrain = nullptr;
    std::vector<float> heights;  // Bullet reads these in place for the life of the shape
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    std::unique_ptr<btRigidBody> body;
};

// A scenery's colliders, one static body for each cell of the ground they stand in: one body
// for props spread over the whole world would overlap every vehicle in the broadphase, so every
// wheel's ray and every contact test would search all of them each step.
struct BulletPhysics::Props {
    const Scenery* scenery = nullptr;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

struct BulletPhysics::Walls {
    const WorldEdge* edge = nullptr;
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
};

BulletPhysics::BulletPhysics(int rate_hz) : rate_hz_(rate_hz), parts_(std::make_unique<World>()) {
    parts_->broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(
        &parts_->ghost_pairs);
    world_ = new btDiscreteDynamicsWorld(&parts_->dispatcher, &parts_->broadphase, &parts_->solver,
                                         &parts_->config);
    world_->setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Only moving bodies get their bounds recomputed each step; the ground and the props never
    // move, and a body that code moves gets its bounds at once (`place`).
    world_->setForceUpdateAllAabbs(false);
}

BulletPhysics::~BulletPhysics() {
    // Constraints and actions belong to the vehicle code, which removes them as its components
    // go; whatever is left is only unlinked here.
    for (int i = world_->getNumConstraints() - 1; i >= 0; --i) {
        world_->removeConstraint(world_->getConstraint(i));
    }
    for (auto& b : bodies_) {
        if (b->in_world) world_->removeRigidBody(b->body.get());
        b->component->backend_handle = nullptr;
    }
    for (auto& v : volumes_) {
        world_->removeCollisionObject(&v->ghost);
        v->component->backend_handle = nullptr;
    }
    for (auto& g : grounds_)
        world_->removeRigidBody(g->body.get());
    for (auto& p : props_)
        for (auto& body : p->bodies)
            world_->removeRigidBody(body.get());
    for (auto& w : walls_)
        world_->removeRigidBody(w->body.get());
    delete world_;
}

BulletPhysics* BulletPhysics::of(Context& ctx) {
    return dynamic_cast<BulletPhysics*>(&ctx.physics);
}

bool BulletPhysics::is_sensor(const btCollisionObject& object) {
    return (object.getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

BulletPhysics::Body* BulletPhysics::find(const RigidBody& body) const {
    return static_cast<Body*>(body.backend_handle);
}

btRigidBody* BulletPhysics::bullet_body(const RigidBody& body) const {
    const Body* b = find(body);
    return b ? b->body.get() : nullptr;
}

void BulletPhysics::add_body(RigidBody& rb) {
    if (find(rb)) return;
    auto b = std::make_unique<Body>();
    b->component = &rb;
    b->com = rb.center_of_mass;
    b->box = btBoxShape(to_bt(glm::max(rb.size, glm::vec3(0.02f)) * 0.5f));
    b->shape.addChildShape(
        btTransform(btQuaternion::getIdentity(), to_bt(rb.center - rb.center_of_mass)), &b->box);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &b->shape);
    info.m_friction = rb.friction;
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setWorldTransform(b->transform_from_object());
    b->body->setUserPointer(&rb);
    b->last_position = rb.object().world_position();
    b->last_rotation = rb.object().world_rotation();
    rb.backend_handle = b.get();
    apply_kind(*b);
    bodies_.push_back(std::move(b));
}

void BulletPhysics::apply_kind(Body& b) {
    RigidBody& rb = *b.component;
    btRigidBody& body = *b.body;
    if (b.in_world) world_->removeRigidBody(&body);
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    int group = kGroupDynamic, mask = kMaskAll;
    if (rb.mass <= 0.0f) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        group = kGroupStatic;
        mask = kGroupDynamic;
        body.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
    } else if (rb.kinematic) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        group = kGroupKinematic;
        mask = kMaskAll & ~(kGroupStatic | kGroupKinematic);
        body.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        body.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
        body.setActivationState(DISABLE_DEACTIVATION);
        // It stays where its object is now, and follows it from here on.
        body.setWorldTransform(b.transform_from_object());
    } else {
        btVector3 inertia;
        b.shape.calculateLocalInertia(rb.mass, inertia);
        body.setMassProps(rb.mass, inertia);
        if (body.getActivationState() == DISABLE_DEACTIVATION)
            body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    body.setCollisionFlags(flags);
    body.setDamping(damping_of(rb.drag), damping_of(rb.angular_drag));
    body.updateInertiaTensor();
    world_->addRigidBody(&body, group, mask);
    b.in_world = true;
}

void BulletPhysics::remove_body(RigidBody& rb) {
    Body* b = find(rb);
    if (!b) return;
    // Joints to this body go with it (their owners notice and let go of them).
    btRigidBody& body = *b->body;
    while (body.getNumConstraintRefs() > 0)
        world_->removeConstraint(body.getConstraintRef(0));
    if (b->in_world) world_->removeRigidBody(&body);
    rb.backend_handle = nullptr;
    tracker_.forget(&rb.object());
    std::erase_if(bodies_, [b](const auto& p) { return p.get() == b; });
}

void BulletPhysics::body_changed(RigidBody& rb) {
    Body* b = find(rb);
    if (!b) return;
    const bool was_kinematic = b->body->isKinematicObject();
    if (was_kinematic != rb.kinematic || b->body->isStaticObject() != (rb.mass <= 0.0f)) {
        apply_kind(*b);
    } else {
        b->body->setDamping(damping_of(rb.drag), damping_of(rb.angular_drag));
    }
}

void BulletPhysics::add_impulse(RigidBody& rb, const glm::vec3& world_impulse) {
    Body* b = find(rb);
    if (!b || rb.kinematic || rb.mass <= 0.0f) return;  // kinematic bodies ignore forces
    b->body->activate(true);
    b->body->applyCentralImpulse(to_bt(world_impulse));
}

glm::vec3 BulletPhysics::velocity(const RigidBody& rb) const {
    const Body* b = find(rb);
    return b ? to_glm(b->body->getLinearVelocity()) : glm::vec3(0.0f);
}

void BulletPhysics::place(RigidBody& rb, const glm::vec3& ws_position,
                          const glm::quat& ws_rotation) {
    SceneObject& o = rb.object();
    o.set_world_position(ws_position);
    o.set_world_rotation(ws_rotation);
    Body* b = find(rb);
    if (!b) return;
    btRigidBody& body = *b->body;
    const btTransform t = b->transform_from_object();
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    body.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.setInterpolationLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.setInterpolationAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.clearForces();
    body.activate(true);
    if (b->in_world) world_->updateSingleAabb(&body);
    b->last_position = o.world_position();
    b->last_rotation = o.world_rotation();
}

void BulletPhysics::add_trigger(TriggerVolume& tv) {
    if (tv.backend_handle) return;
    auto v = std::make_unique<Volume>();
    v->component = &tv;
    v->box = btBoxShape(to_bt(glm::max(tv.size, glm::vec3(0.02f)) * 0.5f));
    v->shape.addChildShape(btTransform(btQuaternion::getIdentity(), to_bt(tv.center)), &v->box);
    v->ghost.setCollisionShape(&v->shape);
    v->ghost.setCollisionFlags(v->ghost.getCollisionFlags() |
                               btCollisionObject::CF_NO_CONTACT_RESPONSE);
    const SceneObject& o = tv.object();
    v->ghost.setWorldTransform(btTransform(to_bt(o.world_rotation()), to_bt(o.world_position())));
    world_->addCollisionObject(&v->ghost, kGroupSensor, kGroupDynamic | kGroupKinematic);
    tv.backend_handle = v.get();
    volumes_.push_back(std::move(v));
}

void BulletPhysics::remove_trigger(TriggerVolume& tv) {
    auto* v = static_cast<Volume*>(tv.backend_handle);
    if (!v) return;
    world_->removeCollisionObject(&v->ghost);
    tv.backend_handle = nullptr;
    tracker_.forget(&tv.object());
    std::erase_if(volumes_, [v](const auto& p) { return p.get() == v; });
}

void BulletPhysics::add_terrain(const Terrain& terrain) {
    const std::vector<float>& h = terrain.heights();
    if (h.empty() || terrain.resolution < 2) return;
    auto g = std::make_unique<Ground>();
    g->terrain = &terrain;
    g->heights = h;
    const float lo = terrain.min_height(), hi = terrain.max_sample();
    // Triangles split along the same diagonal as Terrain::height_at (flipped quad edges), so the
    // wheels roll on the heights the game computes.
    g->shape = std::make_unique<btHeightfieldTerrainShape>(terrain.resolution, terrain.resolution,
                                                           g->heights.data(), 1.0f, lo, hi, 1,
                                                           PHY_FLOAT, true);
    g->shape->setLocalScaling(btVector3(terrain.spacing(), 1.0f, terrain.spacing()));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, g->shape.get());
    info.m_friction = 0.9f;
    g->body = std::make_unique<btRigidBody>(info);
    // Bullet centres a heightfield on the middle of its height range: lift the body by it.
    const glm::vec3 origin =
        terrain.object().world_position() + glm::vec3(0.0f, 0.5f * (lo + hi), 0.0f);
    g->body->setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(origin)));
    world_->addRigidBody(g->body.get(), kGroupStatic, kGroupDynamic);
    grounds_.push_back(std::move(g));
}

void BulletPhysics::remove_terrain(const Terrain& terrain) {
    std::erase_if(grounds_, [&](const auto& g) {
        if (g->terrain != &terrain) return false;
        world_->removeRigidBody(g->body.get());
        return true;
    });
}

namespace {

// A Bullet shape of a collider part's full extents: round parts as their own shapes (upright,
// as the mesh builders make them), anything else as the box around it.
std::unique_ptr<btCollisionShape> collider_shape(const Scenery::Collider& c) {
    const glm::vec3 half = glm::max(c.size, glm::vec3(0.02f)) * 0.5f;
    if (c.shape == "cylinder")
        return std::make_unique<btCylinderShape>(btVector3(half.x, half.y, half.x));
    if (c.shape == "sphere") return std::make_unique<btSphereShape>(half.x);
    if (c.shape == "cone") return std::make_unique<btConeShape>(half.x, c.size.y);
    return std::make_unique<btBoxShape>(to_bt(half));
}

}  // namespace

void BulletPhysics::add_scenery(const Scenery& scenery) {
    const std::vector<Scenery::Collider> colliders = scenery.colliders();
    if (colliders.empty()) return;
    // Cells of the ground, m: a truck's rays and boxes meet only the cells around it. Measured
    // on the busiest level, cells of 96 to 160 m step fastest (one body: 75 us a frame; 128 m:
    // 43 us; 48 m: more bodies cost more in the broadphase than they save).
    constexpr float kCellM = 128.0f;
    std::map<std::pair<long, long>, std::vector<const Scenery::Collider*>> cells;
    for (const Scenery::Collider& c : colliders) {
        const auto cell = [&](float m) { return static_cast<long>(std::floor(m / kCellM)); };
        cells[{cell(c.centre.x), cell(c.centre.z)}].push_back(&c);
    }
    auto p = std::make_unique<Props>();
    p->scenery = &scenery;
    for (const auto& [key, in_cell] : cells) {
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(in_cell.size()));
        for (const Scenery::Collider* c : in_cell) {
            p->shapes.push_back(collider_shape(*c));
            compound->addChildShape(btTransform(to_bt(c->rotation), to_bt(c->centre)),
                                    p->shapes.back().get());
        }
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, compound.get());
        info.m_friction = 0.6f;
        auto body = std::make_unique<btRigidBody>(info);
        world_->addRigidBody(body.get(), kGroupStatic, kGroupDynamic);
        p->compounds.push_back(std::move(compound));
        p->bodies.push_back(std::move(body));
    }
    props_.push_back(std::move(p));
}

void BulletPhysics::remove_scenery(const Scenery& scenery) {
    std::erase_if(props_, [&](const auto& p) {
        if (p->scenery != &scenery) return false;
        for (auto& body : p->bodies)
            world_->removeRigidBody(body.get());
        return true;
    });
}

void BulletPhysics::add_edge(const WorldEdge& edge) {
    auto w = std::make_unique<Walls>();
    w->edge = &edge;
    w->compound = std::make_unique<btCompoundShape>(true, 4);
    for (const WorldEdge::Wall& wall : edge.walls()) {
        w->boxes.push_back(std::make_unique<btBoxShape>(to_bt(wall.size * 0.5f)));
        w->compound->addChildShape(btTransform(btQuaternion::getIdentity(), to_bt(wall.centre)),
                                   w->boxes.back().get());
    }
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, w->compound.get());
    info.m_friction = 0.3f;
    w->body = std::make_unique<btRigidBody>(info);
    world_->addRigidBody(w->body.get(), kGroupStatic, kGroupDynamic);
    walls_.push_back(std::move(w));
}

void BulletPhysics::remove_edge(const WorldEdge& edge) {
    std::erase_if(walls_, [&](const auto& w) {
        if (w->edge != &edge) return false;
        world_->removeRigidBody(w->body.get());
        return true;
    });
}

std::vector<RigidBody*> BulletPhysics::jointed_with(const RigidBody& body) const {
    std::vector<RigidBody*> out;
    const btRigidBody* first = bullet_body(body);
    if (!first) return out;
    std::vector<const btRigidBody*> seen{first}, todo{first};
    while (!todo.empty()) {
        // Bullet hands out a body's joints from a body it may change only.
        auto* b = const_cast<btRigidBody*>(todo.back());
        todo.pop_back();
        for (int i = 0; i < b->getNumConstraintRefs(); ++i) {
            const btTypedConstraint* c = b->getConstraintRef(i);
            const btRigidBody* other =
                &c->getRigidBodyA() == b ? &c->getRigidBodyB() : &c->getRigidBodyA();
            if (std::find(seen.begin(), seen.end(), other) != seen.end()) continue;
            seen.push_back(other);
            auto* rb = static_cast<RigidBody*>(other->getUserPointer());
            if (!rb) continue;  // the fixed body of a joint to nothing
            out.push_back(rb);
            todo.push_back(other);
        }
    }
    return out;
}

void BulletPhysics::sync_before_step() {
    for (auto& bp : bodies_) {
        Body& b = *bp;
        const SceneObject& o = b.component->object();
        const glm::vec3 p = o.world_position();
        const glm::quat q = o.world_rotation();
        if (b.body->isKinematicObject()) {
            const btTransform t = b.transform_from_object();
            b.body->setWorldTransform(t);
            b.body->setInterpolationWorldTransform(t);
        } else if (!same_pose(p, q, b.last_position, b.last_rotation)) {
            // Code moved the object (a teleport, a static prop placed by the level): the body
            // goes there at rest.
            place(*b.component, p, q);
        }
    }
    for (auto& v : volumes_) {
        const SceneObject& o = v->component->object();
        v->ghost.setWorldTransform(
            btTransform(to_bt(o.world_rotation()), to_bt(o.world_position())));
    }
}

void BulletPhysics::sync_after_step() {
    for (auto& bp : bodies_) {
        Body& b = *bp;
        if (b.body->isStaticOrKinematicObject()) continue;
        const btTransform& t = b.body->getWorldTransform();
        const glm::quat q = to_glm(t.getRotation());
        SceneObject& o = b.component->object();
        o.set_world_rotation(q);
        o.set_world_position(to_glm(t.getOrigin()) - q * b.com);
        b.last_position = o.world_position();
        b.last_rotation = o.world_rotation();
    }
}

namespace {
struct TouchCallback : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() <= 0.0f) touching = true;
        return 0.0f;
    }
};
}  // namespace

void BulletPhysics::collect_overlaps(std::vector<TriggerTracker::Pair>& out) {
    for (auto& v : volumes_) {
        btPairCachingGhostObject& ghost = v->ghost;
        for (int i = 0; i < ghost.getNumOverlappingObjects(); ++i) {
            btCollisionObject* other = ghost.getOverlappingObject(i);
            auto* rb = static_cast<RigidBody*>(other->getUserPointer());
            if (!rb || !rb->backend_handle || &rb->object() == &v->component->object()) continue;
            TouchCallback touch;
            world_->contactPairTest(&ghost, other, touch);
            if (touch.touching) out.emplace_back(&rb->object(), &v->component->object());
        }
    }
}

void BulletPhysics::step(double dt_seconds, std::vector<TriggerEvent>& events) {
    sync_before_step();
    const auto dt = static_cast<btScalar>(dt_seconds);
    world_->stepSimulation(dt, 0, dt);
    sync_after_step();
    std::vector<TriggerTracker::Pair> now;
    collect_overlaps(now);
    tracker_.update(std::move(now), events);
}

}  // namespace hr
