#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <vector>

namespace hr {

// Driving input: throttle and brake 0 to 1, steering -1 (full left) to 1 (full right).
struct DriveInput {
    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;
};

// What a source that the player uses only some of the time gives this frame (the touch
// controls): the pedals (throttle and brake together) and the steering are each either in use
// or left to the next source.
struct SourcedDrive {
    DriveInput value;
    bool pedals = false;    ///< a pedal is pressed or still falling back
    bool steering = false;  ///< the wheel, a steer button, the tilt or the stick is in use
};

// A driving-input source registered with Input: the scene's touch controls.
class DriveSource {
  public:
    virtual ~DriveSource() = default;
    virtual SourcedDrive drive_input() const = 0;
};

// `keys` limited to their ranges (a negative throttle brakes, as the QA console's `drive` and
// the reverse pedal give it), with the pedals and the steering of `touch` where it uses them.
DriveInput combine_drive(const DriveInput& keys, const SourcedDrive& touch);

// One finger (or the mouse, as finger id -1) on the screen, in reference pixels of the 1920x1080
// layout (origin top-left), so on-screen controls compare it with their widget rectangles.
struct Touch {
    std::int64_t id = 0;
    glm::vec2 position{0.0f};
    bool began = false;  ///< went down this frame
};

// What the player is doing this frame. The platform layer (or the QA console, or a test) fills
// the sources before the frame; the engine's input step resolves them into `drive()`, the one
// driving input of the frame, before any update reads it:
//   1. `scripted` (the autopilot or the QA console's `drive`) while it is set, for everything;
//   2. the touch controls of the scheme on screen, for the pedals and the steering they use;
//   3. `keys`, the keyboard and gamepad.
// One per engine, in the context.
class Input {
  public:
    std::optional<DriveInput> scripted;  ///< autopilot or console: drives alone while set
    DriveSource* touch = nullptr;        ///< the scene's touch controls, while they are shown
    DriveInput keys;                     ///< keyboard / gamepad, already dead-zoned

    // This frame's driving input, resolved from the sources above (read-only: write a source).
    const DriveInput& drive() const { return drive_; }

    std::vector<Touch> touches;     ///< fingers down now, with their positions
    glm::vec2 view_drag{0.0f};      ///< this frame's drag on free screen area, reference pixels
    std::optional<glm::vec3> tilt;  ///< gravity in the device's landscape frame, m/s^2, if known
    bool camera_key = false;        ///< the change-view key went down this frame
    bool hitch_key = false;         ///< the proving ground's hitch key went down this frame
    bool lights_key = false;        ///< the headlights key went down this frame

    // Sets `drive()` from the sources. The engine calls it once a frame, after the touch controls
    // have read their fingers and before the updates.
    void resolve_drive();

    // Clears the per-frame edges (began, drags, key presses); positions stay.
    void end_frame() {
        for (Touch& t : touches)
            t.began = false;
        view_drag = glm::vec2(0.0f);
        camera_key = false;
        hitch_key = false;
        lights_key = false;
    }

  private:
    DriveInput drive_;
};

}  // namespace hr
