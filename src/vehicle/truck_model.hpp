#pragma once

#include <vector>

#include "vehicle/model.hpp"
#include "vehicle/truck_settings.hpp"

namespace hr {

class SceneObject;
class WheelRig;
struct Material;

// A dial's needle, degrees clockwise from its zero mark as the driver sees it, for `value` on a
// dial whose full scale `full` spans kGaugeSweepDeg; held on the dial at both ends.
inline constexpr float kGaugeSweepDeg = 240.0f;
float needle_deg(float value, float full);

// How far the steering wheel is turned, degrees (positive anticlockwise as the driver sees it:
// to the left), for the road wheels' angle (radians, positive to the left) and the steering
// ratio.
float steering_wheel_deg(float road_wheel_rad, float ratio);

// What the truck's model shows of its state in a frame.
struct TruckModelState {
    float speed_kmh = 0.0f;  ///< signed; the speedometer reads its size
    float engine_rpm = 0.0f;
    float steer_rad = 0.0f;  ///< the steered road wheels, positive to the left
    LampState lamps;
};

// The truck's model: the pieces of its settings as merged meshes (near and far versions), the
// wheels the rig turns and steers (twin tyres on driven axles), the fifth wheel, lamps that light
// with the lights, the brakes and reverse, and in the cab a steering wheel and two dials.
class TruckModel {
  public:
    // Under `truck`, in the paints `cab` and `body`.
    void build(SceneObject& truck, const TruckSettings& settings, Material* cab, Material* body);
    bool built() const { return truck_ != nullptr; }
    // The cab view looks out through the windscreen: the glass goes and the cab's inside shows.
    void set_inside_view(bool inside);
    // Moves the wheels to where the rig has them, turns the steering wheel and the needles and
    // lights the lamps.
    void update(const WheelRig* rig, const TruckModelState& state);
    const ModelLook& look() const { return look_; }

  private:
    struct Dial {
        SceneObject* pivot = nullptr;
        float full = 1.0f;
    };
    void build_dashboard(const DashboardSettings& d);
    Dial add_dial(SceneObject& cockpit, const std::string& name, glm::vec3 centre_m,
                  const DashboardSettings& d, const char* label, float full, float step);

    SceneObject* truck_ = nullptr;
    const TruckSettings* settings_ = nullptr;
    ModelLook look_{};
    BuiltModel built_;
    std::vector<WheelModel> wheels_;
    SceneObject* steering_spin_ = nullptr;
    Dial speedometer_;
    Dial rev_counter_;
    bool inside_ = false;
};

}  // namespace hr
