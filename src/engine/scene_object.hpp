#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui.hpp"

namespace hr {

class Component;
class Scene;

// A thing in a scene: a name, a tag, shown or hidden, a transform relative to its parent,
// children and components. Showing and hiding objects is how every change of screen is made; a
// hidden parent hides its children whatever their own flag says.
class SceneObject {
  public:
    SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    Scene& scene() const { return *scene_; }

    // The object's own flag, and whether it is shown once its parents are taken into account.
    bool shown_self() const { return shown_self_; }
    bool shown() const { return shown_in_hierarchy_; }
    // Shows or hides the object; components under it get their shown/hidden hooks and hidden
    // ones lose their routines.
    void set_shown(bool shown);
    void show() { set_shown(true); }
    void hide() { set_shown(false); }

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    const std::vector<Component*>& components() const { return components_; }
    template <class T>
    T* get_component() const {
        for (Component* c : components_) {
            if (auto* t = dynamic_cast<T*>(c)) return t;
        }
        return nullptr;
    }

    // Transform. Local values are relative to the parent; world values are composed.
    const glm::vec3& local_position() const { return local_position_; }
    const glm::quat& local_rotation() const { return local_rotation_; }
    void set_local_position(const glm::vec3& p) { local_position_ = p; }
    void set_local_rotation(const glm::quat& r) { local_rotation_ = r; }
    glm::vec3 world_position() const;
    glm::quat world_rotation() const;
    void set_world_position(const glm::vec3& p);
    void set_world_rotation(const glm::quat& r);

    // The UI element on this object, if it is one.
    Widget* widget() const { return widget_.get(); }
    void set_widget(std::unique_ptr<Widget> w) { widget_ = std::move(w); }

  private:
    friend class Scene;
    Scene* scene_;
    std::string name_;
    std::string tag_;
    bool shown_self_ = true;
    bool shown_in_hierarchy_ = false;  // set by the scene once the object is placed
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<Component*> components_;
    glm::vec3 local_position_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<Widget> widget_;
};

}  // namespace hr
