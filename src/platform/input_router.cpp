/*
 * Turns SDL events into the game's input: button presses, view drags, one-shot key flags, menu
 * keys and held driving controls. Fingers and the left mouse button share one pointer path, where
 * each pointer remembers what it went down on. begin_frame first lets go of buttons from a
 * replaced scene, handle then takes events one by one, and finish_frame folds held keys, pad axes
 * and the accelerometer into the input. Held keys and pad axes persist between frames, so they
 * keep acting without new events.
 */
#include "platform/input_router.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/camera.hpp"
#include "engine/component.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

// Rescales what lies beyond the dead zone, so the output grows from 0 at its edge without a jump
// and still reaches 1. With a dead zone of 0.2, 0.6 gives 0.5 and -0.6 gives -0.5. A dead zone of
// 1 returns 0 before the division is reached.
float apply_dead_zone(float value, float dead_zone) {
    const float v = std::clamp(value, -1.0f, 1.0f);
    const float m = std::abs(v);
    if (m <= dead_zone) return 0.0f;
    return std::copysign((m - dead_zone) / (1.0f - dead_zone), v);
}

// Turns the device's axes into those of the landscape screen. At rest with the right side up, a
// reading of (9.8, 0, 0) becomes (0, -9.8, 0); with the left side up, (-9.8, 0, 0) gives the same.
glm::vec3 landscape_tilt(glm::vec3 d, SDL_DisplayOrientation orientation) {
    // SDL reports the reaction to gravity (pointing away from the ground); the game reads gravity
    // itself, pointing down, hence the sign.
    switch (orientation) {
        case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
            // Left side up: the device's top points right.
            return -glm::vec3(d.y, -d.x, d.z);
        case SDL_ORIENTATION_PORTRAIT:
        case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        case SDL_ORIENTATION_LANDSCAPE:
        case SDL_ORIENTATION_UNKNOWN:
        default:
            // The game runs in landscape: right side up, the device's top pointing left.
            return -glm::vec3(-d.y, d.x, d.z);
    }
}

// The router owns the handles in `pads_` and the sensor. A pad unplugged earlier was closed and
// erased by handle, so it is not closed twice.
InputRouter::~InputRouter() {
    for (auto& [id, pad] : pads_)
        SDL_GameControllerClose(pad);
    if (accelerometer_) SDL_SensorClose(accelerometer_);
}

void InputRouter::set_view(const UiView& view, float pixels_per_point, glm::vec2 /*window*/) {
    view_ = view;
    // A zero or negative scale falls back to 1, which keeps mouse positions usable.
    pixels_per_point_ = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
}

// Takes the first accelerometer that opens and passes over those that fail. Having no sensor
// support is not an error.
void InputRouter::open_sensors() {
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            accelerometer_ = SDL_SensorOpen(i);
            if (accelerometer_) return;
        }
    }
}

// SDL gives touch positions as fractions of the window, so they are scaled by its size before the
// mapping.
glm::vec2 InputRouter::finger_to_ref(float nx, float ny) const {
    return view_.to_reference(glm::vec2(nx, ny) * view_.window);
}

// SDL gives mouse positions in window points, not pixels: at 2 pixels per point, (100, 50) becomes
// (200, 100) before the mapping.
glm::vec2 InputRouter::mouse_to_ref(int x, int y) const {
    return view_.to_reference(glm::vec2(static_cast<float>(x), static_cast<float>(y)) *
                              pixels_per_point_);
}

// Reading the request also clears it, so one press of F11 is handed out once.
bool InputRouter::take_fullscreen_toggle() {
    const bool t = fullscreen_toggle_;
    fullscreen_toggle_ = false;
    return t;
}

void InputRouter::begin_frame(Engine& engine) {
    if (engine.active_scene() == scene_) return;
    // The active scene was replaced: buttons pressed in it are gone with it (and must not be
    // touched: only what was noted when they were pressed tells them apart from the overlay's).
    for (auto& [id, p] : pointers_) {
        // Overlay buttons outlive the scene, so their presses can still complete. Other pointers
        // turn inert, so a finger still down does not start dragging the new scene's view.
        if (p.button && !p.overlay) {
            p.button = nullptr;
            p.inert = true;
        }
    }
    scene_ = engine.active_scene();
}

// Sorts the pointer by what lies under it: a button is kept for pointer_up to press, another
// widget makes the pointer inert, and empty space leaves it free to drag the view.
void InputRouter::pointer_down(std::int64_t id, glm::vec2 ref, Engine& engine) {
    Pointer p;
    p.ref = ref;
    const UiHit hit = engine.hit_test(ref);
    p.button = hit.button;
    p.overlay = hit.button && &hit.button->scene() == &engine.overlay();
    // A finger on a widget (a cover, a pedal, a panel) is not dragging the view beneath it.
    p.inert = hit.top && !hit.button;
    // A repeated down for the same id replaces the old record, and the touch list likewise keeps
    // one entry for it.
    pointers_[id] = p;
    auto t = std::find_if(input_->touches.begin(), input_->touches.end(),
                          [id](const Touch& x) { return x.id == id; });
    if (t == input_->touches.end()) {
        input_->touches.push_back(Touch{id, ref, true});
    } else {
        t->position = ref;
        t->began = true;
    }
    engine.hide_focus();
}

void InputRouter::pointer_move(std::int64_t id, glm::vec2 ref) {
    auto it = pointers_.find(id);
    // Mouse motion with no button held ends here, as only pointer_down adds a record.
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    // Movement adds up and must be taken before `p.ref` moves on: steps of (3, 0) and (2, 1) add
    // (5, 1) in all.
    if (!p.button && !p.inert) input_->view_drag += ref - p.ref;
    p.ref = ref;
    for (Touch& t : input_->touches) {
        if (t.id == id) t.position = ref;
    }
}

void InputRouter::pointer_up(std::int64_t id, glm::vec2 ref, Engine& engine) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Takes in the last stretch of movement while the record still exists, so a drag is not cut
    // short.
    pointer_move(id, ref);
    // Read out now because the erase below invalidates `it`.
    SceneObject* button = it->second.button;
    pointers_.erase(it);
    std::erase_if(input_->touches, [id](const Touch& t) { return t.id == id; });
    // A press counts where it was let go: sliding off a button, or something coming over it in
    // the meantime, cancels it, as on phones.
    if (button && engine.hit_test(ref).button == button) press_button(*button);
}

// Tracks held keys for finish_frame and acts once on each press. Arrows, W, A, S, D and Space
// therefore serve both the menus and the driving.
void InputRouter::key(SDL_Scancode code, bool down, Engine& engine) {
    if (!down) {
        keys_.erase(code);
        return;
    }
    // The system repeats the down event of a held key; a key has to go up before it can act again.
    const bool repeat = keys_.count(code) != 0;
    keys_.insert(code);
    if (repeat) return;
    switch (code) {
        case SDL_SCANCODE_F11:
            fullscreen_toggle_ = true;
            return;
        case SDL_SCANCODE_C:
            input_->camera_key = true;
            return;
        case SDL_SCANCODE_H:
            input_->hitch_key = true;
            return;
        case SDL_SCANCODE_L:
            input_->lights_key = true;
            return;
        default:
            break;
    }
    switch (code) {
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_A:
            engine.key(UiKey::Left);
            break;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_TAB:
            engine.key(UiKey::Right);
            break;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_W:
            engine.key(UiKey::Up);
            break;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_S:
            engine.key(UiKey::Down);
            break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE:
            engine.key(UiKey::Confirm);
            break;
        case SDL_SCANCODE_ESCAPE:
        // Android's back button arrives as this scancode.
        case SDL_SCANCODE_AC_BACK:
            engine.key(UiKey::Back);
            break;
        default:
            break;
    }
}

// Acts on the press alone and keeps no held state; a pad drives the truck through its axes.
void InputRouter::pad_button(std::uint8_t button, Engine& engine) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_Y:
            input_->camera_key = true;
            break;
        case SDL_CONTROLLER_BUTTON_X:
            input_->hitch_key = true;
            break;
        case SDL_CONTROLLER_BUTTON_A:
            engine.key(UiKey::Confirm);
            break;
        case SDL_CONTROLLER_BUTTON_B:
            engine.key(UiKey::Back);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            engine.key(UiKey::Left);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            engine.key(UiKey::Right);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            engine.key(UiKey::Up);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            engine.key(UiKey::Down);
            break;
        default:
            break;
    }
}

void InputRouter::handle(const SDL_Event& e, Engine& engine) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse, seen as a finger
            // Finger ids are only unique per touch device; mix the device in. Non-negative, so
            // they never meet the mouse's -1.
            const std::int64_t id = (static_cast<std::int64_t>(e.tfinger.touchId & 0xffff) << 32 |
                                     static_cast<std::int64_t>(e.tfinger.fingerId & 0x7fffffff));
            const glm::vec2 ref = finger_to_ref(e.tfinger.x, e.tfinger.y);
            if (e.type == SDL_FINGERDOWN)
                pointer_down(id, ref, engine);
            else if (e.type == SDL_FINGERMOTION)
                pointer_move(id, ref);
            else
                pointer_up(id, ref, engine);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also report a touch as a mouse click. Such copies are dropped, or one tap
            // would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                pointer_down(-1, mouse_to_ref(e.button.x, e.button.y), engine);
            else
                pointer_up(-1, mouse_to_ref(e.button.x, e.button.y), engine);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            pointer_move(-1, mouse_to_ref(e.motion.x, e.motion.y));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(e.key.keysym.scancode, e.type == SDL_KEYDOWN, engine);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // This event carries a device index, while the removal event carries an instance id,
            // so the map is keyed by the latter.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                SDL_GameControllerClose(it->second);
                pads_.erase(it);
                // The axis values are shared by all pads, and a removed pad sends no more motion:
                // without the reset its last throttle or steering would stay on. Another connected
                // pad sets them again with its next axis events.
                pad_steer_ = pad_gas_ = pad_brake_ = 0.0f;
            }
            break;
        case SDL_CONTROLLERAXISMOTION: {
            // The raw range is -32768 to 32767, so full left comes out just below -1;
            // apply_dead_zone clamps it.
            const float v = static_cast<float>(e.caxis.value) / 32767.0f;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                pad_steer_ = apply_dead_zone(v, kStickDeadZone);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                pad_gas_ = apply_dead_zone(v, kTriggerDeadZone);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
                pad_brake_ = apply_dead_zone(v, kTriggerDeadZone);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            pad_button(e.cbutton.button, engine);
            break;
        default:
            break;
    }
}

void InputRouter::finish_frame(Engine& /*engine*/) {
    auto held = [this](SDL_Scancode a, SDL_Scancode b) {
        return keys_.count(a) != 0 || keys_.count(b) != 0;
    };
    const float kb_gas = held(SDL_SCANCODE_UP, SDL_SCANCODE_W) ? 1.0f : 0.0f;
    const float kb_brake =
        held(SDL_SCANCODE_DOWN, SDL_SCANCODE_S) || keys_.count(SDL_SCANCODE_SPACE) ? 1.0f : 0.0f;
    // Left and right held together cancel to 0, and then the stick decides.
    const float kb_steer = (held(SDL_SCANCODE_RIGHT, SDL_SCANCODE_D) ? 1.0f : 0.0f) -
                           (held(SDL_SCANCODE_LEFT, SDL_SCANCODE_A) ? 1.0f : 0.0f);
    // For the pedals the stronger of key and pad wins, so a half-pressed trigger cannot weaken a
    // held key. For steering a key overrides the stick altogether.
    input_->keys.throttle = std::max(kb_gas, pad_gas_);
    input_->keys.brake = std::max(kb_brake, pad_brake_);
    input_->keys.steering = kb_steer != 0.0f ? kb_steer : pad_steer_;

    if (accelerometer_) {
        float data[3] = {0, 0, 0};
        // A failed read leaves the previous tilt in place.
        if (SDL_SensorGetData(accelerometer_, data, 3) == 0) {
            input_->tilt =
                landscape_tilt({data[0], data[1], data[2]}, SDL_GetDisplayOrientation(0));
        }
    } else {
        // No accelerometer: the tilt control emulates one from the mouse or the keyboard.
        input_->tilt.reset();
    }
}

}  // namespace hr
