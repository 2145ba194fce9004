#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/physics.hpp"

class btCollisionObject;
class btDiscreteDynamicsWorld;
class btRigidBody;

namespace hr {

struct Context;

// Rigid-body physics on Bullet (single precision): the driving scenes' backend.
//
// The world is stepped once per call of step() with exactly that step and no internal
// accumulator, so runs of the same binary repeat bit for bit; the engine counts the steps from
// game time. Bodies are boxes inside a compound shape, so the box can sit off the centre of mass.
// Terrains become static heightfields; each scenery's colliders become one static body, a
// compound of its parts (its tree of boxes finds the few a vehicle touches). Trigger volumes are
// ghost objects that never push anything; an overlap counts once Bullet's narrow phase finds
// contact between the volume's box and the body's box, and TriggerTracker turns overlaps into entry
// and exit edges, so a body that stands still inside reports nothing more and one put inside
// directly reports one entry.
//
// Known limit: wheels cast rays and are not collision objects, so a volume lower than a
// vehicle's chassis never sees the vehicle enter. Make volumes tall enough.
class BulletPhysics final : public PhysicsBackend {
  public:
    explicit BulletPhysics(int rate_hz = 120);
    ~BulletPhysics() override;
    BulletPhysics(const BulletPhysics&) = delete;
    BulletPhysics& operator=(const BulletPhysics&) = delete;

    void add_body(RigidBody& body) override;
    void remove_body(RigidBody& body) override;
    void body_changed(RigidBody& body) override;
    void add_impulse(RigidBody& body, const glm::vec3& world_impulse) override;
    glm::vec3 velocity(const RigidBody& body) const override;
    void add_trigger(TriggerVolume& volume) override;
    void remove_trigger(TriggerVolume& volume) override;
    void add_terrain(const Terrain& terrain) override;
    void remove_terrain(const Terrain& terrain) override;
    void add_scenery(const Scenery& scenery) override;
    void remove_scenery(const Scenery& scenery) override;
    void add_edge(const WorldEdge& edge) override;
    void remove_edge(const WorldEdge& edge) override;
    std::vector<RigidBody*> jointed_with(const RigidBody& body) const override;
    void step(double dt_seconds, std::vector<TriggerEvent>& events) override;
    int rate_hz() const override { return rate_hz_; }

    // For the vehicle code, which builds on Bullet directly.
    btDiscreteDynamicsWorld& world() { return *world_; }
    btRigidBody* bullet_body(const RigidBody& body) const;
    // Puts a body and its object at a world pose (of the object), at rest.
    void place(RigidBody& body, const glm::vec3& ws_position, const glm::quat& ws_rotation);
    // Whether a collision object is a trigger volume (rays and wheels pass through those).
    static bool is_sensor(const btCollisionObject& object);
    // The backend of a context, if it is this one.
    static BulletPhysics* of(Context& ctx);

    std::size_t body_count() const { return bodies_.size(); }

  private:
    struct Body;
    struct Volume;
    struct Ground;
    struct Props;
    struct Walls;
    Body* find(const RigidBody& body) const;
    void apply_kind(Body& b);
    void sync_before_step();
    void sync_after_step();
    void collect_overlaps(std::vector<TriggerTracker::Pair>& out);

    int rate_hz_;
    struct World;
    std::unique_ptr<World> parts_;
    btDiscreteDynamicsWorld* world_ = nullptr;
    std::vector<std::unique_ptr<Body>> bodies_;
    std::vector<std::unique_ptr<Volume>> volumes_;
    std::vector<std::unique_ptr<Ground>> grounds_;
    std::vector<std::unique_ptr<Props>> props_;
    std::vector<std::unique_ptr<Walls>> walls_;
    TriggerTracker tracker_;
};

}  // namespace hr
