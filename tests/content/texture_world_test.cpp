// The world's surfaces: walls, roofs, bark, leaves, paving and warning stripes.
#include "content/texture_world.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/image_checks.hpp"
#include "content/texture_recipe.hpp"

namespace hr {
namespace {

// Patterns with hard edges (tile rows, slab joints) repeat within the tile, so the step from the
// last row (column) back to the first is checked against the step across the tile's middle
// line, which a whole number of repeats puts at the same place of the pattern.
void expect_wraps_like_its_middle(const Image& img) {
    const int n = img.width;
    const auto lum = [&](int x, int y) { return luminance(pixel(img, x, y)); };
    double wrap_x = 0, mid_x = 0, wrap_y = 0, mid_y = 0;
    for (int i = 0; i < n; ++i) {
        wrap_x += std::abs(lum(0, i) - lum(n - 1, i));
        mid_x += std::abs(lum(n / 2, i) - lum(n / 2 - 1, i));
        wrap_y += std::abs(lum(i, 0) - lum(i, n - 1));
        mid_y += std::abs(lum(i, n / 2) - lum(i, n / 2 - 1));
    }
    EXPECT_LT(wrap_x, 1.5 * mid_x + 0.05 * n);
    EXPECT_LT(wrap_y, 1.5 * mid_y + 0.05 * n);
}

const glm::vec3 kWall{0.85f, 0.78f, 0.62f};
const glm::vec3 kGlass{0.2f, 0.3f, 0.42f};

TEST(TextureWorld, EveryKindIsOpaqueRepeatableTilesAndIsOfItsColour) {
    const int size = 128;
    struct Case {
        const char* name;
        std::function<Image()> make;
        glm::vec3 colour;  // roughly the mean
        float tolerance;
    };
    const Case cases[] = {
        {"facade", [] { return make_facade_texture(kWall, kGlass, 2, 4, size); }, kWall, 0.2f},
        {"roof",
         [] {
             return make_roof_texture({0.6f, 0.25f, 0.15f}, size);
         },
         {0.5f, 0.21f, 0.13f},
         0.12f},
        {"bark",
         [] {
             return make_bark_texture({0.4f, 0.3f, 0.2f}, size);
         },
         {0.3f, 0.22f, 0.15f},
         0.12f},
        {"leaves",
         [] {
             return make_leaves_texture({0.2f, 0.45f, 0.15f}, size);
         },
         {0.15f, 0.32f, 0.1f},
         0.12f},
        {"concrete",
         [] {
             return make_concrete_texture({0.6f, 0.6f, 0.58f}, size);
         },
         {0.58f, 0.58f, 0.56f},
         0.1f},
        {"hazard",
         [] {
             return make_hazard_texture({1, 0, 0}, {1, 1, 1}, 3, size);
         },
         {0.95f, 0.5f, 0.5f},
         0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image img = c.make();
        expect_opaque_rgba(img, size, size);
        EXPECT_EQ(img.rgba, c.make().rgba);
        glm::vec3 mean(0.0f);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                mean += pixel(img, x, y);
        }
        mean /= static_cast<float>(size * size);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(mean[ch], c.colour[ch], c.tolerance) << ch;
        expect_wraps_like_its_middle(img);
    }
}

// How many times `f` goes from below to above its mean along a row or column, wrapping.
int rises(int n, const std::function<float(int)>& f) {
    float mean = 0.0f;
    for (int i = 0; i < n; ++i)
        mean += f(i);
    mean /= static_cast<float>(n);
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += f(i) < mean && f((i + 1) % n) >= mean;
    return count;
}

TEST(TextureWorld, AFacadeHasItsFloorsAndBaysOfDarkWindows) {
    const int size = 192;
    for (const auto& [floors, bays] : {std::pair{1, 1}, {2, 3}, {4, 2}}) {
        SCOPED_TRACE(std::to_string(floors) + " x " + std::to_string(bays));
        const Image img = make_facade_texture(kWall, kGlass, floors, bays, size);
        const auto dark = [&](int x, int y) { return luminance(pixel(img, x, y)) < 0.45f; };
        // Through the middle of a window row, dark glass starts once a bay (the mullion splits
        // each pane in two); down the middle of a pane, once a floor.
        const int row = static_cast<int>((0.6f / static_cast<float>(floors)) * size);
        const int column = static_cast<int>((0.38f / static_cast<float>(bays)) * size);
        int panes = 0, storeys = 0, glass = 0;
        for (int i = 0; i < size; ++i) {
            panes += dark(i, row) && !dark((i + size - 1) % size, row);
            storeys += dark(column, i) && !dark(column, (i + size - 1) % size);
            for (int j = 0; j < size; ++j)
                glass += dark(i, j);
        }
        EXPECT_EQ(panes, 2 * bays);
        EXPECT_GE(storeys, floors);
        EXPECT_LE(storeys, 2 * floors) << "a blind splits a pane, nothing more";
        const float share = static_cast<float>(glass) / static_cast<float>(size * size);
        EXPECT_GT(share, 0.12f);
        EXPECT_LT(share, 0.4f);
    }
}

TEST(TextureWorld, PatternsRunTheirWay) {
    const int size = 128;
    // Roof tiles: eight rows of shadowed lower edges down the slope.
    const Image roof = make_roof_texture({0.6f, 0.25f, 0.15f}, size);
    const auto row_mean = [&](int y) {
        float sum = 0.0f;
        for (int x = 0; x < size; ++x)
            sum += luminance(pixel(roof, x, y));
        return sum;
    };
    EXPECT_EQ(rises(size, row_mean), 8);
    // Bark furrows run up the trunk: along v it changes far less than across.
    const Image bark = make_bark_texture({0.4f, 0.3f, 0.2f}, size);
    double across = 0.0, along = 0.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            across +=
                std::abs(luminance(pixel(bark, (x + 2) % size, y)) - luminance(pixel(bark, x, y)));
            along +=
                std::abs(luminance(pixel(bark, x, (y + 2) % size)) - luminance(pixel(bark, x, y)));
        }
    }
    EXPECT_GT(across, 1.5 * along);
    // Concrete: four slabs across, their joints dark.
    const Image slab = make_concrete_texture({0.6f, 0.6f, 0.58f}, size);
    int joints = 0;
    for (int x = 0; x < size; ++x) {
        float column = 0.0f;
        for (int y = 0; y < size; ++y)
            column += luminance(pixel(slab, x, y));
        joints += column / static_cast<float>(size) < 0.42f;
    }
    EXPECT_GE(joints, 4);
    EXPECT_LE(joints, 12);
    // Warning stripes lie at 45 degrees: one texel right and one up is the same colour.
    const Image stripes = make_hazard_texture({1, 0, 0}, {1, 1, 1}, 3, size);
    int same = 0;
    for (int y = 1; y < size; ++y) {
        for (int x = 0; x + 1 < size; ++x)
            same += std::abs(pixel(stripes, x, y).g - pixel(stripes, x + 1, y - 1).g) < 0.15f;
    }
    EXPECT_GT(same, (size - 1) * (size - 1) * 95 / 100);
}

TEST(TextureWorld, RecipesNameEveryKind) {
    for (const char* recipe :
         {R"({"kind": "facade", "floors": 3, "bays": 2, "size": 64})", R"({"kind": "roof"})",
          R"({"kind": "bark", "color": [0.3, 0.2, 0.1]})", R"({"kind": "leaves"})",
          R"({"kind": "concrete", "size": 32})", R"({"kind": "hazard", "stripes": 4})",
          R"({"kind": "traffic_cone"})", R"({"kind": "ramp_deck", "size": 64})",
          R"({"kind": "kerb"})", R"({"kind": "guard_rail", "size": 32})",
          R"({"kind": "clouds", "cover": 0.3, "size": 64})"}) {
        SCOPED_TRACE(recipe);
        const RecipeImage made = make_recipe_image(nlohmann::json::parse(recipe));
        EXPECT_TRUE(made.error.empty()) << made.error;
        EXPECT_TRUE(made.repeat);
        EXPECT_GE(made.image.width, 32);
    }
}

}  // namespace
}  // namespace hr
