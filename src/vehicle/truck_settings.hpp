#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vehicle/gearbox.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

class RigidBody;
class SettingsReader;

// The body a vehicle rides on, in its object's frame (+Z forward, origin on the ground): what its
// RigidBody gets, so scene files need not repeat it.
struct ChassisSettings {
    float mass_kg = 0.0f;
    glm::vec3 collider_size_m{0.0f};    ///< collision box, full extents
    glm::vec3 collider_center_m{0.0f};  ///< box centre
    glm::vec3 center_of_mass_m{0.0f};   ///< kept low so an ordinary turn does not roll it
};
void apply_chassis(const ChassisSettings& chassis, RigidBody& body);

// A painted material slot: a colour, or a texture recipe of kind "paint" (docs/scene-format.md)
// under a white colour.
struct Paint {
    glm::vec4 color{1.0f};
    nlohmann::json recipe;  ///< null for a plain colour
};

// One part of a vehicle's model: a procedural shape (see MeshRenderer) in one of the model's
// materials (vehicle/model.hpp: the paint slots "cab" and "body", "glass", the lamps, or a
// finish such as "dark" or "chrome"). The parts of one material are merged into one mesh.
struct ModelPiece {
    // Which of a model's two versions a piece is in: both (the far one simplifies it, or leaves
    // it out when it is small), only the near one, or only the far one (stand-ins for moving
    // parts, such as wheels at rest).
    enum class Lod { Both, Near, Far };

    std::string name;
    std::string shape;
    glm::vec3 size_m{0.0f};
    glm::vec3 position_m{0.0f};
    glm::vec3 rotation_deg{0.0f};
    std::string material;
    glm::vec4 color{1.0f};  ///< a finish's own colour instead of its usual one, when has_color
    bool has_color = false;
    int segments = 0;       ///< sides of round shapes, 0: the builder's default
    bool mirror_x = false;  ///< also a mirror image of it at -x: the other side's
    bool inside = false;    ///< in the cab: shown only while the cab view looks out from it
    Lod lod = Lod::Both;
};

// The cab's instruments as the cab view sees them, in the truck's frame (m, degrees): the
// steering wheel turns with the road wheels, the dials' needles read the truck's speed and
// engine speed.
struct DashboardSettings {
    glm::vec3 steering_wheel_m{0.0f};  ///< the wheel's centre
    float steering_wheel_diameter_m = 0.0f;
    float steering_column_deg = 0.0f;  ///< how far the wheel's face leans back from upright
    float steering_ratio = 0.0f;       ///< steering-wheel degrees per degree of the road wheels
    glm::vec3 gauges_m{0.0f};          ///< the middle between the two dials
    float gauge_diameter_m = 0.0f;
    float gauge_tilt_deg = 0.0f;       ///< how far the dials' faces lean back from upright
    float speedometer_max_kmh = 0.0f;  ///< the speedometer's full scale
    float rev_counter_max_rpm = 0.0f;  ///< the rev counter's full scale
};

struct TruckBrakes {
    float force_n = 0.0f;             ///< all wheels together at full brake
    float hold_kmh = 0.0f;            ///< parking hold below this speed
    float reverse_after_s = 0.0f;     ///< brake held at a standstill this long engages reverse
    float rolling_resistance = 0.0f;  ///< of the wheel load
};

struct TruckSteering {
    float max_lock_deg = 0.0f;   ///< front wheels at full lock, at walking pace
    float rate_deg_s = 0.0f;     ///< how fast the front wheels turn
    float half_lock_kmh = 0.0f;  ///< at this speed full lock is half of max_lock_deg
};

struct TruckSpeeds {
    float max_kmh = 0.0f;  ///< governor
    float max_reverse_kmh = 0.0f;
};

// Everything that makes one truck drive and look as it does, read from assets/trucks/NAME.json.
// The Truck component keeps only its state and these.
struct TruckSettings {
    std::string name;  ///< the file's name without ".json"
    std::vector<WheelSetup> wheels;
    ChassisSettings chassis;
    EngineSettings engine;
    GearboxSettings gearbox;
    SuspensionTuning suspension;
    TruckBrakes brakes;
    TruckSteering steering;
    TruckSpeeds speed;
    glm::vec3 fifth_wheel_m{0.0f};  ///< where a trailer's kingpin sits, in the truck's frame
    Paint cab_paint;
    Paint body_paint;
    std::vector<ModelPiece> model;
    DashboardSettings dashboard;
};

// The most parts a truck's model may list.
inline constexpr std::size_t kMaxModelParts = 160;

// Reads the fields of a truck file over `out`: every field when `r` is complete, otherwise only
// those given (a truck that names a base). Throws SettingsError.
void read_truck_settings(SettingsReader& r, TruckSettings& out);

// The "suspension" section, shared by the truck and trailer files.
void read_suspension(SettingsReader& r, SuspensionTuning& out);

}  // namespace hr
