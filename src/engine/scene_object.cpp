/*
 * Composes an object's world transform by walking up its parents on each call, with nothing
 * cached, and hands visibility changes to the scene.
 */
#include "engine/scene_object.hpp"

#include "engine/scene.hpp"

namespace hr {

void SceneObject::set_shown(bool shown) {
    if (shown_self_ == shown) return;
    shown_self_ = shown;
    scene_->refresh_visibility(*this);
}

glm::vec3 SceneObject::world_position() const {
    if (!parent_) return local_position_;
    return parent_->world_position() + parent_->world_rotation() * local_position_;
}

glm::quat SceneObject::world_rotation() const {
    if (!parent_) return local_rotation_;
    return parent_->world_rotation() * local_rotation_;
}

void SceneObject::set_world_position(const glm::vec3& p) {
    if (!parent_) {
        local_position_ = p;
        return;
    }
    // Reverses world_position(): the parent's offset comes off first, then its rotation is undone.
    // Swapped, the offset would be turned as well.
    local_position_ = glm::inverse(parent_->world_rotation()) * (p - parent_->world_position());
}

void SceneObject::set_world_rotation(const glm::quat& r) {
    local_rotation_ = parent_ ? glm::inverse(parent_->world_rotation()) * r : r;
}

}  // namespace hr
