#pragma once

#include "content/mesh_builder.hpp"

namespace hr {

// Shapes for the truck and trailer models, made as those of mesh_builder.hpp are: metres, centred
// on the origin unless said otherwise, faces wound counter-clockwise seen from outside. They are
// what lets a vehicle read as a machine rather than as boxes: chamfered edges that catch the sun,
// a slatted grille, ribbed container walls, tyres whose rims show them turn. Each stays cheap in
// triangles, since a software rasterizer pays for every vertex on the main thread.

// A box whose twelve edges are chamfered `bevel` deep (held below half its smallest side): 26 flat
// faces, 44 triangles. The six main faces map the texture as make_box's do; each chamfer carries
// on the image of a neighbouring face (a side's first, then an end's, then the top's or bottom's),
// so a livery runs round the cab's edges instead of breaking off at them.
MeshData make_bevel_box(glm::vec3 size, float bevel);
// The chamfer of a named "bevel_box": a fifth of its smallest side, at most kMaxBevelM.
inline constexpr float kMaxBevelM = 0.12f;
float bevel_for(glm::vec3 size);

// A ramp: the box's full bottom and back (-Z) face, its top only over the back kWedgeTop of the
// length, the front one slope facing up and forwards. A roof's air deflector, a sun visor.
inline constexpr float kWedgeTop = 0.4f;
MeshData make_wedge(glm::vec3 size);

// A radiator grille facing +Z: a frame round louvred slats, about kGrilleSlatPitchM apart, open
// between them (what shows through is the part behind it). Built of closed boxes.
inline constexpr float kGrilleSlatPitchM = 0.085f;
MeshData make_grille(glm::vec3 size);

// A window's surround: a rectangular ring in the XY plane, size.z deep, its border
// kFrameShare of its smaller side wide (2 to 7 cm). Built of closed boxes; open in the middle,
// so a cab view looks out through it.
inline constexpr float kFrameShare = 0.06f;
MeshData make_frame(glm::vec3 size);

// A box with corrugated long sides, as a shipping container's: between a flat rail along the top
// and one along the bottom, each side (+X and -X) is trapezoidal ribs running up the wall, one
// every kRibPitchM or so along Z, whose faces stand kRibDepthM out from the wall. The ribs' ends
// lie against the rails and are not closed.
inline constexpr float kRibPitchM = 0.3f;
inline constexpr float kRibDepthM = 0.04f;
inline constexpr float kRibRailM = 0.12f;  ///< height of the rails at top and bottom
MeshData make_ribbed_box(glm::vec3 size);

// A ladder in the XY plane: two rails size.x apart (outside to outside), size.y high and size.z
// deep, with rungs about kRungPitchM apart. Built of closed boxes.
inline constexpr float kRungPitchM = 0.3f;
MeshData make_ladder(glm::vec3 size);

// A ring (torus) round the Y axis: `outer_radius` to its outside, its tube `tube_radius` thick;
// `segments` round the axis, a quarter as many (at least 4) round the tube. A steering wheel's
// rim.
MeshData make_ring(float outer_radius, float tube_radius, int segments);

// A tank round the Y axis, `length` from end to end, its ends domed half a radius deep and
// shaded smoothly: a tanker's barrel, a fuel tank, an air tank.
MeshData make_tank(float radius, float length, int segments);

// A mudguard: the upper half of a tube round the X axis, `width` along it, from the front (+Z)
// over the top to the back, `thickness` thick inside `outer_radius`. Its axis is the origin, so
// it stands where its wheel's centre is. `segments` along the half circle.
MeshData make_arch(float width, float outer_radius, float thickness, int segments);

// Where a wheel's parts lie in its texture (the "wheel" recipe), in texture coordinates: the
// tread as a strip across the top that wraps once round the tyre in u, and both sides (sidewall,
// rim and hub) as one disc below it, its rim 0 to 1 the tyre's radius.
struct WheelAtlas {
    static constexpr float kTreadTopV = 0.02f;
    static constexpr float kTreadBottomV = 0.23f;
    static constexpr glm::vec2 kDiscCentre{0.5f, 0.625f};
    static constexpr float kDiscRadius = 0.36f;
    // How far out the parts of the disc reach, as shares of the tyre's radius.
    static constexpr float kHubRim = 0.2f;
    static constexpr float kRimEdge = 0.64f;
};

// A truck tyre round the X axis on its rim, `width` wide: tread, shoulders and sidewalls, and on
// each side a rim recessed into the tyre round a raised hub. Its texture coordinates follow
// WheelAtlas, so the "wheel" texture gives it tread blocks, wheel nuts and hand holes: a rim that
// visibly turns. `dual` makes it two tyres side by side in the same width, as a drive axle's
// twin wheels, with a groove between them. Closed. segments >= 3.
MeshData make_truck_wheel(float radius, float width, int segments, bool dual);

}  // namespace hr
