/*
 * Turns touches, device tilt and the desktop mouse into steering, throttle and brake for the
 * truck. Each control's read_input() turns the frame's touches into state kept between frames,
 * with value_ as its strength from 0 to 1. VehicleControls shows one set of controls at a time;
 * drive_input() gathers what that set gives and marks which parts are in use, and sample()
 * combines this with the keys. It registers itself as the input's touch source while shown. In the
 * other direction, update() draws the frame's final driving input back onto the widgets.
 */
#include "vehicle/touch_controls.hpp"

#include <algorithm>
#include <cmath>

#include "engine/context.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "vehicle/units.hpp"

namespace hr {

namespace {
float approach(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}
float frame_seconds(const Component& c) {
    return static_cast<float>(c.ctx().clock.delta_seconds());
}
}  // namespace

// A stored 3 also gives tilt, so the joystick cannot be reached through this setting.
ControlScheme control_scheme_from_setting(int value) {
    if (value == 0) return ControlScheme::SteeringWheel;
    if (value == 1) return ControlScheme::Buttons;
    return ControlScheme::Tilt;
}

void TouchControl::set_input_value(float value) {
    value_ = std::clamp(value, 0.0f, 1.0f);
}

const Input* TouchControl::input() const {
    return &ctx().input;
}

// Only a touch that began this frame counts, so a finger sliding in from elsewhere does not grab a
// wheel or stick. The result points into this frame's touch list; callers keep the finger's id and
// look it up again with finger() on later frames.
const Touch* TouchControl::finger_down_here() const {
    const Input* in = input();
    if (!in || !object().widget()) return nullptr;
    const UiRect rect = layout_rect(object());
    for (const Touch& t : in->touches) {
        if (t.began && rect.contains(t.position)) return &t;
    }
    return nullptr;
}

// Null means the id is no longer in the touch list, which the wheel and the stick take as letting
// go.
const Touch* TouchControl::finger(std::int64_t id) const {
    const Input* in = input();
    if (!in) return nullptr;
    for (const Touch& t : in->touches) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

void PedalButton::reflect(Reflect<PedalButton>& r) {
    r.field("rise_s", &PedalButton::rise_s, {0, 10, "s"})
        .field("fall_s", &PedalButton::fall_s, {0, 10, "s"});
}

void PedalButton::loaded() {
    // A finger that slides onto the pedal presses it too, as on a real screen.
    if (Widget* w = object().widget()) w->pedal = true;
}

bool PedalButton::held() const {
    const Widget* w = object().widget();
    return w && w->held;
}

void PedalButton::read_input() {
    const bool down = held();
    const float dt = frame_seconds(*this);
    // The share of the full travel covered this frame: with rise_s 0.25 and a frame of 0.016 s it
    // is 0.064, so a full press takes 16 frames. The 1 ms floor avoids a division by zero, since
    // reflect() accepts a time of 0; the pedal then moves fully within an ordinary frame.
    const float step = down ? dt / std::max(rise_s, 1e-3f) : dt / std::max(fall_s, 1e-3f);
    value_ = approach(value_, down ? 1.0f : 0.0f, step);
}

void SteeringWheel::reflect(Reflect<SteeringWheel>& r) {
    r.field("max_turn_deg", &SteeringWheel::max_turn_deg, {1, 3600, "deg"})
        .field("return_deg_per_s", &SteeringWheel::return_deg_per_s, {0, 36000, "deg/s"});
}

void SteeringWheel::read_input() {
    const UiRect rect = object().widget() ? layout_rect(object()) : UiRect{};
    auto angle_of = [&](const Touch& t) {
        const glm::vec2 d = t.position - rect.center();
        return std::atan2(d.y, d.x) * 180.0f / kPi;  // screen y points down: clockwise grows
    };
    // The finger's angle is stored as it lands, so the wheel does not jump to the finger: the
    // first delta is zero and only later movement turns it.
    if (!grabbed_) {
        if (const Touch* t = finger_down_here()) {
            grabbed_ = true;
            finger_ = t->id;
            last_angle_deg_ = angle_of(*t);
        }
    }
    const Touch* t = grabbed_ ? finger(finger_) : nullptr;
    if (t) {
        float delta = angle_of(*t) - last_angle_deg_;
        // atan2 jumps between 180 and -180 degrees on the left side of the wheel. A finger going
        // from 170 to -175 gives -345, which becomes the real movement of 15.
        if (delta > 180.0f) delta -= 360.0f;
        if (delta < -180.0f) delta += 360.0f;
        last_angle_deg_ = angle_of(*t);
        // The turn accumulates, so it can go beyond one revolution if max_turn_deg allows. The
        // finger's angle is followed even at full lock, so dragging back turns the wheel at once,
        // without first undoing the overshoot.
        turn_deg_ = std::clamp(turn_deg_ + delta, -max_turn_deg, max_turn_deg);
    } else {
        grabbed_ = false;
        turn_deg_ = approach(turn_deg_, 0.0f, return_deg_per_s * frame_seconds(*this));
    }
    value_ = std::abs(steering());
    if (Widget* w = object().widget()) w->rotation_deg = turn_deg_;
}

// Keeps the side the wheel is turned to: at -135 of 270 degrees, a value of 0.2 gives -54. A
// centred wheel goes to the right. The image is updated here too, without waiting for the next
// read_input().
void SteeringWheel::set_input_value(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    turn_deg_ = (turn_deg_ < 0.0f ? -v : v) * max_turn_deg;
    value_ = v;
    if (Widget* w = object().widget()) w->rotation_deg = turn_deg_;
}

float SteeringWheel::steering() const {
    return max_turn_deg > 0.0f ? turn_deg_ / max_turn_deg : 0.0f;
}

void TiltSteer::reflect(Reflect<TiltSteer>& r) {
    r.field("full_tilt_deg", &TiltSteer::full_tilt_deg, {1, 90, "deg"})
        .field("dead_zone_deg", &TiltSteer::dead_zone_deg, {0, 45, "deg"})
        .field("ease_per_s", &TiltSteer::ease_per_s, {0, 1000, "1/s"});
}

void TiltSteer::read_input() {
    const Input* in = input();
    float target = 0.0f;
    bool emulated = true;
    sensed_ = in && in->tilt;
    by_mouse_ = false;
    if (in && in->tilt) {
        // Gravity in the landscape frame: rolling the device like a wheel moves it along x.
        const glm::vec3 g = *in->tilt;
        // Dividing by the length of the other two axes makes the roll independent of how far the
        // device leans back, and keeps it within -90 to 90 degrees.
        const float roll_deg = std::atan2(g.x, std::hypot(g.y, g.z)) * 180.0f / kPi;
        // The dead zone is subtracted rather than just cut out, so steering starts from zero at
        // its edge. With a dead zone of 2 and a full tilt of 30, a roll of 17 degrees gives 15 /
        // 30 = 0.5, and full lock comes at 32.
        const float live = std::max(std::abs(roll_deg) - dead_zone_deg, 0.0f);
        target = std::copysign(std::min(live / std::max(full_tilt_deg, 1.0f), 1.0f), roll_deg);
        emulated = false;
    } else if (in) {
        // Touch id -1 is the mouse. Full lock is reached 35% of the screen width from the centre,
        // and the mouse takes precedence over the keys.
        const Touch* mouse = finger(-1);
        by_mouse_ = mouse != nullptr;
        if (mouse) {
            target = std::clamp(
                (mouse->position.x - kReferenceScreen.x * 0.5f) / (kReferenceScreen.x * 0.35f),
                -1.0f, 1.0f);
        } else {
            target = std::clamp(in->keys.steering, -1.0f, 1.0f);
        }
    }
    if (emulated) {
        // Closes a share of the remaining gap each frame; the cap at 1 keeps a long frame from
        // overshooting the target. A real sensor skips this easing.
        const float k = std::min(ease_per_s * frame_seconds(*this), 1.0f);
        steering_ += (target - steering_) * k;
    } else {
        steering_ = target;
    }
    value_ = std::abs(steering_);
}

// Keeps the steering side. With a sensor the next read_input() replaces this with the sensed tilt;
// an emulated tilt eases on from here.
void TiltSteer::set_input_value(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    steering_ = steering_ < 0.0f ? -v : v;
    value_ = v;
}

void Joystick::reflect(Reflect<Joystick>& r) {
    r.field("radius_px", &Joystick::radius_px, {1, 4000, "px"});
}

void Joystick::read_input() {
    if (!grabbed_) {
        if (const Touch* t = finger_down_here()) {
            grabbed_ = true;
            finger_ = t->id;
        }
    }
    const Touch* t = grabbed_ ? finger(finger_) : nullptr;
    if (t) {
        // Beyond the radius the offset is shortened to length 1 with its direction kept. With a
        // radius of 150, an offset of (180, -240) becomes (1.2, -1.6), then (0.6, -0.8): steering
        // 0.6 and throttle 0.8.
        glm::vec2 d = (t->position - layout_rect(object()).center()) / std::max(radius_px, 1.0f);
        const float len = std::hypot(d.x, d.y);
        if (len > 1.0f) d /= len;
        stick_x_ = d.x;
        stick_y_ = -d.y;  // up on screen is gas
    } else {
        grabbed_ = false;
        stick_x_ = stick_y_ = 0.0f;
    }
    value_ = std::min(std::hypot(stick_x_, stick_y_), 1.0f);
}

void Joystick::set_input_value(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    const float len = std::hypot(stick_x_, stick_y_);
    // Scales both axes to keep the direction. A centred stick has none, so its axes stay at zero.
    if (len > 0.0f) {
        stick_x_ *= v / len;
        stick_y_ *= v / len;
    }
    value_ = v;
}

void VehicleControls::reflect(Reflect<VehicleControls>& r) {
    r.field("scheme", &VehicleControls::scheme, {0, 3});
    r.field("wheel_set", &VehicleControls::wheel_set).optional();
    r.field("buttons_set", &VehicleControls::buttons_set).optional();
    r.field("tilt_set", &VehicleControls::tilt_set).optional();
    r.field("joystick_set", &VehicleControls::joystick_set).optional();
    r.field("wheel", &VehicleControls::wheel).optional();
    r.field("left", &VehicleControls::left).optional();
    r.field("right", &VehicleControls::right).optional();
    r.field("tilt", &VehicleControls::tilt).optional();
    r.field("joystick", &VehicleControls::joystick).optional();
    r.field("gas", &VehicleControls::gas).optional();
    r.field("brake", &VehicleControls::brake).optional();
}

void VehicleControls::start() {
    set_scheme(static_cast<ControlScheme>(std::clamp(scheme, 0, 3)));
}

void VehicleControls::on_shown() {
    ctx().input.touch = this;
}

void VehicleControls::on_hidden() {
    // Another source may have registered since, and it must not be cleared.
    if (ctx().input.touch == this) ctx().input.touch = nullptr;
}

VehicleControls::~VehicleControls() {
    // The input holds a plain pointer to this object, which must not outlive it.
    on_hidden();
}

void VehicleControls::set_scheme(ControlScheme s) {
    scheme = static_cast<int>(s);
    // The order must match the ControlScheme values, as the index is compared with scheme.
    SceneObject* sets[] = {wheel_set, buttons_set, tilt_set, joystick_set};
    for (int i = 0; i < 4; ++i) {
        if (sets[i]) sets[i]->set_shown(i == scheme);
    }
}

void VehicleControls::update() {
    const DriveInput& d = ctx().input.drive();
    constexpr float kShownAt = 0.05f;  // below this a pedal or a steer reads as off
    const auto show = [](PedalButton* p, bool on) {
        if (p == nullptr) return;
        if (Widget* w = p->object().widget()) w->looks_pressed = on && !w->held;
    };
    show(gas, d.throttle > kShownAt);
    show(brake, d.brake > kShownAt);
    show(left, d.steering < -kShownAt);
    show(right, d.steering > kShownAt);
    if (wheel == nullptr) return;
    Widget* w = wheel->object().widget();
    if (w == nullptr) return;
    if (wheel->in_use()) {
        // Tracks the real turn, spring-back included, so that the drawn wheel carries on from
        // there once update() takes over its rotation.
        shown_turn_deg_ = wheel->turn_deg();  // a finger turns it: it shows its own turn
        return;
    }
    const float target = std::clamp(d.steering, -1.0f, 1.0f) * wheel->max_turn_deg;
    shown_turn_deg_ =
        approach(shown_turn_deg_, target, wheel->return_deg_per_s * frame_seconds(*this));
    w->rotation_deg = shown_turn_deg_;
}

SourcedDrive VehicleControls::drive_input() const {
    SourcedDrive d;
    switch (current_scheme()) {
        case ControlScheme::SteeringWheel:
            if (wheel) {
                d.value.steering = wheel->steering();
                d.steering = wheel->in_use();
            }
            break;
        case ControlScheme::Buttons: {
            const float r = right ? right->input_value() : 0.0f;
            const float l = left ? left->input_value() : 0.0f;
            // Left and right pressed equally cancel out.
            d.value.steering = r - l;
            d.steering = (right && right->in_use()) || (left && left->in_use());
            break;
        }
        case ControlScheme::Tilt:
            if (tilt) {
                d.value.steering = tilt->steering();
                d.steering = tilt->in_use();
            }
            break;
        case ControlScheme::Joystick:
            if (joystick && joystick->in_use()) {
                d.value = {joystick->throttle(), joystick->brake(), joystick->steering()};
                d.pedals = d.steering = true;
            }
            break;
    }
    // The pedals count in every scheme. Taking the larger value lets them work beside the joystick
    // without lowering its throttle or brake. A released pedal stays in use until its value has
    // fallen to zero.
    if (gas && gas->in_use()) {
        d.value.throttle = std::max(d.value.throttle, gas->input_value());
        d.pedals = true;
    }
    if (brake && brake->in_use()) {
        d.value.brake = std::max(d.value.brake, brake->input_value());
        d.pedals = true;
    }
    return d;
}

DriveInput VehicleControls::sample() const {
    return combine_drive(ctx().input.keys, drive_input());
}

}  // namespace hr
