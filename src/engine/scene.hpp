#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/component.hpp"
#include "engine/context.hpp"
#include "engine/resources.hpp"
#include "engine/routine.hpp"
#include "engine/scene_object.hpp"

namespace hr {

struct TriggerEvent;

// One loaded scene: its objects (in file order), their components, its resources and its
// routines. Destroying the scene ends its routines before anything else goes.
class Scene {
  public:
    Scene(std::string name, int build_index, Context& ctx);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    // Position in the build list, -1 for scenes outside it (the overlay, development scenes).
    int build_index() const { return build_index_; }
    Context& ctx() const { return *ctx_; }

    // Building. Object names are unique within a scene (scene files refer to objects by name).
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    Component& add_component(SceneObject& obj, const ClassInfo& info);
    Texture& add_texture(Texture t);
    Material& add_material(Material m);
    SoundClip& add_sound(SoundClip s);
    // A resource that lives for the run (SharedResources), found by name like the scene's own.
    void use_shared(Texture& t) { shared_textures_.push_back(&t); }
    void use_shared(Material& m) { shared_materials_.push_back(&m); }

    // Makes the built scene live: computes what is shown, calls on_shown and queues starts.
    // Objects and components added later are placed as they are added.
    void activate();
    bool active() const { return activated_; }

    SceneObject* find(std::string_view name) const;
    Material* find_material(std::string_view name) const;
    Texture* find_texture(std::string_view name) const;
    SoundClip* find_sound(std::string_view name) const;
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    const std::vector<std::unique_ptr<Material>>& materials() const { return materials_; }
    RoutineScheduler& routines() { return routines_; }

    // Frame steps, called by the engine in its frame order.
    void run_starts();
    void run_input();
    void run_updates();
    void run_late_updates();
    void run_routines() { routines_.step(); }
    void dispatch_trigger(const TriggerEvent& e);

    // Calls a handler on one of this scene's components; a failure is logged, play goes on.
    void call_handler(Component& target, const MethodInfo& method);

    // Called by SceneObject::set_shown.
    void refresh_visibility(SceneObject& root);

  private:
    void place(SceneObject& obj);
    void apply_visibility(SceneObject& obj, bool parent_shown);
    void queue_start(Component& c);
    void report(const Component& c, const char* hook, const char* what);
    template <class F>
    void guarded(Component& c, const char* hook, F&& f);

    std::string name_;
    int build_index_;
    Context* ctx_;
    bool activated_ = false;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::unordered_map<std::string, SceneObject*> by_name_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<Texture>> textures_;
    std::vector<std::unique_ptr<Material>> materials_;
    std::vector<std::unique_ptr<SoundClip>> sounds_;
    std::vector<Texture*> shared_textures_;
    std::vector<Material*> shared_materials_;
    std::vector<Component*> pending_starts_;
    RoutineScheduler routines_;
};

}  // namespace hr
