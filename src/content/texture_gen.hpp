#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace hr {

// 8-bit RGBA pixels, rows top to bottom: rgba[(y * width + x) * 4 + channel]. Uploaded to GL
// as is, row 0 lands at v = 0, which is how mesh_builder lays out its UVs. Colours passed to the
// generators are display (sRGB) values in 0..1.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // Writes one pixel: colour channels and coverage 0..1, clamped and rounded to bytes.
    void set(int x, int y, const glm::vec3& color, float alpha);
    // Writes one pixel's colour, keeping its coverage.
    void set_rgb(int x, int y, const glm::vec3& color);
};

// An opaque white image to paint on; throws std::invalid_argument unless both sizes are positive.
Image blank_image(int width, int height);

// Paints row `y` of a picture: width x 4 bytes of RGBA, left to right. A large picture painted
// row by row can be packed as it is painted (texture_levels below), never held whole at 32 bits.
using RowPainter = std::function<void(int y, std::span<std::uint8_t> rgba)>;

// The picture `paint` draws, width x height, its rows painted top to bottom; throws
// std::invalid_argument unless both sizes are positive.
Image paint_image(int width, int height, const RowPainter& paint);

// An integer hash that spreads every input bit over the output: noise and scattered details
// from a cell's number.
std::uint32_t hash32(std::uint32_t h);

// The truck liveries the player can choose from. Each fills a whole 0..1 face: think of u as
// front (0) to back (1) along the truck's side and v as top (0) to bottom (1).
enum class PaintPattern {
    Solid,     // clear-coated metallic: lighter at the top, a horizon reflection, fine flake
    Stripes,   // a broad racing stripe with a pinstripe either side
    Chevrons,  // a band of forward-pointing chevrons between two trim lines
    Flames,    // hot-rod flames licking back from the front, outlined
};
inline constexpr PaintPattern kPaintPatterns[] = {PaintPattern::Solid, PaintPattern::Stripes,
                                                  PaintPattern::Chevrons, PaintPattern::Flames};

// A size x size truck paint texture in `base` colour with `accent` for the pattern.
Image make_paint_texture(PaintPattern pattern, glm::vec3 base, glm::vec3 accent, int size);

// Asphalt, u across the road and v along it: white edge lines near u = 0 and u = 1 and one
// yellow centre dash per tile. Tiles seamlessly along v (and across, for the asphalt).
Image make_road_texture(int size);

// Tiling grass: noisy greens with a few drier patches.
Image make_grass_texture(int size);

// Smooth value noise in [0, 1] at p that repeats every `period` units in x and y.
float tiled_value_noise(glm::vec2 p, int period, std::uint32_t seed);

// width x height samples (row-major) of fractal value noise in [0, 1] that tiles seamlessly:
// `cells` lattice cells across the field for the coarsest octave, each further octave twice as
// fine at half the amplitude. The same arguments always give the same field.
std::vector<float> make_noise(int width, int height, int cells, int octaves, std::uint32_t seed);

enum class FontWeight { Regular, Bold };

// DejaVu Sans (from Debian's fonts-dejavu-core) in the usual font folders of the data
// directories ($XDG_DATA_DIRS, else /usr/local/share and /usr/share); empty when not installed.
// Bold falls back to the regular face when only that is there.
std::filesystem::path find_default_font(FontWeight weight = FontWeight::Regular);

// A road-sign style plate: `background` with a rounded frame and centred text in `text_colour`,
// the text (UTF-8, '\n' starts a new line) scaled as large as fits inside the frame. Uses
// font_path when given, else find_default_font(FontWeight::Bold). Throws std::runtime_error when
// no font can be loaded.
Image make_sign_texture(std::string_view text, glm::vec3 background, glm::vec3 text_colour,
                        int width, int height, const std::filesystem::path& font_path = {});
// The same plate a row at a time: the text is laid out and its ink drawn at once (so the errors
// are thrown here), the font let go before any row is painted. Also throws
// std::invalid_argument unless both sizes are positive.
RowPainter sign_painter(std::string_view text, glm::vec3 background, glm::vec3 text_colour,
                        int width, int height, const std::filesystem::path& font_path = {});

// An on-screen steering wheel seen from the driver's seat: a rim, three spokes and a hub on a
// transparent background, so it can be drawn turned about its centre. `size` is square.
Image make_steering_wheel_texture(glm::vec3 rim, glm::vec3 hub, int size);

// A guidance arrow pointing up (the way ahead), `fill` inside a dark `outline`, on a transparent
// background, so it reads over sky and road alike and can be drawn turned about its centre.
Image make_arrow_texture(glm::vec3 fill, glm::vec3 outline, int size);

// Writes an 8-bit RGBA PNG; false when the file cannot be written.
bool save_png(const Image& image, const std::filesystem::path& path);

// The next mip level of `image`: halved (rounding down, at least 1) with a 2 x 2 box filter.
Image half_image(const Image& image);

// The levels a texture is given from `picture` (level 0): each half_image of the one before, the
// largest `drop` of them left out (the smallest, 1 x 1, is always kept); without `mipmapped`
// only the first level kept. With `pack`, each kept level's texels are in `packed` instead, at
// 16 bits (pack_rgb565_dithered), and its `levels` entry keeps only its size: each level is
// packed as soon as the next one is made from it, so a large picture's making never holds all
// its levels at 32 bits.
struct TextureLevels {
    std::vector<Image> levels;
    std::vector<std::vector<std::uint8_t>> packed;
};
TextureLevels texture_levels(Image picture, int drop, bool mipmapped, bool pack);

// The same levels for the picture `paint` draws, row by row. Packed with every level kept, each
// row is packed as it is painted and the next level made from pairs of rows, so level 0 is never
// held at 32 bits (a quarter of its size at most, for its next level); otherwise the picture is
// painted whole first. Either way the texels are those of texture_levels(paint_image(...)).
TextureLevels texture_levels(int width, int height, const RowPainter& paint, int drop,
                             bool mipmapped, bool pack);

// The image at 16 bits a texel, RGB 5:6:5 (alpha dropped), row by row: each texel two bytes in
// the machine's order, as GL reads GL_UNSIGNED_SHORT_5_6_5. Packed in place, in the image's own
// buffer, whose pages past the packed half go back to the system: a large picture never needs a
// second copy. A 4 x 4 ordered dither keeps smooth gradients from banding: over each 4 x 4
// block a channel's mean stays within a sixteenth of a step of its true value.
std::vector<std::uint8_t> pack_rgb565_dithered(Image&& image);

}  // namespace hr
