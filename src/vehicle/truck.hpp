#pragma once

#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/input.hpp"
#include "vehicle/truck_catalog.hpp"
#include "vehicle/truck_model.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

class RigidBody;
class Trailer;

// The player's truck: a tractor on raycast wheels, on the RigidBody of its object, made as its
// settings say (assets/trucks/NAME.json: wheels, chassis, engine, gearbox, suspension, brakes,
// steering, model and paint). It reads the frame's driving input (Input::drive) each frame and
// applies it each physics step: engine through an automatic gearbox, brakes, steering. Holding
// the brake at a standstill engages reverse, in which the brake pedal drives backwards and the
// gas pedal brakes; gas at a standstill goes forward again. Below the settings' hold speed with
// no pedal that drives, a parking hold keeps the rig (trailers too)
// from creeping. The object's +Z is forward and its origin is on the ground.
//
// Once the scene is loaded the truck finds its settings in the TruckCatalog of the context's
// services and gives its RigidBody the chassis's mass, box and centre of mass, so a scene need
// not repeat them. Without Bullet (the engine's overlap physics) it only keeps its model and state.
class Truck : public Component {
  public:
    std::string settings = truck_settings_name(0);  ///< which truck: assets/trucks/NAME.json
    bool build_model = true;
    Material* cab_material = nullptr;   ///< painted: the cab; the settings' cab paint otherwise
    Material* body_material = nullptr;  ///< painted: bumper and mudguards; likewise
    bool lights_on = false;  ///< head, tail and marker lamps (brake and reverse lamps light anyway)

    static void reflect(Reflect<Truck>& r);
    void loaded() override;
    void start() override;
    void update() override;
    void late_update() override;
    void on_shown() override;
    void on_hidden() override;
    ~Truck() override;

    // Engine stopped: no fuel input, not running; the truck rolls and brakes but does not drive.
    void stop_engine();
    void start_engine();
    void toggle_lights() { lights_on = !lights_on; }
    bool engine_running() const { return engine_running_; }

    float speed_kmh() const;                   ///< signed, forward positive: for the HUD
    float engine_rpm() const { return rpm_; }  ///< for the engine sound's pitch
    int gear() const { return gear_; }         ///< 1.. forward, -1 reverse
    bool kinematic() const;
    bool parking_hold() const { return hold_; }
    // Brake demand this step, 0..1 (trailers brake with it), and whether the rig is held.
    float brake_demand() const { return brake_out_; }
    // What the lamps show: the lights, the brake pedal (not the parking hold), reverse. Hitched
    // trailers light their lamps with the truck's.
    LampState lamp_state() const;

    // The cab view sees out through the windscreen: its glass goes while the view is inside, and
    // the cab's inside (dashboard, dials, steering wheel) shows only then.
    void set_inside_view(bool inside);

    // What this truck is made of; only valid once the scene has loaded it.
    const TruckSettings& tuning() const { return *tuning_; }
    // The fifth wheel, in the truck object's frame.
    glm::vec3 hitch_point() const { return tuning_ ? tuning_->fifth_wheel_m : glm::vec3(0.0f); }
    // The top of the cab's front (the highest and foremost extent of the model's pieces), on the
    // truck's centre line, in its frame: what the chase camera looks over.
    glm::vec3 cab_front_top() const;
    RigidBody* body() const;
    WheelRig* rig() const { return rig_.get(); }
    // Trailers hitched behind (first, then second) join the rig's rays and parking hold.
    void join(Trailer& t);
    void leave(Trailer& t);
    const std::vector<Trailer*>& train() const { return train_; }

  private:
    void ensure_rig();
    void step(float dt);
    void build();
    Material* paint_material(Material* given, const char* slot, const Paint& paint);
    float drive_force_n(float drive, float speed_ms, float dt);
    void apply_wheels(float wheel_force_n, float dt);
    void apply_steering(float speed_ms, float dt);

    const TruckSettings* tuning_ = nullptr;
    std::unique_ptr<WheelRig> rig_;
    std::vector<Trailer*> train_;
    TruckModel model_;
    bool inside_view_ = false;
    DriveInput input_;
    bool engine_running_ = true;
    bool built_ = false;
    bool hold_ = false;
    int gear_ = 1;
    float rpm_ = 0.0f;
    float steer_rad_ = 0.0f;
    float shift_timer_ = 0.0f;
    float standstill_brake_s_ = 0.0f;
    float brake_out_ = 0.0f;
    float brake_pedal_ = 0.0f;  // the driver's braking this step, 0..1
};

}  // namespace hr
