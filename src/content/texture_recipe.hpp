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
//   {"kind": "facade", "color": [r, g, b], "glass": [r, g, b], "floors": 1, "bays": 1,
//    "size": 256}                        a wall with windows, tiling both ways
//   {"kind": "roof", "color": [r, g, b], "size": 256}       rows of roof tiles
//   {"kind": "bark", "color": [r, g, b], "size": 128}       furrowed bark along v
//   {"kind": "leaves", "color": [r, g, b], "size": 128}     clumps of leaves
//   {"kind": "concrete", "color": [r, g, b], "size": 256}   paving slabs with joints
//   {"kind": "hazard", "color": [r, g, b], "accent": [r, g, b], "stripes": 2, "size": 128}
//                                        diagonal warning stripes
//   {"kind": "traffic_cone", "size": 128}  an orange cone with white collars, for "traffic_cone"
//   {"kind": "ramp_deck", "size": 256}   ramp concrete with grip strips and a chevron, u across
//   {"kind": "kerb", "size": 128}        red and white kerb blocks along u
//   {"kind": "guard_rail", "size": 128}  a galvanised W-beam, v across the beam
//   {"kind": "clouds", "cover": 0.45, "size": 256}   a tiling cloud layer on transparency
//   {"kind": "padlock", "color": [r, g, b], "accent": [r, g, b], "size": 128}
//                                        a closed padlock (body, shackle) on transparency
//   {"kind": "coin", "size": 128}        a gold coin on transparency
//   {"kind": "backdrop", "width": 1280, "height": 550}   the main menu's picture: a rig on a
//                                        road at dusk
//   {"kind": "glyph", "shape": "play", "color": [1, 1, 1], "size": 128}   a button's icon on
//                                        transparency (the shapes: make_glyph_texture)
//   {"kind": "wheel", "rim": [r, g, b], "size": 256}   a wheel's tread and side, for the
//                                        "truck_wheel" and "dual_wheel" shapes
//   {"kind": "gauge", "max": 120, "step": 10, "label": "km/h", "size": 256}   an instrument dial
//   {"kind": "glass", "size": 64}        a window reflecting the sky
//   {"kind": "solid", "color": [r, g, b]}  one colour
// Colours are 0..1. Sizes are clamped to 8..2048 pixels, so a scene cannot ask for a texture the
// device cannot hold.
struct RecipeImage {
    Image image;
    bool repeat = true;  ///< tiles (ground, road) rather than clamps at its edges (signs, art)
    std::string error;   ///< non-empty: the recipe was not understood, `image` is plain white
    /// Smaller levels for surfaces seen from afar; a picture shown about its own size (the
    /// menu's backdrop) needs none, and their memory is saved.
    bool mipmapped = true;
    /// An opaque picture that may be kept at 16 bits a texel (RGB 5:6:5, dithered) where the
    /// GPU has the format: half the memory, at no loss a player sees in a painted scene.
    bool packed_16 = false;
};

RecipeImage make_recipe_image(const nlohmann::json& recipe);

// A recipe's texture levels as they are uploaded: texture_levels of its picture with `drop`,
// its own mipmapping, and packed where the recipe allows it and `can_pack` (the GPU has the
// format). The menu's large pictures are painted a row at a time and packed as they go, so they
// are never held whole at 32 bits; the texels are the same either way.
struct RecipeTexture {
    TextureLevels pixels;
    bool repeat = true;  ///< as RecipeImage::repeat
    std::string error;   ///< as RecipeImage::error
};

RecipeTexture make_recipe_texture(const nlohmann::json& recipe, int drop, bool can_pack);

}  // namespace hr
