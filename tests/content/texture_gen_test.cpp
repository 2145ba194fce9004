/*
 * Checks generated textures by measuring their pixels instead of comparing them with stored
 * pictures: noise, truck paint, ground, signs, then PNG files, mip levels and 16-bit packing.
 * Small helpers reduce an image to numbers such as the accent's share, a mask of inked pixels, a
 * blob count or a bounding box, and the tests put bounds on those. The sign tests draw a lettered
 * and a blank plate of the same size and work on the difference. The level tests are stricter:
 * they rebuild the chain with half_image and pack_rgb565_dithered and demand identical texels.
 * Tests share only constant colours, and the sign tests need the DejaVu fonts installed.
 */
#include "content/texture_gen.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "content/image_checks.hpp"

namespace hr {
namespace {

// --- Noise -----------------------------------------------------------------------------------

TEST(TextureNoise, FieldIsDeterministicBoundedAndTiles) {
    struct Case {
        int width, height, cells, octaves;
    };
    // The sizes cover a square, an oblong and a field whose sides are no multiple of its cells: 50
    // texels over 3 cells is about 16.7 texels a cell, so lattice points fall between texels and
    // the wrap must still be seamless.
    for (const Case c : {Case{64, 64, 4, 1}, Case{128, 32, 8, 4}, Case{50, 70, 3, 6}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " cells " << c.cells);
        const auto a = make_noise(c.width, c.height, c.cells, c.octaves, 7);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(c.width * c.height));
        EXPECT_EQ(a, make_noise(c.width, c.height, c.cells, c.octaves, 7));
        const auto other = make_noise(c.width, c.height, c.cells, c.octaves, 8);
        double differs = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            differs += std::abs(a[i] - other[i]);
        EXPECT_GT(differs / static_cast<double>(a.size()), 0.05) << "the seed must matter";

        // The range check alone would accept a flat grey field, so the standard deviation must
        // also exceed 0.05. That takes two passes, as the mean has to be known before the squared
        // differences are summed.
        double mean = 0.0, var = 0.0;
        for (float v : a) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            mean += v;
        }
        mean /= static_cast<double>(a.size());
        for (float v : a)
            var += (v - mean) * (v - mean);
        EXPECT_GT(std::sqrt(var / static_cast<double>(a.size())), 0.05);
        expect_tiles(c.width, c.height,
                     [&](int x, int y) { return a[static_cast<std::size_t>(y * c.width + x)]; });
    }
}

// Calls the point function directly, where make_noise would only reach it through a grid, so it
// can ask for fractional and negative coordinates and for a period of a single cell.
TEST(TextureNoise, LatticeNoiseRepeatsWithItsPeriodAndIsContinuous) {
    for (const int period : {1, 4, 9}) {
        SCOPED_TRACE(testing::Message() << "period " << period);
        for (const glm::vec2 p :
             {glm::vec2{0.3f, 0.7f}, glm::vec2{2.5f, -1.25f}, glm::vec2{-3.9f, 5.1f}}) {
            const float v = tiled_value_noise(p, period, 11);
            const auto fp = static_cast<float>(period);
            EXPECT_NEAR(tiled_value_noise(p + glm::vec2{fp, 0}, period, 11), v, 1e-5f);
            // Shifting back by two periods forces negative lattice cells: with period 9, y = 0.7
            // becomes -17.3. The % operator keeps the sign of its left side in C++, so a plain
            // remainder of such a cell would not land in 0 to 8 and the values would not match.
            EXPECT_NEAR(tiled_value_noise(p + glm::vec2{0, -2.0f * fp}, period, 11), v, 1e-5f);
            // Smooth: a thousandth of a cell away, the value barely moves.
            EXPECT_NEAR(tiled_value_noise(p + glm::vec2{1e-3f, 1e-3f}, period, 11), v, 1e-2f);
        }
    }
    // Finer lattices vary faster: the mean step between neighbours grows with the cell count.
    auto roughness = [](int cells) {
        // One octave only, since finer octaves would add their own steps and blur the comparison.
        // The sum stops at the last inner neighbour, so the wrap does not count here.
        const auto n = make_noise(128, 128, cells, 1, 3);
        double sum = 0.0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x + 1 < 128; ++x)
                sum += std::abs(n[static_cast<std::size_t>(y * 128 + x + 1)] -
                                n[static_cast<std::size_t>(y * 128 + x)]);
        }
        return sum;
    };
    // Four times as many cells should give steps roughly four times as steep. Asking only for a
    // factor of two leaves room for the luck of one seed.
    EXPECT_GT(roughness(16), 2.0 * roughness(4));
}

// --- Paint -----------------------------------------------------------------------------------

// The test palettes are a blue and a red, so "is this pixel pattern?" is "is red stronger than
// blue?" (the flames' yellow counts as pattern too).
bool is_pattern(glm::vec3 c) {
    // The comparison is strict, so a neutral grey pixel counts as base coat. A test that uses
    // other colours must keep red below blue in the base and above it in the accent, or the
    // fractions mean nothing.
    return c.r > c.b;
}

// Share of accent pixels in columns x0 up to but not including x1, over the full height. The range
// must not be empty, because its width is the divisor.
double pattern_fraction(const Image& img, int x0, int x1) {
    int count = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = x0; x < x1; ++x)
            count += is_pattern(pixel(img, x, y)) ? 1 : 0;
    }
    return static_cast<double>(count) / (static_cast<double>(x1 - x0) * img.height);
}

// Red and blue are more than 0.5 apart in each colour, in opposite directions, so shading that
// lightens or darkens a pixel evenly does not change which side is_pattern puts it on.
const glm::vec3 kBlue{0.10f, 0.25f, 0.62f};
const glm::vec3 kRed{0.85f, 0.12f, 0.08f};

TEST(TexturePaint, EveryLiveryIsOpaqueDeterministicAndItsOwn) {
    const int size = 96;
    std::vector<Image> liveries;
    for (const PaintPattern p : kPaintPatterns) {
        SCOPED_TRACE(static_cast<int>(p));
        Image img = make_paint_texture(p, kBlue, kRed, size);
        expect_opaque_rgba(img, size, size);
        EXPECT_EQ(img.rgba, make_paint_texture(p, kBlue, kRed, size).rgba);
        const double fraction = pattern_fraction(img, 0, size);
        if (p == PaintPattern::Solid) {
            // Exact equality is fine for a double here: the fraction is a zero count divided by a
            // positive number, and one stray accent pixel is enough to fail.
            EXPECT_EQ(fraction, 0.0);
        } else {
            // Enough accent to read from across the yard, not so much it drowns the base coat.
            EXPECT_GT(fraction, 0.05);
            EXPECT_LT(fraction, 0.6);
        }
        liveries.push_back(std::move(img));
    }
    for (std::size_t i = 0; i < liveries.size(); ++i) {
        for (std::size_t j = i + 1; j < liveries.size(); ++j) {
            // Each pair is compared once. Alpha is 255 in both images and adds nothing to the sum
            // but is still counted in the divisor, so the three colour channels have to differ by
            // about 0.027 on average to reach 0.02.
            EXPECT_GT(mean_abs_difference(liveries[i], liveries[j]), 0.02) << i << " vs " << j;
        }
    }
}

TEST(TexturePaint, SolidIsTheBaseColourLitFromAbove) {
    const int size = 64;
    for (const glm::vec3 base : {kBlue, kRed, glm::vec3{0.2f, 0.6f, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << base.r << " " << base.g << " " << base.b);
        // The accent is yellow although a solid livery should ignore it. Yellow is far from the
        // hue of all three bases (its cosine with the red is about 0.80), so any accent that
        // leaked in would fail the 0.95 check below.
        const Image img = make_paint_texture(PaintPattern::Solid, base, glm::vec3{1, 1, 0}, size);
        glm::vec3 mean(0.0f);
        double top = 0.0, bottom = 0.0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const glm::vec3 c = pixel(img, x, y);
                mean += c;
                // Same hue throughout: the gradient and reflection only lighten or darken it.
                EXPECT_GT(glm::dot(glm::normalize(c), glm::normalize(base)), 0.95f);
                // Both bands are the same height, so their sums compare without dividing: size /
                // 10 is 6, which gives rows 0 to 5 at the top and rows 58 to 63 at the bottom.
                if (y < size / 10) top += luminance(c);
                if (y >= size - size / 10) bottom += luminance(c);
            }
        }
        mean /= static_cast<float>(size * size);
        EXPECT_NEAR(mean.r, base.r, 0.1f);
        EXPECT_NEAR(mean.g, base.g, 0.1f);
        EXPECT_NEAR(mean.b, base.b, 0.1f);
        // A subtle gradient: visibly lighter at the top, but still the same paint.
        EXPECT_GT(top, 1.05 * bottom);
        EXPECT_LT(top, 1.6 * bottom);
    }
}

TEST(TexturePaint, PatternsHaveTheirShape) {
    const int size = 96;
    // Stripes run along the truck: every row is one colour, and the accent forms a band.
    {
        // Column 0 sets the expected answer for its row and the other columns must agree. The band
        // counter grows over consecutive accent rows and falls back to 0 at a base row, so thin
        // separate lines do not add up to the 9 rows required.
        const Image img = make_paint_texture(PaintPattern::Stripes, kBlue, kRed, size);
        int longest_band = 0, band = 0;
        for (int y = 0; y < size; ++y) {
            const bool row = is_pattern(pixel(img, 0, y));
            for (int x = 1; x < size; ++x)
                ASSERT_EQ(is_pattern(pixel(img, x, y)), row) << "row " << y;
            band = row ? band + 1 : 0;
            longest_band = std::max(longest_band, band);
        }
        EXPECT_GE(longest_band, size / 10);
    }
    // Chevrons change along the truck: some rows hold both colours.
    {
        const Image img = make_paint_texture(PaintPattern::Chevrons, kBlue, kRed, size);
        int mixed_rows = 0;
        for (int y = 0; y < size; ++y) {
            int n = 0;
            for (int x = 0; x < size; ++x)
                n += is_pattern(pixel(img, x, y)) ? 1 : 0;
            // A row counts as mixed only with 10 to 86 accent pixels out of 96, so a few stray
            // pixels at an edge do not make a plain row look patterned. More than 24 such rows are
            // needed.
            if (n > size / 10 && n < size - size / 10) ++mixed_rows;
        }
        EXPECT_GT(mixed_rows, size / 4);
    }
    // Flames start at the front (u = 0) and thin out towards their tips.
    {
        const Image img = make_paint_texture(PaintPattern::Flames, kBlue, kRed, size);
        EXPECT_GT(pattern_fraction(img, 0, size / 4),
                  2.0 * pattern_fraction(img, 3 * size / 4, size));
        // The first check compares only the outer quarters, and one small patch at the front would
        // pass it if the last quarter were bare. This one also compares the first quarter with its
        // neighbour.
        EXPECT_GT(pattern_fraction(img, 0, size / 4), pattern_fraction(img, size / 4, size / 2));
    }
}

// --- Road and grass --------------------------------------------------------------------------

TEST(TextureGround, RoadHasAsphaltSolidEdgeLinesAndOneCentreDash) {
    const int size = 128;
    const Image road = make_road_texture(size);
    expect_opaque_rgba(road, size, size);
    // Turns a fraction of the width into a column by cutting off the decimals, so u must stay
    // below 1. The edge positions 0.055 and 0.945 give columns 7 and 120, which mirror each other
    // in a 128 wide tile.
    auto column = [&](float u) { return static_cast<int>(u * static_cast<float>(size)); };
    int edge_painted = 0, centre_painted = 0, centre_changes = 0;
    bool previous = false;
    for (int y = 0; y < size; ++y) {
        // The lanes: dark, colourless asphalt.
        for (const float u : {0.18f, 0.4f, 0.6f, 0.82f}) {
            const glm::vec3 c = pixel(road, column(u), y);
            EXPECT_GT(luminance(c), 0.08f);
            EXPECT_LT(luminance(c), 0.4f);
            EXPECT_LT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 0.06f);
        }
        for (const float u : {0.055f, 0.945f})
            edge_painted += luminance(pixel(road, column(u), y)) > 0.5f ? 1 : 0;
        const glm::vec3 c = pixel(road, size / 2, y);
        // The limit on blue is what tells yellow from white: a white line would pass the red and
        // green limits.
        const bool yellow = c.r > 0.6f && c.g > 0.45f && c.b < 0.35f;
        centre_painted += yellow ? 1 : 0;
        // Row 0 has no row before it, so it only sets `previous`. Two changes mean one dash,
        // whether it lies inside the tile (bare, yellow, bare) or runs over the seam (yellow,
        // bare, yellow). Two dashes would give at least three.
        if (y > 0 && yellow != previous) ++centre_changes;
        previous = yellow;
    }
    // Two edge lines over 128 rows give 256 samples, and the integer limit is 243, so at most 13
    // samples may miss the paint. The centre line must be yellow in 52 to 75 rows, about half the
    // tile.
    EXPECT_GE(edge_painted, 2 * size * 95 / 100) << "edge lines are solid";
    EXPECT_GT(centre_painted, size * 4 / 10);
    EXPECT_LT(centre_painted, size * 6 / 10);
    EXPECT_EQ(centre_changes, 2) << "one dash per tile";
    // Along the road the texture repeats without a seam.
    expect_tiles(size, size, blurred(road), false, true);
}

TEST(TextureGround, GrassIsGreenVariedAndTiles) {
    const int size = 128;
    const Image grass = make_grass_texture(size);
    expect_opaque_rgba(grass, size, size);
    double mean = 0.0, var = 0.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec3 c = pixel(grass, x, y);
            // Green must be strictly the strongest channel in each pixel, not just on average.
            // ASSERT stops at the first bad pixel instead of reporting thousands.
            ASSERT_GT(c.g, c.r);
            ASSERT_GT(c.g, c.b);
            mean += luminance(c);
        }
    }
    mean /= size * size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            var += std::pow(luminance(pixel(grass, x, y)) - mean, 2.0);
    }
    EXPECT_GT(mean, 0.15);
    EXPECT_LT(mean, 0.6);
    EXPECT_GT(std::sqrt(var / (size * size)), 0.03);
    expect_tiles(size, size, blurred(grass));
}

// --- Signs -----------------------------------------------------------------------------------

struct Box {
    // All four bounds are inclusive. The starting values are inside out, so the first add() sets
    // every side, and a box that never received a pixel is recognisable by x1 < x0.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // The + 1 counts the full width of the last pixel: columns 10 to 13 cover 10.0 to 14.0 and
    // centre on 12. A box over columns 0 to 255 thus centres on exactly 128, half the image width.
    float centre_x() const { return 0.5f * static_cast<float>(x0 + x1 + 1); }
    float centre_y() const { return 0.5f * static_cast<float>(y0 + y1 + 1); }
};

// Where the text went: pixels at least half way from the blank plate to the text colour.
std::vector<bool> ink_mask(const Image& sign, const Image& blank, glm::vec3 background,
                           glm::vec3 text) {
    // Comparing with the blank plate, not with the background colour, cancels the frame and any
    // shading both plates have, so only letters remain. Both images must be the same size, and the
    // two colours must differ in luminance. White on the sign green differs by about 0.70, so a
    // pixel is ink from a change above 0.35.
    const float full = std::abs(luminance(text) - luminance(background));
    std::vector<bool> mask(static_cast<std::size_t>(sign.width * sign.height));
    for (int y = 0; y < sign.height; ++y) {
        for (int x = 0; x < sign.width; ++x) {
            mask[static_cast<std::size_t>(y * sign.width + x)] =
                std::abs(luminance(pixel(sign, x, y)) - luminance(pixel(blank, x, y))) >
                0.5f * full;
        }
    }
    return mask;
}

// Connected blobs (4-neighbour) of at least a few pixels, so antialiasing specks do not count.
int count_blobs(std::vector<bool> mask, int width, int height) {
    // Flood fill with an explicit stack. The mask is taken by value because the fill erases it: a
    // pixel is cleared when it is pushed, not when it is popped, so it can enter the stack only
    // once and its blob cannot be counted again.
    int blobs = 0;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (!mask[static_cast<std::size_t>(start)]) continue;
        int size = 0;
        stack.push_back(start);
        mask[static_cast<std::size_t>(start)] = false;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            ++size;
            const int x = p % width, y = p / width;
            for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
                // The bounds are tested on x and y before they become an index. Otherwise the
                // right neighbour of the last column would be the first pixel of the next row, and
                // blobs on opposite edges would join.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const auto q = static_cast<std::size_t>(ny * width + nx);
                if (mask[q]) {
                    mask[q] = false;
                    stack.push_back(static_cast<int>(q));
                }
            }
        }
        // Pixels that touch only at a corner belong to different blobs, so a smooth letter edge
        // can shed specks of one or two pixels. The minimum of 4 drops those while a real dot on
        // an i still counts.
        if (size >= 4) ++blobs;
    }
    return blobs;
}

// Rows run from y_from up to but not including y_to, and a negative y_to means the full height. If
// there is no ink in that range the box comes back in its inside-out starting state.
Box ink_box(const std::vector<bool>& mask, int width, int height, int y_from = 0, int y_to = -1) {
    Box box;
    for (int y = y_from; y < (y_to < 0 ? height : y_to); ++y) {
        for (int x = 0; x < width; ++x) {
            if (mask[static_cast<std::size_t>(y * width + x)]) box.add(x, y);
        }
    }
    return box;
}

// The blank plate's frame, found by walking out from the centre until the frame colour starts.
Box frame_inside(const Image& blank, glm::vec3 text) {
    // Expects a frame in the text colour, with 0.25 as slack for blended pixels. The image must be
    // the blank plate, since letters have the same colour and would stop the walk early.
    auto is_frame = [&](int x, int y) { return glm::distance(pixel(blank, x, y), text) < 0.25f; };
    Box inside;
    const int cx = blank.width / 2, cy = blank.height / 2;
    int x = cx, y = cy;
    // Each walk looks one pixel ahead, so it ends on the last plate pixel before the frame, or on
    // the image edge if there is no frame. Only the centre row and column are followed, which is
    // enough for a frame with straight sides.
    while (x > 0 && !is_frame(x - 1, cy))
        --x;
    inside.x0 = x;
    for (x = cx; x + 1 < blank.width && !is_frame(x + 1, cy);)
        ++x;
    inside.x1 = x;
    while (y > 0 && !is_frame(cx, y - 1))
        --y;
    inside.y0 = y;
    for (y = cy; y + 1 < blank.height && !is_frame(cx, y + 1);)
        ++y;
    inside.y1 = y;
    return inside;
}

const glm::vec3 kSignGreen{0.05f, 0.38f, 0.20f};
const glm::vec3 kWhite{1.0f, 1.0f, 1.0f};

TEST(TextureSign, RendersEachLetterCentredInsideTheFrame) {
    struct Case {
        const char* text;
        int blobs;  // letters, plus one for each dot: counted by eye from the text
        int width, height;
    };
    // The expected counts hold only while neighbouring letters do not touch; spaces and line
    // breaks add nothing. "Zürich" gives 6 letter bodies, 2 umlaut dots and 1 i dot, so 9. Its ü
    // takes more than one byte in UTF-8, so text drawn byte by byte would give a wrong count.
    const Case cases[] = {{"HAUL ROAD", 8, 512, 192},
                          {"12 km", 4, 256, 128},
                          {"DEPOT\nNORTH", 10, 256, 256},
                          {"Zürich", 9, 384, 128}};  // u-umlaut's two dots, the i's dot
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Image sign = make_sign_texture(c.text, kSignGreen, kWhite, c.width, c.height);
        const Image blank = make_sign_texture("", kSignGreen, kWhite, c.width, c.height);
        expect_opaque_rgba(sign, c.width, c.height);
        const auto mask = ink_mask(sign, blank, kSignGreen, kWhite);
        EXPECT_EQ(count_blobs(mask, c.width, c.height), c.blobs);

        const Box ink = ink_box(mask, c.width, c.height);
        const Box inside = frame_inside(blank, kWhite);
        EXPECT_GT(ink.x0, inside.x0);
        EXPECT_LT(ink.x1, inside.x1);
        EXPECT_GT(ink.y0, inside.y0);
        EXPECT_LT(ink.y1, inside.y1);
        // The tolerance scales with the plate: 2 % of 512 columns is about 10 pixels, 2 % of 128
        // rows about 2.5. What must be centred is the visible ink, including dots above the
        // letters, not the baseline or the line height.
        EXPECT_NEAR(ink.centre_x(), 0.5f * static_cast<float>(c.width),
                    0.02f * static_cast<float>(c.width));
        EXPECT_NEAR(ink.centre_y(), 0.5f * static_cast<float>(c.height),
                    0.02f * static_cast<float>(c.height));
        // As large as fits: the text spans most of the room in at least one direction.
        const float wide =
            static_cast<float>(ink.x1 - ink.x0) / static_cast<float>(inside.x1 - inside.x0);
        const float tall =
            static_cast<float>(ink.y1 - ink.y0) / static_cast<float>(inside.y1 - inside.y0);
        EXPECT_GT(std::max(wide, tall), 0.7f);
    }
}

TEST(TextureSign, LinesAreCentredOneByOneInTheirColours) {
    const int size = 256;
    const glm::vec3 blue{0.05f, 0.25f, 0.6f};
    const Image sign = make_sign_texture("DEPOT 3\n12 km", blue, kWhite, size, size);
    const Image blank = make_sign_texture("", blue, kWhite, size, size);
    const auto mask = ink_mask(sign, blank, blue, kWhite);
    // The empty rows between the lines split them.
    const Box all = ink_box(mask, size, size);
    // Looks for the first row without ink below the top of the text. This finds the space between
    // the lines because the first line has no detached marks that could leave an empty row within
    // it. Without any ink the loop does not run, gap stays -1 and the ASSERT stops the test before
    // the boxes are used.
    int gap = -1;
    for (int y = all.y0; y <= all.y1 && gap < 0; ++y) {
        bool empty = true;
        for (int x = 0; x < size; ++x)
            empty = empty && !mask[static_cast<std::size_t>(y * size + x)];
        if (empty) gap = y;
    }
    ASSERT_GT(gap, 0);
    const Box first = ink_box(mask, size, size, 0, gap);
    const Box second = ink_box(mask, size, size, gap, size);
    EXPECT_GT(first.x1 - first.x0, second.x1 - second.x0 + 10) << "\"DEPOT 3\" is the wider line";
    EXPECT_NEAR(first.centre_x(), 0.5f * size, 0.02f * size);
    EXPECT_NEAR(second.centre_x(), 0.5f * size, 0.02f * size);

    // Solid strokes are the text colour; the plate beside the text is the background.
    glm::vec3 brightest(0.0f);
    // Stroke edges are blends of text and plate, so one arbitrary ink pixel says little about the
    // colour. The brightest ink pixel lies inside a stroke, which works because this text is
    // lighter than its plate.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (mask[static_cast<std::size_t>(y * size + x)] &&
                luminance(pixel(sign, x, y)) > luminance(brightest)) {
                brightest = pixel(sign, x, y);
            }
        }
    }
    EXPECT_NEAR(glm::distance(brightest, kWhite), 0.0f, 0.02f);
    const Box inside = frame_inside(blank, kWhite);
    // Two pixels in from the frame keeps clear of blended pixels at its edge.
    EXPECT_NEAR(glm::distance(pixel(sign, inside.x0 + 2, size / 2), blue), 0.0f, 0.02f);
}

TEST(TextureSign, FindsDejaVuAndRejectsWhatIsNoFont) {
    const auto regular = find_default_font(FontWeight::Regular);
    const auto bold = find_default_font(FontWeight::Bold);
    // An ASSERT, because the path is passed on as a font further down; a missing font then fails
    // here with a hint on what to install.
    ASSERT_FALSE(regular.empty()) << "install fonts-dejavu-core";
    EXPECT_TRUE(std::filesystem::is_regular_file(regular));
    EXPECT_EQ(regular.filename(), "DejaVuSans.ttf");
    EXPECT_EQ(bold.filename(), "DejaVuSans-Bold.ttf");

    // Bold strokes carry more ink than regular ones at the same size.
    auto ink = [](const Image& img) {
        double sum = 0.0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x)
                sum += luminance(pixel(img, x, y));
        }
        return sum;
    };
    // The plates are black, so the background adds nothing to the luminance sum. The first call
    // names no font and is expected to draw in bold; the second passes the regular file
    // explicitly.
    const Image with_bold = make_sign_texture("HAUL", {0, 0, 0}, kWhite, 256, 128);
    const Image with_regular = make_sign_texture("HAUL", {0, 0, 0}, kWhite, 256, 128, regular);
    EXPECT_GT(ink(with_bold), 1.1 * ink(with_regular));

    const auto not_a_font = std::filesystem::path(testing::TempDir()) / "hr_not_a_font.ttf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next call opens it. The two calls then cover a file that exists but does not
    // parse and a path that cannot be opened.
    std::ofstream(not_a_font) << "plain text, not TrueType";
    EXPECT_THROW(make_sign_texture("X", kSignGreen, kWhite, 64, 64, not_a_font),
                 std::runtime_error);
    EXPECT_THROW(make_sign_texture("X", kSignGreen, kWhite, 64, 64, "/nonexistent/hr/font.ttf"),
                 std::runtime_error);
    std::filesystem::remove(not_a_font);
}

// --- Files and mipmaps -----------------------------------------------------------------------

TEST(TextureFiles, PngRoundTripsExactly) {
    const Image img = make_paint_texture(PaintPattern::Flames, kBlue, kRed, 40);
    const auto path = std::filesystem::path(testing::TempDir()) / "hr_texture_roundtrip.png";
    ASSERT_TRUE(save_png(img, path));
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb_image return four channels whatever the file holds, so the bytes line
    // up with `rgba`; `channels` receives the file's own count. PNG is lossless, which is why the
    // bytes must be equal and not merely close.
    unsigned char* data = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, img.width);
    EXPECT_EQ(h, img.height);
    EXPECT_TRUE(std::equal(img.rgba.begin(), img.rgba.end(), data));
    stbi_image_free(data);
    std::filesystem::remove(path);
    EXPECT_FALSE(save_png(img, "/nonexistent/hr/dir/out.png"));
}

// Levels 1, 2, ... of a texture made from `img` with every level (level 0, `img`, left out).
std::vector<Image> smaller_levels(const Image& img) {
    // Drop 0, mipmapped, not packed. Index 0 of the result is therefore level 1, and a 1 x 1 image
    // gives an empty list, so callers must check before they take the last level.
    std::vector<Image> levels = texture_levels(img, 0, true, false).levels;
    levels.erase(levels.begin());
    return levels;
}

TEST(TextureMips, ChainHalvesDownToOnePixelAndKeepsTheMean) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{256, 256}, Case{64, 16}, Case{1, 8}, Case{5, 3}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Image img{c.width, c.height, {}};
        for (int i = 0; i < c.width * c.height; ++i) {
            img.rgba.insert(img.rgba.end(), {static_cast<std::uint8_t>(i * 37 % 256),
                                             static_cast<std::uint8_t>(i * 11 % 256), 200, 255});
        }
        const auto levels = smaller_levels(img);
        int w = c.width, h = c.height, count = 0;
        // Follows the expected sizes independently: each side halves, rounds down and stops at 1.
        // 5 x 3 goes to 2 x 1 and 1 x 1, two levels; 64 x 16 reaches height 1 first and goes on
        // halving its width, six levels in all.
        while (w > 1 || h > 1) {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            // Must stop the test, as the lines after it index into `levels`.
            ASSERT_LT(static_cast<std::size_t>(count), levels.size());
            EXPECT_EQ(levels[static_cast<std::size_t>(count)].width, w);
            EXPECT_EQ(levels[static_cast<std::size_t>(count)].height, h);
            EXPECT_EQ(levels[static_cast<std::size_t>(count)].rgba.size(),
                      static_cast<std::size_t>(w * h * 4));
            ++count;
        }
        EXPECT_EQ(levels.size(), static_cast<std::size_t>(count));
        // For power-of-two sides every texel counts equally, so the last texel is the mean.
        const bool pow2 = (c.width & (c.width - 1)) == 0 && (c.height & (c.height - 1)) == 0;
        if (pow2 && !levels.empty()) {
            for (int ch = 0; ch < 4; ++ch) {
                double mean = 0.0;
                for (std::size_t i = static_cast<std::size_t>(ch); i < img.rgba.size(); i += 4)
                    mean += img.rgba[i];
                mean /= c.width * c.height;
                // Each level is stored in whole bytes, so rounding can add up over the 8 halvings
                // of a 256 x 256 image; 2 steps of 255 allow for that.
                EXPECT_NEAR(levels.back().rgba[static_cast<std::size_t>(ch)], mean, 2.0)
                    << "channel " << ch;
            }
        }
    }
    // A one-texel checkerboard averages to flat mid-grey at the first level.
    Image checker{8, 8, {}};
    for (int i = 0; i < 64; ++i) {
        // Every 2 x 2 block holds two 255s and two 0s, a mean of 127.5, so 128 shows that halving
        // rounds up instead of cutting off. It also fixes that stored values are averaged
        // directly: averaging in linear light would give about 188. Alpha stays at 255.
        const std::uint8_t v = ((i % 8) + (i / 8)) % 2 == 0 ? 255 : 0;
        checker.rgba.insert(checker.rgba.end(), {v, v, v, 255});
    }
    const Image first = smaller_levels(checker).front();
    for (std::size_t i = 0; i < first.rgba.size(); ++i)
        EXPECT_EQ(first.rgba[i], i % 4 == 3 ? 255 : 128);
}

std::vector<std::uint16_t> texels(const std::vector<std::uint8_t>& bytes) {
    // Reads the packed bytes as 16-bit values in the machine's own byte order. Copying avoids
    // casting a byte pointer to a type with stricter alignment.
    std::vector<std::uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// 16 bits a texel: each channel to its 5 or 6 bits, with a dither whose 4 x 4 mean is the true
// value, so a gradient keeps its slope instead of stepping.
TEST(TexturePack, Rgb565KeepsEachChannelsMeanOverADitherBlock) {
    struct Case {
        std::uint8_t r, g, b;
    };
    for (const Case c : {Case{0, 0, 0}, Case{255, 255, 255}, Case{100, 37, 200}, Case{8, 4, 250},
                         Case{255, 128, 1}, Case{132, 130, 66}}) {
        Image img = blank_image(8, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                img.set(x, y, glm::vec3(c.r, c.g, c.b) / 255.0f, 0.5f);
        const std::vector<std::uint16_t> packed = texels(pack_rgb565_dithered(std::move(img)));
        ASSERT_EQ(packed.size(), 32u);
        // The picture is 8 x 4, two dither blocks side by side, so the mean has to hold in each
        // block and not only over both.
        for (int block = 0; block < 2; ++block) {
            double sum[3] = {0, 0, 0};
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    // Red sits in the top 5 bits, green in the middle 6 and blue in the low 5,
                    // hence the shifts by 11 and 5 and the masks 63 and 31.
                    const std::uint16_t t = packed[static_cast<std::size_t>(y * 8 + block * 4 + x)];
                    sum[0] += t >> 11;
                    sum[1] += (t >> 5) & 63;
                    sum[2] += t & 31;
                }
            }
            // The true value on each channel's coarse scale. Red 100 becomes 12.157; a mean of 16
            // whole numbers can only move in steps of 1/16, and the nearest is 12.1875 (three
            // texels at 13, the rest at 12). The error is then at most half a step, 1/32, and the
            // 1e-9 absorbs floating-point rounding.
            const double want[3] = {c.r * 31.0 / 255.0, c.g * 63.0 / 255.0, c.b * 31.0 / 255.0};
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(sum[ch] / 16.0, want[ch], 1.0 / 32.0 + 1e-9)
                    << "channel " << ch << " of (" << int(c.r) << ", " << int(c.g) << ", "
                    << int(c.b) << ")";
        }
    }
    // The extremes and a colour on the 5:6:5 grid come through undithered.
    Image grid = blank_image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            grid.set(x, y, glm::vec3(0.0f, 1.0f, 0.0f), 1.0f);
    // Full green must give 63 in every texel and the other channels 0, so the dither may neither
    // pull a maximum down nor lift a zero.
    for (std::uint16_t t : texels(pack_rgb565_dithered(std::move(grid))))
        EXPECT_EQ(t, 63 << 5);
}

// The levels a texture gets: which sizes survive the limit, and, packed, the same texels as
// packing each level of the full chain, with no 32-bit pixels left behind. The same from a
// picture painted row by row, each row asked for once, top to bottom (one row or one column
// high, and odd sizes, make the next level from a clamped row or column).
TEST(TextureLevels, KeepTheLevelsPastTheLimitAndPackThemAlike) {
    struct Case {
        int width, height, drop;
        bool mipmapped;
        std::vector<int> widths;  // of the levels kept, largest first
    };
    // `drop` is how many of the largest levels to leave out: 16 x 4 with drop 2 starts at 4 x 1. A
    // negative drop acts like 0. For 1 x 5 the widths are all 1 while the height goes 5, 2, 1.
    const Case cases[] = {
        {16, 4, 0, true, {16, 8, 4, 2, 1}},
        {16, 4, 2, true, {4, 2, 1}},
        {16, 4, -3, true, {16, 8, 4, 2, 1}},
        {16, 4, 40, true, {1}},  // a limit past the chain keeps the 1 x 1 level
        {16, 4, 0, false, {16}},
        {16, 4, 3, false, {2}},  // no smaller levels, but still made smaller by the limit
        {1, 1, 0, true, {1}},
        {5, 3, 1, true, {2, 1}},
        {5, 3, 0, true, {5, 2, 1}},
        {7, 1, 0, true, {7, 3, 1}},
        {1, 5, 0, true, {1, 1, 1}},
        {6, 9, 0, false, {6}},
    };
    for (const Case& c : cases) {
        Image picture{c.width, c.height, {}};
        for (int i = 0; i < c.width * c.height; ++i) {
            picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(i * 53 % 256),
                                                     static_cast<std::uint8_t>(i * 29 % 256),
                                                     static_cast<std::uint8_t>(i * 7 % 256), 255});
        }
        std::vector<Image> chain{picture};
        while (chain.back().width > 1 || chain.back().height > 1)
            chain.push_back(half_image(chain.back()));
        // Runs each case four ways, from a whole picture or row by row, packed or not, all against
        // the same reference chain.
        for (const auto& [pack, by_rows] : {std::pair{false, false}, std::pair{true, false},
                                            std::pair{false, true}, std::pair{true, true}}) {
            SCOPED_TRACE(testing::Message()
                         << c.width << "x" << c.height << " drop " << c.drop
                         << (c.mipmapped ? " mipmapped" : "") << (pack ? " packed" : "")
                         << (by_rows ? " by rows" : ""));
            std::vector<int> painted;
            const RowPainter copy_row = [&](int y, std::span<std::uint8_t> row) {
                // Records which rows are requested and in what order. The lambda returns nothing,
                // which ASSERT_EQ needs, and a failed ASSERT leaves only the lambda, not the test.
                painted.push_back(y);
                ASSERT_EQ(row.size(), static_cast<std::size_t>(c.width) * 4);
                std::copy_n(picture.rgba.begin() + static_cast<std::ptrdiff_t>(row.size()) * y,
                            row.size(), row.begin());
            };
            const TextureLevels made =
                by_rows ? texture_levels(c.width, c.height, copy_row, c.drop, c.mipmapped, pack)
                        : texture_levels(picture, c.drop, c.mipmapped, pack);
            if (by_rows) {
                // Every row must be asked for once and in order even when the large levels are
                // dropped, since the smaller ones are still made from them: 16 x 4 with drop 40
                // keeps one texel but reads all 4 rows.
                std::vector<int> in_order(static_cast<std::size_t>(c.height));
                std::iota(in_order.begin(), in_order.end(), 0);
                EXPECT_EQ(painted, in_order);
            }
            ASSERT_EQ(made.levels.size(), c.widths.size());
            // When packing, `levels` keeps one entry per level for its size and `packed` holds the
            // texels at the same index; otherwise `packed` stays empty.
            EXPECT_EQ(made.packed.size(), pack ? c.widths.size() : 0u);
            for (std::size_t l = 0; l < made.levels.size(); ++l) {
                const Image& level = made.levels[l];
                EXPECT_EQ(level.width, c.widths[l]) << "level " << l;
                // The chain's level of that width is the one it must match.
                const auto same = std::find_if(chain.begin(), chain.end(), [&](const Image& i) {
                    // Width alone would not identify a level: all three levels of 1 x 5 are 1
                    // wide, and only the height tells them apart.
                    return i.width == level.width && i.height == level.height;
                });
                ASSERT_NE(same, chain.end()) << "level " << l;
                if (pack) {
                    EXPECT_TRUE(level.rgba.empty()) << "level " << l << " kept its 32-bit pixels";
                    // Packs a copy, so the reference chain stays intact for the remaining
                    // combinations.
                    EXPECT_EQ(made.packed[l], pack_rgb565_dithered(Image{*same})) << "level " << l;
                } else {
                    EXPECT_EQ(level.rgba, same->rgba) << "level " << l;
                }
            }
        }
    }
}

}  // namespace
}  // namespace hr
