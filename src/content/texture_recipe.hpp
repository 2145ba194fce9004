#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "content/texture_gen.hpp"

namespace hr {

// A scene texture's recipe made into pixels. The kinds (documented for scene authors in
// docs/scene-format.md, "Textures"):
//   {"kind": "paint", "pattern": "solid|stripes|chevrons|flames", "base": [r, g, b],
//    "accent": [r, g, b], "size": 256}
//   {"kind": "road", "size": 256}        asphalt with edge lines and a centre dash, u across
//   {"kind": "grass", "size": 256}       tiling grass
//   {"kind": "sign", "text": "...", "background": [r, g, b], "color": [r, g, b],
//    "width": 512, "height": 256}        a road sign plate with centred text ('\n' breaks lines)
//   {"kind": "title", "text": "HAUL ROAD", "width": 1024, "height": 384}   title art
//   {"kind": "solid", "color": [r, g, b]}  one colour
// Colours are 0..1. Sizes are clamped to 8..2048 pixels, so a scene cannot ask for a texture the
// device cannot hold.
struct RecipeImage {
    Image image;
    bool repeat = true;  ///< tiles (ground, road) rather than clamps at its edges (signs, art)
    std::string error;   ///< non-empty: the recipe was not understood, `image` is plain white
};

RecipeImage make_recipe_image(const nlohmann::json& recipe);

}  // namespace hr
