/*
 * Owns a live scene and carries its components through their hooks: shown, started, then called
 * each frame while their object stays shown. Visibility drives the rest: apply_visibility walks
 * down from a changed object, calls the shown and hidden hooks, stops routines and queues first
 * starts, which run_starts later carries out. The input, update and late update steps skip
 * components that have not started, so run_starts has to come before them for newly shown ones to
 * take part. Hooks and handlers called here run through guarded, which turns a std::exception into
 * a logged error.
 */
#include "engine/scene.hpp"

#include <stdexcept>

#include "engine/log.hpp"
#include "engine/physics.hpp"

namespace hr {

// A failing hook is logged and play goes on, as a shipped game must; the error names the place.
template <class F>
void Scene::guarded(Component& c, const char* hook, F&& f) {
    // What the hook changed before it threw stays changed; only exceptions derived from
    // std::exception become a log line.
    try {
        f();
    } catch (const std::exception& e) {
        report(c, hook, e.what());
    }
}

Scene::Scene(std::string name, int build_index, Context& ctx)
    : name_(std::move(name)), build_index_(build_index), ctx_(&ctx), routines_(ctx.clock) {
    // The sink is a plain function pointer, so the lambda captures nothing and gets the scene
    // through the context argument. That pointer stays good because a Scene can be neither copied
    // nor moved.
    routines_.set_error_sink(
        [](void* self, const std::string& routine, const std::string& what) {
            auto* scene = static_cast<Scene*>(self);
            scene->ctx().log.error("scene '" + scene->name() + "': routine '" + routine +
                                   "' failed: " + what);
        },
        this);
}

Scene::~Scene() {
    // Routine frames may refer to components: end them first, then components (which let go of
    // physics and audio), then the objects.
    routines_.stop_everything();
    // The last added goes first, and each component still has its object while it is destroyed.
    while (!components_.empty())
        components_.pop_back();
    objects_.clear();
}

SceneObject& Scene::create_object(std::string name, SceneObject* parent) {
    // Checked before anything is stored, so a duplicate name throws with the scene unchanged.
    if (by_name_.count(name)) {
        throw std::runtime_error("scene '" + name_ + "': two objects are named '" + name + "'");
    }
    auto obj = std::make_unique<SceneObject>(*this, name);
    SceneObject& ref = *obj;
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
    }
    by_name_[std::move(name)] = &ref;
    objects_.push_back(std::move(obj));
    // The parent link must be set by now, because place reads the parent's shown state.
    if (activated_) place(ref);
    return ref;
}

Component& Scene::add_component(SceneObject& obj, const ClassInfo& info) {
    std::unique_ptr<Component> c = info.create();
    // Both links are set before any hook runs, since report reads the object's and the class's
    // name when a hook fails.
    c->object_ = &obj;
    c->class_info_ = &info;
    Component& ref = *c;
    obj.components_.push_back(&ref);
    components_.push_back(std::move(c));
    if (activated_ && obj.shown()) {
        guarded(ref, "on_shown", [&] { ref.on_shown(); });
        queue_start(ref);
    }
    return ref;
}

Texture& Scene::add_texture(Texture t) {
    textures_.push_back(std::make_unique<Texture>(std::move(t)));
    return *textures_.back();
}
Material& Scene::add_material(Material m) {
    materials_.push_back(std::make_unique<Material>(std::move(m)));
    return *materials_.back();
}
SoundClip& Scene::add_sound(SoundClip s) {
    sounds_.push_back(std::make_unique<SoundClip>(std::move(s)));
    return *sounds_.back();
}

void Scene::activate() {
    if (activated_) return;
    // Set before the walk, so that a set_shown made inside an on_shown hook gets past the check in
    // refresh_visibility.
    activated_ = true;
    for (auto& obj : objects_) {
        // Children are reached from their root; below a hidden root nothing changes, so they stay
        // hidden without a visit.
        if (!obj->parent()) apply_visibility(*obj, true);
    }
}

void Scene::place(SceneObject& obj) {
    apply_visibility(obj, obj.parent() ? obj.parent()->shown() : true);
}

void Scene::refresh_visibility(SceneObject& root) {
    if (!activated_) return;
    place(root);
}

void Scene::apply_visibility(SceneObject& obj, bool parent_shown) {
    // An object whose own flag is true under a hidden parent gets now = false. If it was hidden
    // already, changed is false too, and neither hooks nor children are touched.
    const bool now = obj.shown_self_ && parent_shown;
    const bool changed = now != obj.shown_in_hierarchy_;
    // Before activation every object reads as hidden, so the first pass shows what the file shows.
    obj.shown_in_hierarchy_ = now;
    if (changed) {
        for (Component* c : obj.components_) {
            if (now) {
                guarded(*c, "on_shown", [&] { c->on_shown(); });
                queue_start(*c);
            } else {
                routines_.stop_all(c);
                guarded(*c, "on_hidden", [&] { c->on_hidden(); });
            }
        }
    }
    // Children can only change when this object did.
    if (changed) {
        for (SceneObject* child : obj.children_) {
            // A child hidden by its own flag already matches and is skipped, so its subtree gets
            // no second on_hidden.
            if (child->shown_in_hierarchy_ != (child->shown_self_ && now)) {
                apply_visibility(*child, now);
            }
        }
    }
}

void Scene::queue_start(Component& c) {
    // start runs at most once per component, and start_queued_ keeps one that is hidden and shown
    // again before the step from being queued twice.
    if (c.started_ || c.start_queued_) return;
    c.start_queued_ = true;
    pending_starts_.push_back(&c);
}

void Scene::run_starts() {
    // Components shown during a start step start in the next step, after this one has ended,
    // still before any update of this frame.
    while (!pending_starts_.empty()) {
        std::vector<Component*> batch;
        batch.swap(pending_starts_);
        for (Component* c : batch) {
            // Cleared before the check, so a component skipped because its object is hidden can
            // queue again at its next showing.
            c->start_queued_ = false;
            if (c->started_ || !c->object().shown()) continue;
            c->started_ = true;
            guarded(*c, "start", [&] { c->start(); });
        }
    }
}

void Scene::run_input() {
    // Walked by index because a hook may add components, which can reallocate the vector; the
    // components themselves stay put behind their unique_ptr.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->started_ && c->object_->shown_in_hierarchy_)
            guarded(*c, "read_input", [&] { c->read_input(); });
    }
}

void Scene::run_updates() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->started_ && c->object_->shown_in_hierarchy_)
            guarded(*c, "update", [&] { c->update(); });
    }
}

void Scene::run_late_updates() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->started_ && c->object_->shown_in_hierarchy_) {
            guarded(*c, "late_update", [&] { c->late_update(); });
        }
    }
}

void Scene::dispatch_trigger(const TriggerEvent& e) {
    auto send = [&](SceneObject& to, SceneObject& other) {
        for (Component* c : to.components_) {
            // Tested for each component, as an earlier one's handler may have hidden the object;
            // the rest then miss this event, enter or exit alike.
            if (!c->started_ || !to.shown()) continue;
            if (e.entered) {
                guarded(*c, "on_trigger_enter", [&] { c->on_trigger_enter(other); });
            } else {
                guarded(*c, "on_trigger_exit", [&] { c->on_trigger_exit(other); });
            }
        }
    };
    send(*e.body, *e.volume);
    send(*e.volume, *e.body);
}

void Scene::call_handler(Component& target, const MethodInfo& method) {
    guarded(target, method.name.c_str(), [&] { method.call(target); });
}

SceneObject* Scene::find(std::string_view name) const {
    auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? nullptr : it->second;
}

template <class T>
static T* find_named(const std::vector<std::unique_ptr<T>>& v, std::string_view name) {
    for (auto& p : v) {
        if (p->name == name) return p.get();
    }
    return nullptr;
}
template <class T>
static T* find_shared(const std::vector<T*>& v, std::string_view name) {
    for (T* p : v) {
        if (p->name == name) return p;
    }
    return nullptr;
}
Material* Scene::find_material(std::string_view name) const {
    // The scene's own material hides a shared one of the same name.
    if (Material* m = find_named(materials_, name)) return m;
    return find_shared(shared_materials_, name);
}
Texture* Scene::find_texture(std::string_view name) const {
    if (Texture* t = find_named(textures_, name)) return t;
    return find_shared(shared_textures_, name);
}
SoundClip* Scene::find_sound(std::string_view name) const {
    return find_named(sounds_, name);
}

void Scene::report(const Component& c, const char* hook, const char* what) {
    // Reads like: scene 'Main', object 'Door/Knob', Latch.update failed: and then the exception's
    // text.
    ctx_->log.error("scene '" + name_ + "', object '" + c.object().name() + "', " +
                    c.class_info().name + "." + hook + " failed: " + what);
}

}  // namespace hr
