/*
 * Switches between trailers and cameras by showing and hiding objects it is given, so a hook-up
 * creates and destroys nothing. update turns key presses into the next index for hitch or
 * show_view, which can also be called directly and record the choice in kind_ and view_. An index
 * out of range changes nothing.
 */
#include "vehicle/proving_ground.hpp"

#include "engine/context.hpp"
#include "engine/input.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/cameras.hpp"
#include "vehicle/trailer.hpp"

namespace hr {

void ProvingGround::reflect(Reflect<ProvingGround>& r) {
    r.field("first", &ProvingGround::first);
    r.field("second", &ProvingGround::second);
    r.field("chase", &ProvingGround::chase).optional();
    r.field("views", &ProvingGround::views);
}

void ProvingGround::unhitch() {
    // Second trailers first, so none is left hanging on a trailer that went.
    for (SceneObject* o : second)
        o->hide();
    for (SceneObject* o : first)
        o->hide();
    kind_ = -1;
}

// The checks come before unhitch, so a refusal leaves the present hook-up standing. `second` may
// be shorter than `first`: such a kind can be hitched singly but not as a pair.
bool ProvingGround::hitch(int kind, int count) {
    if (kind < 0 || kind >= kTrailerKinds || (count != 1 && count != 2)) return false;
    if (kind >= static_cast<int>(first.size())) return false;
    if (count == 2 && kind >= static_cast<int>(second.size())) return false;
    unhitch();
    first[static_cast<std::size_t>(kind)]->show();
    if (count == 2) second[static_cast<std::size_t>(kind)]->show();
    kind_ = kind;
    if (chase) {
        // The level run's values after a hook-up: double mode, or single.
        if (count == 2) {
            chase->set_values(18.0f, 27.0f, 3.0f);
            chase->set_distance_adjustment(true, 27.0f);
        } else {
            chase->set_values(12.0f, 16.0f, 3.0f);
            chase->set_distance_adjustment(true, 16.0f);
        }
    }
    return true;
}

void ProvingGround::update() {
    const Input* in = &ctx().input;
    // With nothing hitched kind_ is -1, so the first press gives kind 0.
    if (in && in->hitch_key) hitch((kind_ + 1) % kTrailerKinds, 1);
    if (in && in->camera_key && !views.empty()) {
        show_view((view_ + 1) % static_cast<int>(views.size()));
    }
}

void ProvingGround::show_view(int index) {
    if (index < 0 || index >= static_cast<int>(views.size())) return;
    view_ = index;
    for (std::size_t i = 0; i < views.size(); ++i)
        views[i]->set_shown(static_cast<int>(i) == index);
}

}  // namespace hr
