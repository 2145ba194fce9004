#pragma once

#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "vehicle/truck_settings.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

class SettingsReader;

// The six kinds of trailer, by trailer index.
enum class TrailerKind { Container = 0, Tanker = 1, Flatbed = 2, Box = 3, CarCarrier = 4, Log = 5 };
inline constexpr int kTrailerKinds = 6;
const char* trailer_kind_name(int kind);  ///< for people: "car carrier"
const char* trailer_kind_file(int kind);  ///< its settings file, without ".json": "car_carrier"

// A semi-trailer kind, read from assets/trailers/NAME.json, in the trailer object's frame (+Z
// forward, origin on the ground under the middle of its length). Places along it are given from
// its ends, so kinds that differ only in length share every other value.
struct TrailerSettings {
    std::string name;  ///< the file's name without ".json"
    float length_m = 0.0f;
    float mass_kg = 0.0f;
    float collider_width_m = 0.0f;  ///< the collision box is as long as the trailer
    float collider_height_m = 0.0f;
    float collider_center_y_m = 0.0f;  ///< height of the box's centre
    glm::vec3 center_of_mass_m{0.0f};  ///< low, so a turn does not roll it

    std::vector<float> axles_from_back_m;  ///< road axles, from the rear end
    float track_m = 0.0f;                  ///< between a wheel and its twin
    float wheel_radius_m = 0.0f;
    float wheel_mount_y_m = 0.0f;  ///< top of the suspension travel, above the ground
    // The landing legs, down while the trailer waits unhitched: two pads that do not roll.
    float legs_from_front_m = 0.0f;
    float legs_track_m = 0.0f;
    float leg_pad_radius_m = 0.0f;  ///< stands where the tyres do, so the deck is level

    SuspensionTuning suspension;
    float brake_force_n = 0.0f;       ///< all road wheels together at full brake
    float rolling_resistance = 0.0f;  ///< of the wheel load

    float kingpin_from_front_m = 0.0f;
    float rear_hitch_from_back_m = 0.0f;  ///< where a second trailer couples
    float hitch_height_m = 0.0f;          ///< kingpin and rear hitch; the fifth wheel's height
    float hitch_yaw_limit_deg = 0.0f;     ///< a jackknife stops short of the cab
    float hitch_pitch_limit_deg = 0.0f;
    float hitch_roll_limit_deg = 0.0f;
    float hitch_ease_s = 0.0f;  ///< the joint's error correction eases in, so it never yanks

    ChassisSettings chassis() const;
    int road_wheels() const { return static_cast<int>(axles_from_back_m.size()) * 2; }
    // Road wheels first (an axle's left and right together, front axle last), then the legs'
    // pads when `legs`.
    std::vector<WheelSetup> wheels(bool legs) const;
    glm::vec3 kingpin() const;
    glm::vec3 rear_hitch() const;
};

// Reads the fields of a trailer file over `out`, every one when `r` is complete, otherwise only
// those given (a kind that names a base). Throws SettingsError.
void read_trailer_settings(SettingsReader& r, TrailerSettings& out);

}  // namespace hr
