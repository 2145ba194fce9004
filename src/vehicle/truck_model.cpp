#include "vehicle/truck_model.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/mesh.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

namespace {

constexpr float kSingleWheelWidthM = 0.42f;
constexpr float kTwinWheelWidthM = 0.62f;  // both tyres of a driven axle's twin wheel
constexpr glm::vec3 kTruckRimColor{0.82f, 0.83f, 0.86f};
constexpr glm::vec4 kLeather{0.11f, 0.11f, 0.115f, 1.0f};
constexpr glm::vec4 kChrome{0.88f, 0.89f, 0.92f, 1.0f};

ModelPiece piece(const char* name, const char* shape, glm::vec3 size, glm::vec3 at,
                 const char* material) {
    ModelPiece p;
    p.name = name;
    p.shape = shape;
    p.size_m = size;
    p.position_m = at;
    p.material = material;
    return p;
}

ModelMesh::Part part(const char* shape, glm::vec3 size, glm::vec3 at, glm::vec4 color,
                     float yaw_deg = 0.0f) {
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), at), glm::radians(yaw_deg),
                                    glm::vec3(0.0f, 1.0f, 0.0f));
    return {shape, size, 0, m, color};
}

// A dial or the steering wheel faces the driver: its local Y (a disc's or a ring's axis) points
// back along -Z, leaning up by `lean_deg`.
glm::quat facing_driver(float lean_deg) {
    return glm::angleAxis(glm::radians(lean_deg - 90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
}

}  // namespace

float needle_deg(float value, float full) {
    if (!(full > 0.0f) || !std::isfinite(value)) return 0.0f;
    return std::clamp(value / full, 0.0f, 1.0f) * kGaugeSweepDeg;
}

float steering_wheel_deg(float road_wheel_rad, float ratio) {
    return glm::degrees(road_wheel_rad) * ratio;
}

void TruckModel::build(SceneObject& truck, const TruckSettings& t, Material* cab, Material* body) {
    truck_ = &truck;
    settings_ = &t;
    look_[static_cast<std::size_t>(ModelSlot::Cab)] = cab;
    look_[static_cast<std::size_t>(ModelSlot::Body)] = body;
    look_[static_cast<std::size_t>(ModelSlot::Finishes)] =
        &shared_material(truck, "vehicle.finishes", glm::vec4(1.0f));
    look_[static_cast<std::size_t>(ModelSlot::Glass)] =
        &textured_material(truck, "vehicle.glass", {{"kind", "glass"}, {"size", 64}});
    add_lamp_materials(truck, "truck." + truck.name(), look_);

    std::vector<ModelPiece> pieces = t.model;
    // The fifth wheel: a greased plate on its mounting, where the kingpin locks.
    pieces.push_back(piece("fifth_wheel", "cylinder", {1.3f, 0.1f, 1.3f},
                           t.fifth_wheel_m - glm::vec3(0.0f, 0.07f, 0.0f), "dark"));
    pieces.push_back(piece("fifth_wheel_mount", "box", {1.0f, 0.16f, 0.9f},
                           t.fifth_wheel_m - glm::vec3(0.0f, 0.2f, 0.0f), "steel"));
    // Far away the wheels stand still, as plain tyres in the far version.
    for (const WheelSetup& w : t.wheels) {
        const float width = w.driven ? kTwinWheelWidthM : kSingleWheelWidthM;
        ModelPiece p = piece("wheel_far", "cylinder", {2.0f * w.radius, width, 2.0f * w.radius},
                             {w.position.x, w.radius, w.position.z}, "rubber");
        p.rotation_deg = {0.0f, 0.0f, 90.0f};
        p.segments = 8;
        p.lod = ModelPiece::Lod::Far;
        pieces.push_back(p);
    }
    built_ = build_model(truck, pieces, look_);

    Material& wheels = wheel_material(truck, "vehicle.wheel.truck", kTruckRimColor);
    for (std::size_t i = 0; i < t.wheels.size(); ++i) {
        const WheelSetup& w = t.wheels[i];
        const float width = w.driven ? kTwinWheelWidthM : kSingleWheelWidthM;
        wheels_.push_back(add_wheel(truck, "wheel" + std::to_string(i), w, width,
                                    w.driven ? "dual_wheel" : "truck_wheel", &wheels));
    }
    build_dashboard(t.dashboard);
    set_inside_view(inside_);
}

void TruckModel::build_dashboard(const DashboardSettings& d) {
    Scene& scene = truck_->scene();
    SceneObject& cockpit = scene.create_object(truck_->name() + ".cockpit", truck_);
    built_.inside.push_back(&cockpit);

    // The steering column leans back with the wheel; the wheel turns on it.
    SceneObject& column = scene.create_object(truck_->name() + ".steering_column", &cockpit);
    column.set_local_position(d.steering_wheel_m);
    column.set_local_rotation(facing_driver(d.steering_column_deg));
    Material* finishes = look_[static_cast<std::size_t>(ModelSlot::Finishes)];
    add_model(column, "shaft",
              {part("cylinder", {0.07f, 0.45f, 0.07f}, {0.0f, -0.26f, 0.0f}, kLeather),
               part("bevel_box", {0.22f, 0.12f, 0.16f}, {0.0f, -0.42f, 0.0f}, kLeather)},
              finishes);
    SceneObject& spin = scene.create_object(truck_->name() + ".steering_wheel", &column);
    steering_spin_ = &spin;
    // A rim, three spokes (left, right, down as the driver sees them: +x is the truck's left,
    // +z the top of the wheel), a hub with a badge.
    const float radius = 0.5f * d.steering_wheel_diameter_m;
    const float spoke = radius - 0.07f;
    const float hub_edge = 0.06f;
    add_model(
        spin, "rim",
        {part("ring", {2.0f * radius, 0.035f, 2.0f * radius}, glm::vec3(0.0f), kLeather),
         part("cylinder", {0.14f, 0.06f, 0.14f}, {0.0f, 0.01f, 0.0f}, kLeather),
         part("cylinder", {0.06f, 0.012f, 0.06f}, {0.0f, 0.045f, 0.0f}, kChrome),
         part("box", {spoke, 0.02f, 0.05f}, {hub_edge + 0.5f * spoke, 0.0f, -0.02f}, kLeather),
         part("box", {spoke, 0.02f, 0.05f}, {-hub_edge - 0.5f * spoke, 0.0f, -0.02f}, kLeather),
         part("box", {0.05f, 0.02f, spoke}, {0.0f, 0.0f, -hub_edge - 0.5f * spoke}, kLeather)},
        finishes);

    // The speedometer on the driver's left, the rev counter on the right.
    const glm::vec3 apart{0.6f * d.gauge_diameter_m, 0.0f, 0.0f};
    speedometer_ = add_dial(cockpit, "speedometer", d.gauges_m + apart, d, "km/h",
                            d.speedometer_max_kmh, d.speedometer_max_kmh > 150.0f ? 20.0f : 10.0f);
    rev_counter_ = add_dial(cockpit, "rev_counter", d.gauges_m - apart, d, "x100 rpm",
                            d.rev_counter_max_rpm, 500.0f);
    // Seen from the driver's seat only: none of it throws a shadow.
    for (const auto& c : scene.components()) {
        auto* mesh = dynamic_cast<MeshRenderer*>(c.get());
        for (const SceneObject* o = mesh ? &c->object() : nullptr; o; o = o->parent()) {
            if (o == &cockpit) {
                mesh->casts_shadow = false;
                break;
            }
        }
    }
}

TruckModel::Dial TruckModel::add_dial(SceneObject& cockpit, const std::string& name,
                                      glm::vec3 centre_m, const DashboardSettings& d,
                                      const char* label, float full, float step) {
    Scene& scene = truck_->scene();
    SceneObject& dial = scene.create_object(truck_->name() + "." + name, &cockpit);
    dial.set_local_position(centre_m);
    dial.set_local_rotation(facing_driver(d.gauge_tilt_deg));
    const float size = d.gauge_diameter_m;
    Material& face = textured_material(
        *truck_, "vehicle.dial." + name,
        {{"kind", "gauge"}, {"max", full}, {"step", step}, {"label", label}, {"size", 256}});
    add_part(dial, "face", "cylinder", {size, 0.012f, size}, glm::vec3(0.0f), &face);
    Material* finishes = look_[static_cast<std::size_t>(ModelSlot::Finishes)];
    add_model(dial, "bezel",
              {part("ring", {1.1f * size, 0.02f, 1.1f * size}, {0.0f, 0.006f, 0.0f}, kChrome)},
              finishes);
    SceneObject& pivot = scene.create_object(dial.name() + ".needle", &dial);
    pivot.set_local_position({0.0f, 0.009f, 0.0f});
    Material& needle = shared_material(*truck_, "vehicle.needle", {1.0f, 0.35f, 0.08f, 1.0f});
    // Instrument lighting: the needles glow a little, so they read against the dark face.
    needle.emission = {0.35f, 0.1f, 0.02f};
    add_model(
        pivot, "hand",
        {part("box", {0.006f, 0.004f, 0.42f * size}, {0.0f, 0.0f, 0.17f * size}, glm::vec4(1.0f)),
         part("cylinder", {0.025f, 0.008f, 0.025f}, {0.0f, 0.002f, 0.0f},
              {0.1f, 0.1f, 0.1f, 1.0f})},
        &needle);
    return {&pivot, full};
}

void TruckModel::set_inside_view(bool inside) {
    inside_ = inside;
    for (SceneObject* g : built_.glass)
        g->set_shown(!inside);
    for (SceneObject* o : built_.inside)
        o->set_shown(inside);
}

void TruckModel::update(const WheelRig* rig, const TruckModelState& state) {
    if (!truck_) return;
    if (rig) place_wheels(wheels_, *rig);
    const DashboardSettings& d = settings_->dashboard;
    if (steering_spin_) {
        steering_spin_->set_local_rotation(
            glm::angleAxis(glm::radians(steering_wheel_deg(state.steer_rad, d.steering_ratio)),
                           glm::vec3(0.0f, 1.0f, 0.0f)));
    }
    // A needle's direction on the dial: clockwise from the top by the needle's angle less 120
    // degrees (the zero mark is down on the left); about the dial's axis that is the other way.
    for (const auto& [dial, value] : {std::pair{speedometer_, std::abs(state.speed_kmh)},
                                      std::pair{rev_counter_, state.engine_rpm}}) {
        if (!dial.pivot) continue;
        const float from_top = needle_deg(value, dial.full) - 0.5f * kGaugeSweepDeg;
        dial.pivot->set_local_rotation(
            glm::angleAxis(glm::radians(-from_top), glm::vec3(0.0f, 1.0f, 0.0f)));
    }
    apply_lamp_glow(look_, lamp_glow(state.lamps));
}

}  // namespace hr
