#pragma once

#include <SDL.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <set>

#include "engine/input.hpp"
#include "render/ui_layout.hpp"

namespace hr {

class Engine;
class Scene;
class SceneObject;

// Reads (-1..1) from a gamepad axis with a dead zone: small offsets of a worn stick read as 0,
// and the rest of the travel is stretched back to the full range.
float apply_dead_zone(float value, float dead_zone);
inline constexpr float kStickDeadZone = 0.15f;
inline constexpr float kTriggerDeadZone = 0.05f;

// An accelerometer reading (SDL's device frame: +x to the right of the screen held in portrait,
// +y to its top, +z out of the screen; at rest it reads 9.81 m/s^2 pointing away from the
// ground) turned into gravity (pointing down) in the landscape frame the game uses: +x to the
// right of the screen as the player holds it sideways, +y up the screen, +z out of it. SDL's
// axes do not turn with the screen, so the orientation picks the turn. Turning the device like a
// wheel to the right swings gravity towards the screen's right (+x).
glm::vec3 landscape_tilt(glm::vec3 device, SDL_DisplayOrientation orientation);

// Turns SDL events into the game's per-frame Input and into button presses:
// - fingers (each one on its own, so the gas pedal stays held while another finger turns the
//   wheel) and the mouse (finger id -1) become touches in reference pixels (which the engine's
//   widget holds read); a press that lands on a button on top there (the engine's hit test)
//   presses it when released over it, still on top; a press where no widget takes touches drags
//   the view;
// - arrows/WASD, space (brake) and a gamepad (right trigger gas, left trigger brake, left stick
//   steering) fill the driving input; C and the gamepad's Y change the camera, H hitches;
// - where the keys work the UI (the engine's UiFocus: a menu, or the overlay has a button to
//   press), arrows and the d-pad move the engine's focus between buttons, Enter, space or the
//   gamepad's A press the focused one, and Escape, a phone's back button (AC_Back) or B the
//   screen's way back.
// Presses run on the main thread, before the frame's updates.
class InputRouter {
  public:
    explicit InputRouter(Input& input) : input_(&input) {}
    ~InputRouter();
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // Where the layout sits in the window (drawable pixels) and how many drawable pixels one
    // window coordinate (mouse events) is: more than 1 on HiDPI screens.
    void set_view(const UiView& view, float pixels_per_point, glm::vec2 window_points);

    // Opens the first accelerometer, if the device has one (phones); otherwise tilt is emulated.
    void open_sensors();

    // Call once per frame before the events of the frame.
    void begin_frame(Engine& engine);
    void handle(const SDL_Event& event, Engine& engine);
    // Call after the events, before engine.frame(): fills the keys' driving input and the tilt.
    // (The engine's input step turns the fingers into held buttons and pedals.)
    void finish_frame(Engine& engine);

    // True once when F11 was pressed since the last call.
    bool take_fullscreen_toggle();

  private:
    struct Pointer {
        glm::vec2 ref{0.0f};
        SceneObject* button = nullptr;  // pressed down on this button, or null: a view drag
        bool overlay = false;           // the button is the overlay's (it outlives scene loads)
        bool inert = false;  // presses and drags nothing: it went down on a widget that is no
                             // button, or its button's scene was unloaded under it
    };
    glm::vec2 finger_to_ref(float nx, float ny) const;
    glm::vec2 mouse_to_ref(int x, int y) const;
    void pointer_down(std::int64_t id, glm::vec2 ref, Engine& engine);
    void pointer_move(std::int64_t id, glm::vec2 ref);
    void pointer_up(std::int64_t id, glm::vec2 ref, Engine& engine);
    void key(SDL_Scancode code, bool down, Engine& engine);
    void pad_button(std::uint8_t button, Engine& engine);

    Input* input_;
    UiView view_;
    float pixels_per_point_ = 1.0f;
    std::map<std::int64_t, Pointer> pointers_;
    std::set<SDL_Scancode> keys_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    float pad_steer_ = 0.0f;
    float pad_gas_ = 0.0f;
    float pad_brake_ = 0.0f;
    SDL_Sensor* accelerometer_ = nullptr;
    const Scene* scene_ = nullptr;  // the active scene the pointers' buttons belong to
    bool fullscreen_toggle_ = false;
};

}  // namespace hr
