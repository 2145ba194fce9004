#pragma once

#include <glm/vec3.hpp>
#include <set>
#include <utility>
#include <vector>

#include "engine/component.hpp"

namespace hr {

class SceneObject;
class PhysicsBackend;
class Terrain;
class Scenery;
class WorldEdge;

// A rigid body on its object. Its properties are the game's handles on physics: drag, the
// kinematic switch (a kinematic body is moved only by its transform, never by forces) and
// impulses in world coordinates. The body follows its object's transform while kinematic and
// drives it otherwise; a dynamic body whose object is moved by code (a teleport) is put there at
// rest. A mass of 0 makes a static body (ground, cones, ramps).
class RigidBody : public Component {
  public:
    float mass = 1.0f;           ///< kg
    float drag = 0.0f;           ///< linear drag, 1/s
    float angular_drag = 0.05f;  ///< angular drag, 1/s
    bool kinematic = false;
    glm::vec3 size{1.0f, 1.0f, 1.0f};  ///< collision box, full extents in m
    glm::vec3 center{0.0f};            ///< box centre relative to the object, m
    /// Centre of mass relative to the object, m. Put it low on vehicles so they do not roll over.
    glm::vec3 center_of_mass{0.0f};
    float friction = 0.8f;  ///< Coulomb friction coefficient of the box

    static void reflect(Reflect<RigidBody>& r);

    void set_kinematic(bool on);
    void set_drag(float linear, float angular);
    void add_impulse(const glm::vec3& world_impulse);  ///< N*s, at the centre of mass
    glm::vec3 velocity() const;                        ///< m/s

    ~RigidBody() override;
    void on_shown() override;
    void on_hidden() override;

    // Backend bookkeeping.
    void* backend_handle = nullptr;

  private:
    PhysicsBackend* backend_ = nullptr;
};

// A trigger volume: bodies entering or leaving it are reported to the components of both
// objects, once per crossing. The volume's object carries the tag the game checks.
class TriggerVolume : public Component {
  public:
    glm::vec3 size{1.0f, 1.0f, 1.0f};  ///< full extents in m
    glm::vec3 center{0.0f};            ///< relative to the object, m

    static void reflect(Reflect<TriggerVolume>& r);

    ~TriggerVolume() override;
    void on_shown() override;
    void on_hidden() override;

    void* backend_handle = nullptr;

  private:
    PhysicsBackend* backend_ = nullptr;
};

struct TriggerEvent {
    SceneObject* body;
    SceneObject* volume;
    bool entered;  ///< false: left
};

// Turns "which bodies overlap which volumes now" into entry and exit edges. A pair that keeps
// overlapping reports nothing more. A body or volume that is hidden or destroyed is forgotten
// without an exit, so nothing reacts to a volume that is no longer there.
class TriggerTracker {
  public:
    using Pair = std::pair<SceneObject*, SceneObject*>;  // body object, volume object
    void update(std::vector<Pair> overlapping_now, std::vector<TriggerEvent>& out);
    void forget(SceneObject* obj);  // a body or volume went away without an exit
    void clear() { current_.clear(); }

  private:
    std::set<Pair> current_;
};

// What the engine needs from a physics world. Bodies and volumes register themselves while their
// objects are shown. The frame loop steps the world at a fixed rate and reads trigger edges.
class PhysicsBackend {
  public:
    virtual ~PhysicsBackend() = default;
    virtual void add_body(RigidBody& body) = 0;
    virtual void remove_body(RigidBody& body) = 0;
    virtual void body_changed(RigidBody& body) = 0;  ///< kinematic switch or drag changed
    virtual void add_impulse(RigidBody& body, const glm::vec3& world_impulse) = 0;
    virtual glm::vec3 velocity(const RigidBody& body) const = 0;
    virtual void add_trigger(TriggerVolume& volume) = 0;
    virtual void remove_trigger(TriggerVolume& volume) = 0;
    // Static ground from a terrain's heights, while the terrain is shown. Backends without
    // dynamics ignore it.
    virtual void add_terrain(const Terrain&) {}
    virtual void remove_terrain(const Terrain&) {}
    // Static colliders from a scenery's collider parts, while the scenery is shown.
    virtual void add_scenery(const Scenery&) {}
    virtual void remove_scenery(const Scenery&) {}
    // The walls of a world's edge, while its WorldEdge is shown.
    virtual void add_edge(const WorldEdge&) {}
    virtual void remove_edge(const WorldEdge&) {}
    // The bodies jointed to `body`, directly or through others (a truck's hitched trailers),
    // without `body` itself.
    virtual std::vector<RigidBody*> jointed_with(const RigidBody&) const { return {}; }
    // One fixed step of `dt_seconds`; appends the trigger edges it found.
    virtual void step(double dt_seconds, std::vector<TriggerEvent>& events) = 0;
    // Steps per second of game time.
    virtual int rate_hz() const = 0;
};

// Physics without dynamics: bodies stay where their objects put them, and trigger volumes report
// overlaps of bodies' boxes with volumes' boxes (axis-aligned in world space). It serves scenes
// that need triggers but no driving, and is what headless tests of the engine run on.
class OverlapPhysics final : public PhysicsBackend {
  public:
    explicit OverlapPhysics(int rate_hz = 120) : rate_hz_(rate_hz) {}
    void add_body(RigidBody& body) override;
    void remove_body(RigidBody& body) override;
    void body_changed(RigidBody&) override {}
    // Without dynamics an impulse moves nothing.
    void add_impulse(RigidBody&, const glm::vec3&) override {}
    glm::vec3 velocity(const RigidBody&) const override { return glm::vec3(0.0f); }
    void add_trigger(TriggerVolume& volume) override;
    void remove_trigger(TriggerVolume& volume) override;
    void step(double dt_seconds, std::vector<TriggerEvent>& events) override;
    int rate_hz() const override { return rate_hz_; }

    std::size_t body_count() const { return bodies_.size(); }

  private:
    int rate_hz_;
    std::vector<RigidBody*> bodies_;
    std::vector<TriggerVolume*> volumes_;
    TriggerTracker tracker_;
};

}  // namespace hr
