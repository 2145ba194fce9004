#pragma once

#include <glm/vec3.hpp>

#include "content/texture_gen.hpp"

namespace hr {

// Surfaces of the driving world's buildings, trees and yards. Each is size x size, opaque, and
// tiles seamlessly both ways, so a scenery part repeats it as often as its size needs (its
// uv_scale). Colours are display values in 0..1; the same arguments always give the same image.

// A building's wall: `floors` rows by `bays` columns of windows (framed glass with a sky
// reflection and a sill) in rendered plaster of `wall`, a ledge along each floor. v = 0 is the
// top of the tile, as a box's side shows it.
Image make_facade_texture(glm::vec3 wall, glm::vec3 glass, int floors, int bays, int size);

// Roof tiles in rows of `tile` colour, each tile a little lighter or darker than the next, each
// row's joints halfway along the row above's and its lower edge in shadow.
Image make_roof_texture(glm::vec3 tile, int size);

// Tree bark: furrows running along v (up a trunk) between lighter ridges of `bark`.
Image make_bark_texture(glm::vec3 bark, int size);

// A tree's leaves: clumps of `leaves` green, lighter where the sun would catch them, with dark
// gaps between them.
Image make_leaves_texture(glm::vec3 leaves, int size);

// Paving of yards and bays: four by four concrete slabs of `colour` with dark joints, stains and
// grit.
Image make_concrete_texture(glm::vec3 colour, int size);

// Warning stripes at 45 degrees: `stripes` pairs of `colour` and `accent` bands across the tile.
Image make_hazard_texture(glm::vec3 colour, glm::vec3 accent, int stripes, int size);

// A traffic cone's skin for the "traffic_cone" shape: u around the cone, v from its tip (0) down
// its side to its foot (kConeFootV), then the square rubber base (kConeFootV..1). Fluorescent
// orange with two white retro-reflective collars (kConeBands), which keep a cone readable as a
// cone when it is a few pixels tall.
struct VBand {
    float top = 0.0f;     ///< v where the band starts
    float bottom = 0.0f;  ///< v where it ends
};
inline constexpr VBand kConeBands[] = {{0.22f, 0.36f}, {0.5f, 0.62f}};
inline constexpr float kConeFootV = 0.84f;
Image make_traffic_cone_texture(int size);

// The deck of a test ramp: steel-trowelled concrete, u across the deck (the whole width, 0..1)
// and v along it, with transverse grip strips, a yellow chevron pointing up the slope (towards
// v = 0) in the middle of each tile and white edge lines near u = 0 and u = 1. Tiles along v.
Image make_ramp_deck_texture(int size);

// A kerb of alternating red and white blocks along u, two blocks a tile, with dark joints; the
// blocks' arrises are lighter near v = 0 and v = 1. Tiles both ways.
Image make_kerb_texture(int size);

// Galvanised steel of a guard rail's W-beam, v across the beam (top 0, bottom 1): two raised
// ridges that catch the light and a shadowed valley between them, a bolt every half tile along u
// and a faint zinc mottle. Tiles both ways.
Image make_guard_rail_texture(int size);

// A cloud layer for the sky: soft white heaps with grey undersides on transparency (alpha is
// the cloud's cover, 0 in clear sky), a fraction `cover` (0..1) of the tile clouded. Tiles
// seamlessly both ways, so the sky can slide it as the wind drifts it.
Image make_cloud_texture(float cover, int size);

}  // namespace hr
