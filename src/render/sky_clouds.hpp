#pragma once

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

namespace hr {

// Where a sky's cloud pattern lies after `seconds` of game time, in tiles (each in 0..1): the
// wind drifts it at `drift_mps` along +x and a third of that towards +z, over tiles `tile_m`
// wide. Worked out in double and wrapped, so the layer moves as smoothly after hours as at the
// start.
glm::vec2 cloud_offset(double seconds, float drift_mps, float tile_m);

// The recipe of the cloud texture for a cover of `cover` (0..1), rounded to steps of 5 %, so
// skies that differ by less share one texture.
nlohmann::json cloud_recipe(float cover);

}  // namespace hr
