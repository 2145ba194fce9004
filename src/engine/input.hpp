#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <vector>

namespace hr {

// Driving input from the keyboard, a gamepad or the QA console, each -1 to 1. Throttle and brake
// are 0 to 1 in practice; steering is negative to the left.
struct DriveInput {
    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;
};

// One finger (or the mouse, as finger id -1) on the screen, in reference pixels of the 1920x1080
// layout (origin top-left), so on-screen controls compare it with their widget rectangles.
struct Touch {
    std::int64_t id = 0;
    glm::vec2 position{0.0f};
    bool began = false;  ///< went down this frame
};

// What the player is doing this frame, filled by the platform layer (or the QA console) before the
// frame's updates, and read by the vehicle's controls and cameras. One per engine, in the
// context's services.
class Input {
  public:
    DriveInput drive;               ///< keyboard / gamepad / console, already dead-zoned
    std::vector<Touch> touches;     ///< fingers down now, with their positions
    glm::vec2 view_drag{0.0f};      ///< this frame's drag on free screen area, reference pixels
    std::optional<glm::vec3> tilt;  ///< gravity in the device's landscape frame, m/s^2, if known
    bool camera_key = false;        ///< the change-view key went down this frame
    bool hitch_key = false;         ///< the proving ground's hitch key went down this frame

    // Clears the per-frame edges (began, drags, key presses); positions stay.
    void end_frame() {
        for (Touch& t : touches)
            t.began = false;
        view_drag = glm::vec2(0.0f);
        camera_key = false;
        hitch_key = false;
    }
};

}  // namespace hr
