#pragma once

#include <array>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "engine/input.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

class RigidBody;
class Trailer;

// Engine, gearbox and brakes of the tractor. Torques in N*m, speeds in rpm.
struct Drivetrain {
    // Torque curve: full-throttle torque at these engine speeds, linear in between.
    std::array<float, 6> curve_rpm{600.0f, 1000.0f, 1300.0f, 1700.0f, 2100.0f, 2400.0f};
    std::array<float, 6> curve_nm{700.0f, 1400.0f, 1600.0f, 1550.0f, 1200.0f, 600.0f};
    float idle_rpm = 600.0f;
    float launch_rpm = 1200.0f;  ///< the clutch slips in first and reverse up to this speed
    float upshift_rpm = 1900.0f;
    float downshift_rpm = 1050.0f;
    std::array<float, 6> gear_ratios{6.2f, 4.1f, 2.8f, 1.9f, 1.35f, 1.0f};
    float reverse_ratio = 6.0f;
    float final_drive = 3.2f;
    float efficiency = 0.85f;
    float shift_time_s = 0.25f;  ///< no drive while a gear changes
};

// The player's truck: a three-axle tractor on raycast wheels (steered front axle, two driven rear
// axles), on the RigidBody of its object. It reads the frame's driving input (Input::drive) each
// frame and applies it each physics step: engine through an
// automatic gearbox, brakes, steering. Holding the brake at a standstill engages reverse, in which
// the brake pedal drives backwards and the gas pedal brakes; gas at a standstill goes forward
// again. Below `hold_kmh` with no pedal that drives, a parking hold keeps the rig (trailers too)
// from creeping. The object's +Z is forward and its origin is on the ground.
//
// Without Bullet (the engine's overlap physics) the truck only keeps its model and state.
class Truck : public Component {
  public:
    float max_steer_deg = 32.0f;     ///< front wheels at full lock, at walking pace
    float steer_rate_deg_s = 70.0f;  ///< how fast the front wheels turn
    float max_speed_kmh = 90.0f;     ///< governor
    float max_reverse_kmh = 12.0f;
    float brake_force_n = 45000.0f;     ///< all truck wheels together at full brake
    float hold_kmh = 2.0f;              ///< parking hold below this speed
    float reverse_after_s = 0.4f;       ///< brake held at a standstill this long engages reverse
    float rolling_resistance = 0.012f;  ///< of the wheel load
    bool build_model = true;
    Material* cab_material = nullptr;   ///< painted: the cab
    Material* body_material = nullptr;  ///< painted: chassis and tanks

    static void reflect(Reflect<Truck>& r);
    void start() override;
    void update() override;
    void late_update() override;
    void on_shown() override;
    void on_hidden() override;
    ~Truck() override;

    // Engine stopped: no fuel input, not running; the truck rolls and brakes but does not drive.
    void stop_engine();
    void start_engine();
    bool engine_running() const { return engine_running_; }

    float speed_kmh() const;                   ///< signed, forward positive: for the HUD
    float engine_rpm() const { return rpm_; }  ///< for the engine sound's pitch
    int gear() const { return gear_; }         ///< 1.. forward, -1 reverse
    bool kinematic() const;
    bool parking_hold() const { return hold_; }
    // Brake demand this step, 0..1 (trailers brake with it), and whether the rig is held.
    float brake_demand() const { return brake_out_; }

    // The cab view sees out through the windscreen: its glass goes while the view is inside.
    void set_inside_view(bool inside);

    // The fifth wheel, in the truck object's frame.
    static glm::vec3 hitch_point() { return {0.0f, 1.35f, -1.9f}; }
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
    float engine_torque(float rpm) const;

    Drivetrain drivetrain_;
    std::unique_ptr<WheelRig> rig_;
    std::vector<Trailer*> train_;
    std::vector<SceneObject*> wheel_models_;
    std::vector<SceneObject*> glass_;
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
};

}  // namespace hr
