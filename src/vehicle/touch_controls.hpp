#pragma once

#include <cstdint>

#include "engine/component.hpp"
#include "engine/input.hpp"

namespace hr {

class Input;
class SceneObject;

// The touch-control schemes. The game selects the first three; the joystick exists for
// development and is never selected by the game.
enum class ControlScheme { SteeringWheel = 0, Buttons = 1, Tilt = 2, Joystick = 3 };

// Scheme from the stored "control" value: 0 wheel, 1 buttons, anything else tilt.
ControlScheme control_scheme_from_setting(int value);

// An on-screen control on a widget object. Its input value runs from 0 to 1 (how far a pedal is
// pressed, how far the wheel is turned); the game may read it and drop it to zero, as it does when
// the truck reaches a pick-up point. Hit tests use the widget's layout rectangle, so what is seen
// is what is touched.
class TouchControl : public Component {
  public:
    float input_value() const { return value_; }
    virtual void set_input_value(float value);

  protected:
    const Input* input() const;
    // The finger that went down on this control this frame, if one did.
    const Touch* finger_down_here() const;
    // A finger by id, if it is still down.
    const Touch* finger(std::int64_t id) const;
    float value_ = 0.0f;
};

// A press-and-hold button: the gas and brake pedals and the left and right buttons. Held while a
// finger is on it (also one that slid onto it: its widget is a pedal, which the engine's widget
// holds track); the value rises to 1 in `rise_s` and falls back in `fall_s`, as a foot would.
class PedalButton : public TouchControl {
  public:
    float rise_s = 0.25f;  ///< s from 0 to 1 while held
    float fall_s = 0.12f;  ///< s from 1 to 0 once released
    static void reflect(Reflect<PedalButton>& r);
    void loaded() override;
    void read_input() override;
    bool held() const;
    // Pressed, or still falling back.
    bool in_use() const { return held() || value_ > 0.0f; }
};

// The on-screen steering wheel: a finger that goes down on it turns it by dragging around its
// centre; let go, it springs back to straight ahead. Its image turns with it.
class SteeringWheel : public TouchControl {
  public:
    float max_turn_deg = 270.0f;      ///< wheel turn at full lock, either way
    float return_deg_per_s = 540.0f;  ///< spring-back speed once released
    static void reflect(Reflect<SteeringWheel>& r);
    void read_input() override;
    void set_input_value(float value) override;
    float steering() const;  ///< -1 full left .. 1 full right
    float turn_deg() const { return turn_deg_; }
    // Held, or still springing back.
    bool in_use() const { return grabbed_ || turn_deg_ != 0.0f; }

  private:
    std::int64_t finger_ = 0;
    bool grabbed_ = false;
    float last_angle_deg_ = 0.0f;
    float turn_deg_ = 0.0f;  // clockwise on screen is positive: a right turn
};

// Steering by tilting the device like a wheel. On a desktop without an accelerometer the tilt is
// emulated: by the mouse held on the screen (its distance from the centre) or by the keyboard's
// steering, eased in as a tilt would be.
class TiltSteer : public TouchControl {
  public:
    float full_tilt_deg = 30.0f;  ///< device roll for full lock
    float dead_zone_deg = 2.0f;
    float ease_per_s = 6.0f;  ///< how fast the emulated tilt follows its source, 1/s
    static void reflect(Reflect<TiltSteer>& r);
    void read_input() override;
    void set_input_value(float value) override;
    float steering() const { return steering_; }  ///< -1 .. 1
    // A device's tilt always steers; on a desktop only the mouse's does (the keyboard steers the
    // truck itself, as the next source of driving input).
    bool in_use() const { return sensed_ || by_mouse_; }

  private:
    float steering_ = 0.0f;
    bool sensed_ = false;
    bool by_mouse_ = false;
};

// A stick: the finger's offset from the centre steers (x) and works the pedals (up gas, down
// brake). The game never selects it.
class Joystick : public TouchControl {
  public:
    float radius_px = 150.0f;  ///< reference px for full deflection
    static void reflect(Reflect<Joystick>& r);
    void read_input() override;
    void set_input_value(float value) override;
    bool in_use() const { return grabbed_; }
    float steering() const { return stick_x_; }
    float throttle() const { return stick_y_ > 0.0f ? stick_y_ : 0.0f; }
    float brake() const { return stick_y_ < 0.0f ? -stick_y_ : 0.0f; }

  private:
    std::int64_t finger_ = 0;
    bool grabbed_ = false;
    float stick_x_ = 0.0f, stick_y_ = 0.0f;
};

// The truck's touch-control component: which scheme is on screen, and while shown the touch
// source of the frame's driving input (Input::touch): its pedals and its steering each drive the
// truck while the player uses them; the keyboard and gamepad drive what they leave.
class VehicleControls : public Component, public DriveSource {
  public:
    int scheme = 0;                       ///< ControlScheme value
    SceneObject* wheel_set = nullptr;     ///< shown in the steering-wheel scheme
    SceneObject* buttons_set = nullptr;   ///< shown in the buttons scheme
    SceneObject* tilt_set = nullptr;      ///< shown in the tilt scheme
    SceneObject* joystick_set = nullptr;  ///< shown in the joystick scheme
    SteeringWheel* wheel = nullptr;
    PedalButton* left = nullptr;
    PedalButton* right = nullptr;
    TiltSteer* tilt = nullptr;
    Joystick* joystick = nullptr;
    PedalButton* gas = nullptr;
    PedalButton* brake = nullptr;

    static void reflect(Reflect<VehicleControls>& r);
    void start() override;
    void on_shown() override;
    void on_hidden() override;
    ~VehicleControls() override;

    // The controls on screen show what the truck is given this frame when it comes from the
    // keyboard, a gamepad or the autopilot: the wheel turns with the steering (easing as the
    // truck's own steering does), the pedals and steering buttons look pressed.
    void update() override;

    void set_scheme(ControlScheme s);
    ControlScheme current_scheme() const { return static_cast<ControlScheme>(scheme); }
    // What the controls of the scheme on screen give this frame, and which of it is in use.
    SourcedDrive drive_input() const override;
    // This frame's driving input as these controls and the keyboard give it (throttle and brake
    // 0..1, steering -1 (left) .. 1), leaving out a scripted drive: what the truck gets unless
    // the autopilot or the console drives.
    DriveInput sample() const;

  private:
    float shown_turn_deg_ = 0.0f;  // the wheel's turn as drawn when no finger holds it
};

}  // namespace hr
