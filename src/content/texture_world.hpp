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

}  // namespace hr
