#include "vehicle/trailer_model.hpp"

#include <algorithm>
#include <cmath>

#include "engine/mesh.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

namespace {

constexpr float kTrailerWheelWidthM = 0.42f;
constexpr glm::vec3 kTrailerRimColor{0.66f, 0.67f, 0.7f};

// Two beams the length of the trailer, shallow over the fifth wheel (the gooseneck) and deep
// behind it, tied by cross members; the plate the kingpin hangs from.
void add_frame(PieceList& out, const TrailerSettings& t) {
    const float top = kTrailerDeckTopM;
    const float half = 0.5f * t.length_m;
    const float neck = std::min(3.0f, 0.3f * t.length_m);  // the gooseneck, from the front
    const float deep = t.length_m - neck;
    out.pair("box", {0.14f, 0.16f, neck}, {0.48f, top - 0.08f, half - 0.5f * neck}, "dark");
    out.pair("box", {0.14f, 0.42f, deep - 0.2f}, {0.48f, top - 0.21f, -half + 0.5f * deep + 0.1f},
             "dark");
    for (float z = -half + 0.6f; z < half - 0.3f; z += 1.6f)
        out.add("box", {0.82f, 0.12f, 0.1f}, {0.0f, top - 0.1f, z}, "dark");
    const float plate_y = t.hitch_height_m + 0.03f;
    out.add("box", {2.3f, 0.06f, neck - 0.2f}, {0.0f, plate_y, half - 0.5f * neck}, "dark");
    out.add("cylinder", {0.09f, 0.12f, 0.09f},
            {0.0f, t.hitch_height_m - 0.05f, half - t.kingpin_from_front_m}, "steel");
}

// The landing legs: square tubes with a crank on the left one, braced to each other; the feet on
// the ground while the trailer waits, wound up 30 cm once it is hitched.
void add_legs(PieceList& out, const TrailerSettings& t, bool legs_down) {
    const float z = 0.5f * t.length_m - t.legs_from_front_m;
    const float x = 0.5f * t.legs_track_m;
    const float top = kTrailerDeckTopM - 0.42f;
    const float lift = legs_down ? 0.0f : 0.3f;
    const float outer_bottom = 0.55f;
    out.pair("box", {0.15f, top - outer_bottom, 0.15f}, {x, 0.5f * (top + outer_bottom), z},
             "steel");
    const float inner_top = outer_bottom + 0.05f;
    const float foot = 0.06f + lift;
    out.pair("box", {0.11f, inner_top - foot, 0.11f}, {x, 0.5f * (inner_top + foot), z}, "steel");
    out.pair("box", {0.32f, 0.06f, 0.32f}, {x, foot - 0.03f, z}, "dark");
    out.add("box", {2.0f * x, 0.07f, 0.07f}, {0.0f, 0.78f, z}, "steel");
    out.pair("box", {0.06f, 0.06f, 1.2f}, {x, 0.85f, z - 0.45f}, "steel", {35.0f, 0.0f, 0.0f});
    out.add("box", {0.18f, 0.2f, 0.24f}, {x, 0.95f, z}, "dark");
    out.add("cylinder", {0.035f, 0.35f, 0.035f}, {x + 0.25f, 0.95f, z}, "steel",
            {0.0f, 0.0f, 90.0f});
    // Far away each leg is one post, so a waiting trailer still stands on something.
    const float post_bottom = lift + 0.01f;  // inside the foot, not flush with its sole
    ModelPiece& post = out.pair("box", {0.15f, top - post_bottom, 0.15f},
                                {x, 0.5f * (top + post_bottom), z}, "steel");
    post.lod = ModelPiece::Lod::Far;
}

// Side guards between the legs and the wheels, the rear guard, mudguards and mudflaps.
void add_guards(PieceList& out, const TrailerSettings& t) {
    const float half = 0.5f * t.length_m;
    const float front_axle = -half + t.axles_from_back_m.back();
    const float rear_axle = -half + t.axles_from_back_m.front();
    const float legs = half - t.legs_from_front_m;
    const float from = front_axle + t.wheel_radius_m + 0.3f;
    const float to = legs - 0.4f;
    if (to - from > 1.0f) {
        for (const float y : {0.55f, 0.85f})
            out.pair("box", {0.04f, 0.1f, to - from}, {1.2f, y, 0.5f * (from + to)}, "steel");
        for (float z = from + 0.2f; z < to; z += 2.0f)
            out.pair("box", {0.05f, 0.65f, 0.05f}, {1.15f, 0.9f, z}, "dark");
    }
    out.add("box", {2.3f, 0.14f, 0.12f}, {0.0f, 0.55f, -half + 0.3f}, "steel");
    out.pair("box", {0.5f, 0.05f, 0.01f}, {0.6f, 0.55f, -half + 0.235f}, "red");
    out.pair("box", {0.08f, 0.7f, 0.08f}, {0.5f, 0.95f, -half + 0.35f}, "dark");
    for (const float a : t.axles_from_back_m) {
        out.pair("arch", {0.5f, 0.03f, 2.0f * t.wheel_radius_m + 0.16f},
                 {0.5f * t.track_m, t.wheel_radius_m, -half + a}, "plastic")
            .segments = 16;
    }
    out.pair("box", {0.5f, 0.5f, 0.015f},
             {0.5f * t.track_m, 0.42f, rear_axle - t.wheel_radius_m - 0.2f}, "rubber");
}

// The rear lamp bar (tail and brake, reverse, indicators, reflectors, the number plate) and
// amber marker lamps along both sides.
void add_lamps(PieceList& out, const TrailerSettings& t) {
    const float back = -0.5f * t.length_m;
    out.add("box", {2.4f, 0.16f, 0.08f}, {0.0f, 1.0f, back + 0.1f}, "dark");
    out.pair("bevel_box", {0.34f, 0.13f, 0.05f}, {0.85f, 1.0f, back + 0.05f}, "tail_lamp");
    out.pair("bevel_box", {0.13f, 0.1f, 0.05f}, {0.55f, 1.0f, back + 0.05f}, "reverse_lamp");
    out.pair("bevel_box", {0.13f, 0.1f, 0.05f}, {1.12f, 1.0f, back + 0.05f}, "amber");
    out.pair("box", {0.18f, 0.07f, 0.02f}, {0.85f, 0.86f, back + 0.08f}, "red");
    out.add("box", {0.52f, 0.12f, 0.01f}, {0.0f, 0.86f, back + 0.085f}, "white");
    for (float z = back + 1.2f; z < -back - 1.0f; z += 3.0f)
        out.pair("bevel_box", {0.03f, 0.06f, 0.12f}, {1.265f, kTrailerDeckTopM - 0.06f, z},
                 "marker_lamp");
}

}  // namespace

std::vector<ModelPiece> trailer_pieces(const TrailerSettings& t, int kind, bool legs_down) {
    PieceList out;
    add_frame(out, t);
    add_legs(out, t, legs_down);
    add_guards(out, t);
    add_lamps(out, t);
    add_trailer_load(out, t, kind);
    // Far away the wheels stand still, as plain tyres in the far version.
    for (const WheelSetup& w : t.wheels(false)) {
        ModelPiece& p =
            out.add("cylinder", {2.0f * w.radius, kTrailerWheelWidthM, 2.0f * w.radius},
                    {w.position.x, w.radius, w.position.z}, "rubber", {0.0f, 0.0f, 90.0f});
        p.segments = 8;
        p.lod = ModelPiece::Lod::Far;
    }
    return std::move(out.items);
}

void TrailerModel::build(SceneObject& trailer, const TrailerSettings& t, int kind, Material* paint,
                         bool waiting) {
    trailer_ = &trailer;
    look_[static_cast<std::size_t>(ModelSlot::Body)] = paint;
    look_[static_cast<std::size_t>(ModelSlot::Finishes)] =
        &shared_material(trailer, "vehicle.finishes", glm::vec4(1.0f));
    look_[static_cast<std::size_t>(ModelSlot::Glass)] =
        &textured_material(trailer, "vehicle.glass", {{"kind", "glass"}, {"size", 64}});
    add_lamp_materials(trailer, "trailer." + trailer.name(), look_);
    build_model(trailer, trailer_pieces(t, kind, waiting), look_);

    Material& wheels = wheel_material(trailer, "vehicle.wheel.trailer", kTrailerRimColor);
    const std::vector<WheelSetup> road = t.wheels(false);
    for (std::size_t i = 0; i < road.size(); ++i) {
        wheels_.push_back(add_wheel(trailer, "wheel" + std::to_string(i), road[i],
                                    kTrailerWheelWidthM, "truck_wheel", &wheels));
    }
}

void TrailerModel::update(const WheelRig* rig, const LampState& lamps) {
    if (!trailer_) return;
    if (rig) place_wheels(wheels_, *rig);
    apply_lamp_glow(look_, lamp_glow(lamps));
}

}  // namespace hr
