/*
 * Turns a truck's JSON file into a TruckSettings, giving each number its unit and allowed range as
 * it is read. read_truck_settings is the way in: it hands each section to its own small reader,
 * which writes straight into the matching part of the settings, and it ends with check_truck,
 * which compares fields with one another. Fields are read over what the settings already hold, so
 * a truck built on a base keeps the base's values where its own file is silent. Code after a
 * failed check relies on SettingsReader::fail not returning.
 */
#include "vehicle/truck_settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/mesh.hpp"
#include "engine/physics.hpp"
#include "vehicle/model.hpp"
#include "vehicle/settings_reader.hpp"

namespace hr {

using nlohmann::json;

namespace {

// Places in a vehicle's frame, m: a truck is some 8 m long, a trailer up to 20 m.
constexpr Range kPlace{-20.0, 20.0, "m"};
constexpr Range kColor{0.0, 1.0};

void read_wheel(SettingsReader& r, WheelSetup& w) {
    r.vec3("position_m", w.position, {-10.0, 10.0, "m"});
    r.number("radius_m", w.radius, {0.2, 1.5, "m"});
    r.flag("steered", w.steered);
    r.flag("driven", w.driven);
}

void read_chassis(SettingsReader& r, ChassisSettings& c) {
    r.number("mass_kg", c.mass_kg, {500.0, 40000.0, "kg"});
    r.vec3("collider_size_m", c.collider_size_m, {0.1, 30.0, "m"});
    r.vec3("collider_center_m", c.collider_center_m, {-10.0, 10.0, "m"});
    r.vec3("center_of_mass_m", c.center_of_mass_m, {-10.0, 10.0, "m"});
}

// The two curves are read as separate lists, so nothing here notices if their lengths differ or
// the speeds do not rise; check_truck does that once everything is read.
void read_engine(SettingsReader& r, EngineSettings& e) {
    r.numbers("curve_rpm", e.curve_rpm, 2, 16, {0.0, 6000.0, "rpm"});
    r.numbers("curve_nm", e.curve_nm, 2, 16, {0.0, 10000.0, "N*m"});
    r.number("idle_rpm", e.idle_rpm, {300.0, 2000.0, "rpm"});
    r.number("launch_rpm", e.launch_rpm, {300.0, 4000.0, "rpm"});
}

void read_gearbox(SettingsReader& r, GearboxSettings& g) {
    r.numbers("ratios", g.ratios, 1, 16, {0.3, 20.0});
    r.number("reverse_ratio", g.reverse_ratio, {0.3, 20.0});
    r.number("final_drive", g.final_drive, {0.5, 20.0});
    r.number("efficiency", g.efficiency, {0.3, 1.0});
    r.number("upshift_rpm", g.upshift_rpm, {500.0, 6000.0, "rpm"});
    r.number("downshift_rpm", g.downshift_rpm, {300.0, 6000.0, "rpm"});
    r.number("shift_time_s", g.shift_time_s, {0.0, 3.0, "s"});
}

void read_brakes(SettingsReader& r, TruckBrakes& b) {
    r.number("force_n", b.force_n, {0.0, 500000.0, "N"});
    r.number("hold_kmh", b.hold_kmh, {0.0, 10.0, "km/h"});
    r.number("reverse_after_s", b.reverse_after_s, {0.0, 5.0, "s"});
    r.number("rolling_resistance", b.rolling_resistance, {0.0, 0.1});
}

void read_steering(SettingsReader& r, TruckSteering& s) {
    r.number("max_lock_deg", s.max_lock_deg, {1.0, 60.0, "deg"});
    r.number("rate_deg_s", s.rate_deg_s, {1.0, 360.0, "deg/s"});
    r.number("half_lock_kmh", s.half_lock_kmh, {1.0, 500.0, "km/h"});
}

void read_speeds(SettingsReader& r, TruckSpeeds& s) {
    r.number("max_kmh", s.max_kmh, {5.0, 200.0, "km/h"});
    r.number("max_reverse_kmh", s.max_reverse_kmh, {1.0, 50.0, "km/h"});
}

// A colour [r, g, b] or [r, g, b, a], or {"kind": "paint", "pattern": ..., "base": [r, g, b],
// "accent": [r, g, b], "size": pixels} as a scene's texture recipe (accent and size optional).
void read_paint(SettingsReader& r, std::string_view key, Paint& out) {
    // A missing paint is an error only in a file that must be complete. Otherwise out is left
    // alone and the base truck's paint stays.
    if (!r.has(key)) {
        if (r.complete()) r.fail(key, "is missing");
        return;
    }
    const json* v = r.value(key);
    if (v->is_array()) {
        if (v->size() != 3 && v->size() != 4) r.fail(key, "needs a colour [r, g, b] or a paint");
        // Starting from a new Paint drops any recipe the base truck had, so a plain colour fully
        // replaces a texture. It also leaves alpha at 1 when three values are given: [0.2, 0.4,
        // 0.6] becomes (0.2, 0.4, 0.6, 1).
        Paint p;
        for (std::size_t i = 0; i < v->size(); ++i) {
            const json& c = (*v)[i];
            // The type is tested first because get<double> on a string or null would throw the
            // JSON library's own error, which does not name the key.
            if (!c.is_number() || c.get<double>() < kColor.min || c.get<double>() > kColor.max) {
                r.fail(key, "colour values must be numbers from 0 to 1");
            }
            p.color[static_cast<int>(i)] = c.get<float>();
        }
        out = p;
        return;
    }
    if (!v->is_object())
        r.fail(key, "needs a colour [r, g, b] or a paint {\"kind\": \"paint\"...}");
    // The recipe is built in a separate Paint and copied to out only after every field has passed.
    // Its colour stays white, as a recipe expects.
    Paint p;
    p.recipe = json::object();
    r.object(key, true, [&](SettingsReader& pr) {
        std::string kind, pattern;
        pr.text("kind", kind, 16);
        if (kind != "paint") pr.fail("kind", "'" + kind + "' is not \"paint\"");
        pr.text("pattern", pattern, 16);
        static const std::array<const char*, 4> patterns = {"solid", "stripes", "chevrons",
                                                            "flames"};
        if (std::none_of(patterns.begin(), patterns.end(),
                         [&](const char* n) { return pattern == n; })) {
            pr.fail("pattern", "'" + pattern + "' is not solid, stripes, chevrons or flames");
        }
        // A recipe without an accent gets white, and one without a size gets 256 pixels; the base
        // colour has to be given.
        glm::vec3 base(0.0f), accent(1.0f);
        pr.vec3("base", base, kColor);
        if (pr.has("accent")) pr.vec3("accent", accent, kColor);
        int size = 256;
        if (pr.has("size")) {
            const json& s = *pr.value("size");
            // Only JSON integers pass, so 256.0 is refused although it is whole. The range is
            // tested on the 64-bit value, before narrowing: 4294967552 cut to 32 bits would come
            // out as 256 and slip through.
            if (!s.is_number_integer() || s.get<long long>() < 8 || s.get<long long>() > 2048) {
                pr.fail("size", "needs a whole number of pixels from 8 to 2048");
            }
            size = s.get<int>();
        }
        // All five keys are written, defaults included, so whoever uses the recipe need not know
        // the defaults above.
        p.recipe = {{"kind", "paint"},
                    {"pattern", pattern},
                    {"base", {base.x, base.y, base.z}},
                    {"accent", {accent.x, accent.y, accent.z}},
                    {"size", size}};
    });
    out = p;
}

// Reads one entry of the model's parts list. Name, shape, size, position and material are read
// unconditionally, while the fields behind has() keep the value already in p when they are left
// out. No key sets lod.
void read_part(SettingsReader& r, ModelPiece& p) {
    r.text("name", p.name, 32);
    r.text("shape", p.shape, 16);
    if (!is_mesh_shape(p.shape)) r.fail("shape", "'" + p.shape + "' is not a mesh shape");
    r.vec3("size_m", p.size_m, {0.0, 30.0, "m"});
    r.vec3("position_m", p.position_m, kPlace);
    if (r.has("rotation_deg")) r.vec3("rotation_deg", p.rotation_deg, {-360.0, 360.0, "deg"});
    r.text("material", p.material, 16);
    // The lookup gives nothing for an unknown material name. The check must stay ahead of the
    // colour test, which reads the slot through m.
    const std::optional<PieceMaterial> m = piece_material(p.material);
    if (!m) r.fail("material", "'" + p.material + "' is not " + piece_material_names());
    if (r.has("color")) {
        // Parts of one material share a mesh, and the paint slots, glass and lamps get their look
        // from elsewhere, so a colour on such a part is refused instead of being silently ignored.
        if (m->slot != ModelSlot::Finishes)
            r.fail("color", "only a finish (dark, steel...) takes a colour of its own");
        // A part's colour has three values only; alpha is fixed at 1, and has_color records that
        // it replaces the finish's usual colour.
        glm::vec3 c(1.0f);
        r.vec3("color", c, kColor);
        p.color = glm::vec4(c, 1.0f);
        p.has_color = true;
    }
    if (r.has("segments")) {
        // The reader delivers a float, so wholeness is tested by hand: 12 equals its floor and
        // passes, 12.5 has floor 12 and fails. The range starts at 3, so 0, which means the
        // builder's default, can be had only by leaving the key out.
        float n = 0.0f;
        r.number("segments", n, {3.0, 64.0});
        if (n != std::floor(n)) r.fail("segments", "needs a whole number");
        p.segments = static_cast<int>(n);
    }
    if (r.has("mirror_x")) r.flag("mirror_x", p.mirror_x);
    if (r.has("inside")) r.flag("inside", p.inside);
}

void read_dashboard(SettingsReader& r, DashboardSettings& d) {
    r.vec3("steering_wheel_m", d.steering_wheel_m, {-10.0, 10.0, "m"});
    r.number("steering_wheel_diameter_m", d.steering_wheel_diameter_m, {0.2, 0.8, "m"});
    r.number("steering_column_deg", d.steering_column_deg, {0.0, 80.0, "deg"});
    r.number("steering_ratio", d.steering_ratio, {1.0, 40.0});
    r.vec3("gauges_m", d.gauges_m, {-10.0, 10.0, "m"});
    r.number("gauge_diameter_m", d.gauge_diameter_m, {0.05, 0.4, "m"});
    r.number("gauge_tilt_deg", d.gauge_tilt_deg, {-60.0, 80.0, "deg"});
    r.number("speedometer_max_kmh", d.speedometer_max_kmh, {20.0, 300.0, "km/h"});
    r.number("rev_counter_max_rpm", d.rev_counter_max_rpm, {1000.0, 10000.0, "rpm"});
}

// Takes the whole TruckSettings, unlike the other section readers, because the paints, parts and
// dashboard lie directly in it and not in a struct of their own.
void read_model(SettingsReader& r, TruckSettings& t) {
    read_paint(r, "cab_paint", t.cab_paint);
    read_paint(r, "body_paint", t.body_paint);
    r.list("parts", t.model, 1, kMaxModelParts, read_part);
    r.section("dashboard", [&](SettingsReader& s) { read_dashboard(s, t.dashboard); });
}

// What only the whole truck can tell: each field was within its range, but together they must
// also make a truck that drives.
void check_truck(SettingsReader& r, const TruckSettings& t) {
    if (std::none_of(t.wheels.begin(), t.wheels.end(), [](auto& w) { return w.driven; }))
        r.fail("wheels", "no wheel is driven");
    if (std::none_of(t.wheels.begin(), t.wheels.end(), [](auto& w) { return w.steered; }))
        r.fail("wheels", "no wheel is steered");
    const EngineSettings& e = t.engine;
    // This looks at the merged result, so a truck that overrides only curve_nm must still match
    // the number of points in its base's curve_rpm.
    if (e.curve_nm.size() != e.curve_rpm.size())
        r.fail("engine.curve_nm", "needs as many points as engine.curve_rpm");
    // Equal neighbours fail as well as falling ones: 1000, 1400, 1400 is refused at the third
    // point. Each step of the curve therefore has a width above zero.
    for (std::size_t i = 1; i < e.curve_rpm.size(); ++i) {
        if (e.curve_rpm[i] <= e.curve_rpm[i - 1]) r.fail("engine.curve_rpm", "must rise");
    }
    // Equal speeds are refused too, since at that one engine speed both an upshift and a downshift
    // would be due.
    if (t.gearbox.downshift_rpm >= t.gearbox.upshift_rpm)
        r.fail("gearbox.downshift_rpm", "must be below gearbox.upshift_rpm, or the gears hunt");
}

}  // namespace

// Call this before a WheelRig is made for the body: the rig copies the centre of mass in its
// constructor and would not see a later change.
void apply_chassis(const ChassisSettings& chassis, RigidBody& body) {
    body.mass = chassis.mass_kg;
    body.size = chassis.collider_size_m;
    body.center = chassis.collider_center_m;
    body.center_of_mass = chassis.center_of_mass_m;
}

// WheelRig turns these into Bullet's units. The lower limit of 1 for max_force_factor means the
// springs together can at least carry the chassis's weight at rest.
void read_suspension(SettingsReader& r, SuspensionTuning& s) {
    r.number("frequency_hz", s.frequency_hz, {0.3, 5.0, "Hz"});
    r.number("damping_ratio", s.damping_ratio, {0.05, 2.0});
    r.number("rest_length_m", s.rest_length_m, {0.1, 2.0, "m"});
    r.number("travel_m", s.travel_m, {0.05, 1.5, "m"});
    r.number("friction_slip", s.friction_slip, {0.1, 10.0});
    r.number("roll_influence", s.roll_influence, {0.0, 1.0});
    r.number("max_force_factor", s.max_force_factor, {1.0, 20.0});
}

// check_truck has to come last, because it compares values from the wheels, engine and gearbox
// sections and needs all of them in place.
void read_truck_settings(SettingsReader& r, TruckSettings& t) {
    r.list("wheels", t.wheels, 3, 16, read_wheel);
    r.section("chassis", [&](SettingsReader& s) { read_chassis(s, t.chassis); });
    r.section("engine", [&](SettingsReader& s) { read_engine(s, t.engine); });
    r.section("gearbox", [&](SettingsReader& s) { read_gearbox(s, t.gearbox); });
    r.section("suspension", [&](SettingsReader& s) { read_suspension(s, t.suspension); });
    r.section("brakes", [&](SettingsReader& s) { read_brakes(s, t.brakes); });
    r.section("steering", [&](SettingsReader& s) { read_steering(s, t.steering); });
    r.section("speed", [&](SettingsReader& s) { read_speeds(s, t.speed); });
    r.vec3("fifth_wheel_m", t.fifth_wheel_m, {-10.0, 10.0, "m"});
    r.section("model", [&](SettingsReader& s) { read_model(s, t); });
    check_truck(r, t);
}

}  // namespace hr
