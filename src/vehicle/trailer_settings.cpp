/*
 * Turns a trailer kind's settings into the shapes the rest of the vehicle code uses, and reads
 * those settings section by section. Places along the trailer are stored as distances from its
 * front or back end; the methods convert them to a frame with its origin in the middle of the
 * length and +Z forward. Reading therefore ends with a check of those distances against the
 * length, once both are known.
 */
#include "vehicle/trailer_settings.hpp"

#include "vehicle/settings_reader.hpp"

namespace hr {

// The table is indexed by the kind number, so its order must follow TrailerKind; the same goes for
// the file names below.
const char* trailer_kind_name(int kind) {
    static const char* names[] = {"container", "tanker", "flatbed", "box", "car carrier", "log"};
    return kind >= 0 && kind < kTrailerKinds ? names[kind] : "unknown";
}

// Unlike the display name, an unknown kind gives a null pointer here, which the caller must check
// before building a path from it.
const char* trailer_kind_file(int kind) {
    static const char* files[] = {"container", "tanker", "flatbed", "box", "car_carrier", "log"};
    return kind >= 0 && kind < kTrailerKinds ? files[kind] : nullptr;
}

// The collision box always spans the whole length; only its width, height and centre height are
// set separately.
ChassisSettings TrailerSettings::chassis() const {
    ChassisSettings c;
    c.mass_kg = mass_kg;
    c.collider_size_m = {collider_width_m, collider_height_m, length_m};
    c.collider_center_m = {0.0f, collider_center_y_m, 0.0f};
    c.center_of_mass_m = center_of_mass_m;
    return c;
}

// Two wheels per axle, +X first, in the order the axles are listed. The legs count as extra wheels
// with the pad's radius and come last, so a road wheel has the same index with or without them;
// the model names its wheels by that index.
std::vector<WheelSetup> TrailerSettings::wheels(bool legs) const {
    std::vector<WheelSetup> w;
    const float half = track_m * 0.5f;
    for (float from_back : axles_from_back_m) {
        // On a 13.6 m trailer an axle 1.5 m from the back lies at z -5.3.
        const float z = -length_m * 0.5f + from_back;
        w.push_back({{half, wheel_mount_y_m, z}, wheel_radius_m, false, false});
        w.push_back({{-half, wheel_mount_y_m, z}, wheel_radius_m, false, false});
    }
    if (legs) {
        const float z = length_m * 0.5f - legs_from_front_m;
        const float x = legs_track_m * 0.5f;
        w.push_back({{x, wheel_mount_y_m, z}, leg_pad_radius_m, false, false});
        w.push_back({{-x, wheel_mount_y_m, z}, leg_pad_radius_m, false, false});
    }
    return w;
}

// The model draws its pin at this same z: 1.6 m from the front of a 13.6 m trailer is z 5.2.
glm::vec3 TrailerSettings::kingpin() const {
    return {0.0f, hitch_height_m, length_m * 0.5f - kingpin_from_front_m};
}

glm::vec3 TrailerSettings::rear_hitch() const {
    return {0.0f, hitch_height_m, -length_m * 0.5f + rear_hitch_from_back_m};
}

namespace {

void read_trailer_chassis(SettingsReader& r, TrailerSettings& t) {
    r.number("mass_kg", t.mass_kg, {500.0, 40000.0, "kg"});
    r.number("collider_width_m", t.collider_width_m, {0.5, 4.0, "m"});
    r.number("collider_height_m", t.collider_height_m, {0.1, 5.0, "m"});
    r.number("collider_center_y_m", t.collider_center_y_m, {0.0, 5.0, "m"});
    r.vec3("center_of_mass_m", t.center_of_mass_m, {-10.0, 10.0, "m"});
}

void read_trailer_wheels(SettingsReader& r, TrailerSettings& t) {
    // List the rearmost axle first: the side guards and mudflaps take the first entry as the rear
    // axle and the last as the front one, which also needs at least one entry.
    r.numbers("axles_from_back_m", t.axles_from_back_m, 1, 4, {0.0, 20.0, "m"});
    r.number("track_m", t.track_m, {0.5, 3.5, "m"});
    r.number("radius_m", t.wheel_radius_m, {0.2, 1.5, "m"});
    r.number("mount_y_m", t.wheel_mount_y_m, {0.2, 3.0, "m"});
}

void read_trailer_legs(SettingsReader& r, TrailerSettings& t) {
    r.number("from_front_m", t.legs_from_front_m, {0.0, 20.0, "m"});
    // Shares its key with the wheels' track but lives in another section and fills another field.
    r.number("track_m", t.legs_track_m, {0.5, 3.5, "m"});
    r.number("pad_radius_m", t.leg_pad_radius_m, {0.1, 1.5, "m"});
}

void read_trailer_brakes(SettingsReader& r, TrailerSettings& t) {
    r.number("force_n", t.brake_force_n, {0.0, 500000.0, "N"});
    r.number("rolling_resistance", t.rolling_resistance, {0.0, 0.1});
}

void read_trailer_hitch(SettingsReader& r, TrailerSettings& t) {
    r.number("kingpin_from_front_m", t.kingpin_from_front_m, {0.0, 20.0, "m"});
    r.number("rear_from_back_m", t.rear_hitch_from_back_m, {0.0, 20.0, "m"});
    r.number("height_m", t.hitch_height_m, {0.3, 3.0, "m"});
    // The joint's yaw is its middle axis, which must stay within 90 degrees.
    r.number("yaw_limit_deg", t.hitch_yaw_limit_deg, {5.0, 85.0, "deg"});
    r.number("pitch_limit_deg", t.hitch_pitch_limit_deg, {0.0, 45.0, "deg"});
    r.number("roll_limit_deg", t.hitch_roll_limit_deg, {0.0, 30.0, "deg"});
    r.number("ease_s", t.hitch_ease_s, {0.0, 10.0, "s"});
}

// Places given from the ends must lie on the trailer, whatever length a kind gives it.
void check_trailer(SettingsReader& r, const TrailerSettings& t) {
    // The ranges above allow up to 20 m for any trailer, so legs 9 m from the front pass them even
    // on an 8 m one and are caught only here. A distance equal to the length still passes.
    auto on_it = [&](const char* field, float from_end) {
        if (from_end > t.length_m) {
            r.fail(field, "lies beyond the trailer's length (length_m)");
        }
    };
    for (float a : t.axles_from_back_m)
        on_it("wheels.axles_from_back_m", a);
    on_it("legs.from_front_m", t.legs_from_front_m);
    on_it("hitch.kingpin_from_front_m", t.kingpin_from_front_m);
    on_it("hitch.rear_from_back_m", t.rear_hitch_from_back_m);
}

}  // namespace

void read_trailer_settings(SettingsReader& r, TrailerSettings& t) {
    r.number("length_m", t.length_m, {4.0, 20.0, "m"});
    r.section("chassis", [&](SettingsReader& s) { read_trailer_chassis(s, t); });
    r.section("wheels", [&](SettingsReader& s) { read_trailer_wheels(s, t); });
    r.section("legs", [&](SettingsReader& s) { read_trailer_legs(s, t); });
    r.section("suspension", [&](SettingsReader& s) { read_suspension(s, t.suspension); });
    r.section("brakes", [&](SettingsReader& s) { read_trailer_brakes(s, t); });
    r.section("hitch", [&](SettingsReader& s) { read_trailer_hitch(s, t); });
    // Runs last because it compares values from three sections with the length; the field names
    // carry their section since this reader stands at the top level.
    check_trailer(r, t);
}

}  // namespace hr
