#include "content/texture_recipe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/image_checks.hpp"

namespace hr {
namespace {

glm::vec3 mean_colour(const Image& img) {
    glm::dvec3 sum(0.0);
    for (std::size_t i = 0; i < img.rgba.size(); i += 4)
        sum += glm::dvec3(img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]);
    return glm::vec3(sum / (static_cast<double>(img.rgba.size() / 4) * 255.0));
}

TEST(TextureRecipe, EachKindMakesItsImage) {
    const struct {
        const char* recipe;
        int width, height;
        bool repeat;
        glm::vec3 mean;  // roughly
        float tolerance;
    } cases[] = {
        {R"({"kind": "paint", "pattern": "solid", "base": [0.1, 0.2, 0.8], "size": 64})",
         64,
         64,
         true,
         {0.1f, 0.2f, 0.8f},
         0.12f},
        {R"({"kind": "grass", "size": 32})", 32, 32, true, {0.2f, 0.4f, 0.1f}, 0.15f},
        {R"({"kind": "road", "size": 32})", 32, 32, true, {0.25f, 0.25f, 0.25f}, 0.12f},
        {R"({"kind": "solid", "color": [1, 0.5, 0]})", 8, 8, true, {1.0f, 0.5f, 0.0f}, 0.01f},
        {R"({"kind": "sign", "text": "A", "background": [0, 0, 1], "width": 64, "height": 32})",
         64,
         32,
         false,
         {0.1f, 0.1f, 0.85f},
         0.2f},
        // Sizes out of range are clamped rather than allocated.
        {R"({"kind": "sign", "background": [0, 0, 1], "width": 1000000, "height": 2})",
         2048,
         8,
         false,
         {0.1f, 0.1f, 0.85f},
         0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        const RecipeImage made = make_recipe_image(nlohmann::json::parse(c.recipe));
        EXPECT_TRUE(made.error.empty()) << made.error;
        EXPECT_EQ(made.image.width, c.width);
        EXPECT_EQ(made.image.height, c.height);
        EXPECT_EQ(made.repeat, c.repeat);
        EXPECT_TRUE(made.mipmapped) << "seen from afar: smaller levels";
        const glm::vec3 m = mean_colour(made.image);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(m[ch], c.mean[ch], c.tolerance) << ch;
    }
}

// 16 bits a texel keep no coverage: only pictures opaque to their edges may be kept so, and the
// two large ones of the menus are.
TEST(TextureRecipe, OnlyOpaquePicturesAreKeptAtSixteenBits) {
    int packed = 0;
    for (const char* recipe : {
             R"({"kind": "title", "text": "HAUL ROAD", "width": 256, "height": 96})",
             R"({"kind": "backdrop", "width": 320, "height": 140})",
             R"({"kind": "sign", "text": "A", "width": 64, "height": 32})",
             R"({"kind": "coin", "size": 64})",
             R"({"kind": "glyph", "shape": "play", "size": 64})",
             R"({"kind": "steering_wheel", "size": 64})",
             R"({"kind": "arrow", "size": 64})",
             R"({"kind": "padlock", "size": 64})",
             R"({"kind": "gauge", "size": 64})",
             R"({"kind": "grass", "size": 32})",
         }) {
        SCOPED_TRACE(recipe);
        const RecipeImage made = make_recipe_image(nlohmann::json::parse(recipe));
        ASSERT_TRUE(made.error.empty()) << made.error;
        if (!made.packed_16) continue;
        ++packed;
        expect_opaque_rgba(made.image, made.image.width, made.image.height);
    }
    EXPECT_EQ(packed, 2) << "the title art and the menu's picture";
}

TEST(TextureRecipe, SteeringWheelIsARimSpokesAndHubOnTransparency) {
    const RecipeImage made = make_recipe_image(nlohmann::json::parse(
        R"({"kind": "steering_wheel", "color": [0, 0, 1], "accent": [1, 0, 0], "size": 100})"));
    ASSERT_TRUE(made.error.empty()) << made.error;
    ASSERT_EQ(made.image.width, 100);
    const auto pixel = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)) * 4;
        return glm::ivec4(made.image.rgba[i], made.image.rgba[i + 1], made.image.rgba[i + 2],
                          made.image.rgba[i + 3]);
    };
    // Hub in the middle, in the accent colour.
    EXPECT_EQ(pixel(50, 50), glm::ivec4(255, 0, 0, 255));
    // The rim, at 88% of the radius, opaque and blue, all the way round.
    for (auto [x, y] : {std::pair{94, 50}, {6, 50}, {50, 6}, {50, 94}}) {
        const glm::ivec4 p = pixel(x, y);
        EXPECT_EQ(p.a, 255) << x << "," << y;
        EXPECT_GT(p.b, 100) << x << "," << y;
        EXPECT_EQ(p.r, 0) << x << "," << y;
    }
    // Spokes left, right and down; none up; nothing outside the rim.
    EXPECT_EQ(pixel(25, 50).a, 255);
    EXPECT_EQ(pixel(75, 50).a, 255);
    EXPECT_EQ(pixel(50, 75).a, 255);
    EXPECT_EQ(pixel(50, 25).a, 0);
    EXPECT_EQ(pixel(1, 1).a, 0);
}

TEST(TextureRecipe, GuidanceArrowPointsUpInItsColourInsideAnOutline) {
    const RecipeImage made = make_recipe_image(nlohmann::json::parse(
        R"({"kind": "arrow", "color": [1, 1, 0], "outline": [0, 0, 0], "size": 100})"));
    ASSERT_TRUE(made.error.empty()) << made.error;
    ASSERT_EQ(made.image.width, 100);
    const auto pixel = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)) * 4;
        return glm::ivec4(made.image.rgba[i], made.image.rgba[i + 1], made.image.rgba[i + 2],
                          made.image.rgba[i + 3]);
    };
    EXPECT_EQ(pixel(50, 30), glm::ivec4(255, 255, 0, 255)) << "the head, filled";
    EXPECT_EQ(pixel(50, 80), glm::ivec4(255, 255, 0, 255)) << "the shaft, filled";
    EXPECT_EQ(pixel(50, 3).a, 255) << "the outline over the tip";
    EXPECT_LT(pixel(50, 3).r, 60);
    EXPECT_EQ(pixel(20, 80).a, 0) << "beside the shaft: clear";
    EXPECT_EQ(pixel(10, 20).a, 0) << "beside the head: clear";
    // Its two halves mirror each other, so a turn of 0 points straight ahead.
    for (int y = 5; y < 95; y += 10) {
        for (int x = 0; x < 50; x += 7)
            EXPECT_EQ(pixel(x, y).a, pixel(99 - x, y).a) << x << "," << y;
    }
}

TEST(TextureRecipe, PadlockIsABodyWithAKeyholeUnderAShackleOnTransparency) {
    const RecipeImage made = make_recipe_image(nlohmann::json::parse(
        R"({"kind": "padlock", "color": [1, 0.7, 0], "accent": [0.6, 0.6, 0.6], "size": 100})"));
    ASSERT_TRUE(made.error.empty()) << made.error;
    ASSERT_EQ(made.image.width, 100);
    EXPECT_FALSE(made.repeat);
    const auto pixel = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)) * 4;
        return glm::ivec4(made.image.rgba[i], made.image.rgba[i + 1], made.image.rgba[i + 2],
                          made.image.rgba[i + 3]);
    };
    const glm::ivec4 body = pixel(30, 80);
    EXPECT_EQ(body.a, 255) << "the body, below the middle";
    EXPECT_GT(body.r, body.b + 100) << "in its own warm colour";
    const glm::ivec4 key = pixel(50, 62);
    EXPECT_EQ(key.a, 255);
    EXPECT_LT(key.r + key.g + key.b, 120) << "a dark keyhole in the body";
    const glm::ivec4 arc = pixel(50, 15);
    EXPECT_EQ(arc.a, 255) << "the top of the shackle";
    EXPECT_LT(std::abs(arc.r - arc.b), 40) << "grey steel";
    EXPECT_EQ(pixel(50, 32).a, 0) << "clear inside the shackle's arc";
    for (auto [x, y] : {std::pair{2, 2}, {97, 2}, {2, 97}, {97, 97}, {8, 40}})
        EXPECT_EQ(pixel(x, y).a, 0) << "clear round the lock at " << x << "," << y;
    // Its two halves mirror each other.
    for (int y = 5; y < 95; y += 10) {
        for (int x = 0; x < 50; x += 7)
            EXPECT_EQ(pixel(x, y).a, pixel(99 - x, y).a) << x << "," << y;
    }
}

TEST(TextureRecipe, WhatIsNotUnderstoodIsPlainWhiteWithAReason) {
    for (const char* recipe : {R"({"kind": "marble"})", R"({"pattern": "stripes"})",
                               R"({"kind": "paint", "pattern": "polka"})", R"([1, 2])"}) {
        SCOPED_TRACE(recipe);
        const RecipeImage made = make_recipe_image(nlohmann::json::parse(recipe));
        EXPECT_FALSE(made.error.empty());
        ASSERT_FALSE(made.image.rgba.empty());
        EXPECT_EQ(mean_colour(made.image), glm::vec3(1.0f));
    }
}

glm::ivec4 texel(const Image& img, float u, float v) {
    const int x = std::clamp(static_cast<int>(u * static_cast<float>(img.width)), 0, img.width - 1);
    const int y =
        std::clamp(static_cast<int>(v * static_cast<float>(img.height)), 0, img.height - 1);
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

TEST(TextureRecipe, CoinIsARoundGoldDiscLitFromTheUpperLeftWithARaisedStar) {
    const RecipeImage made =
        make_recipe_image(nlohmann::json::parse(R"({"kind": "coin", "size": 256})"));
    ASSERT_TRUE(made.error.empty()) << made.error;
    const Image& coin = made.image;
    ASSERT_EQ(coin.width, 256);
    EXPECT_FALSE(made.repeat);
    for (auto [u, v] : {std::pair{0.02f, 0.02f}, {0.98f, 0.02f}, {0.02f, 0.98f}, {0.98f, 0.98f}})
        EXPECT_EQ(texel(coin, u, v).a, 0) << "round: the corners are clear " << u << "," << v;
    // Gold wherever it is opaque: red over green over blue, on the rim and on the face.
    for (auto [u, v] : {std::pair{0.5f, 0.08f}, {0.92f, 0.5f}, {0.5f, 0.85f}, {0.25f, 0.55f}}) {
        const glm::ivec4 t = texel(coin, u, v);
        EXPECT_EQ(t.a, 255) << u << "," << v;
        EXPECT_GT(t.r, t.g) << u << "," << v;
        EXPECT_GT(t.g, t.b + 40) << u << "," << v;
    }
    // Lit from the upper left: the rim is brighter there than at the lower right, and so is the
    // star's sloping edge facing that way (an emboss, not a flat print).
    const auto bright = [&coin](float u, float v) {
        const glm::ivec4 t = texel(coin, u, v);
        return t.r + t.g + t.b;
    };
    EXPECT_GT(bright(0.5f - 0.3f, 0.5f - 0.3f), bright(0.5f + 0.3f, 0.5f + 0.3f) + 60);
    // The star's top point: its left slope against the mirrored right one.
    EXPECT_GT(bright(0.48f, 0.32f), bright(0.52f, 0.32f) + 30) << "embossed, lit from the left";
}

// Each glyph, white on transparency: a point of its shape is filled and white, a point beside it
// clear, and no two shapes alike (a name wired to the wrong drawing shows here).
TEST(TextureRecipe, EachGlyphIsItsOwnWhiteShapeOnTransparency) {
    const struct {
        const char* shape;
        glm::vec2 inside, outside;
    } cases[] = {
        {"play", {0.45f, 0.5f}, {0.6f, 0.25f}},     {"pause", {0.35f, 0.5f}, {0.5f, 0.5f}},
        {"garage", {0.5f, 0.3f}, {0.06f, 0.2f}},    {"settings", {0.5f, 0.3f}, {0.5f, 0.5f}},
        {"exit", {0.5f, 0.3f}, {0.35f, 0.54f}},     {"video", {0.2f, 0.5f}, {0.4f, 0.5f}},
        {"horn", {0.45f, 0.5f}, {0.62f, 0.5f}},     {"camera", {0.5f, 0.57f}, {0.5f, 0.12f}},
        {"restart", {0.21f, 0.53f}, {0.5f, 0.53f}}, {"headlights", {0.7f, 0.5f}, {0.48f, 0.36f}},
        {"rate", {0.5f, 0.5f}, {0.15f, 0.9f}},      {"privacy", {0.3f, 0.3f}, {0.46f, 0.6f}},
    };
    std::vector<Image> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const RecipeImage r = make_recipe_image(
            {{"kind", "glyph"}, {"shape", c.shape}, {"color", {1, 1, 1}}, {"size", 96}});
        ASSERT_TRUE(r.error.empty()) << r.error;
        const glm::ivec4 in = texel(r.image, c.inside.x, c.inside.y);
        EXPECT_EQ(in.a, 255);
        EXPECT_GT(std::min({in.r, in.g, in.b}), 200) << "white, lit from above";
        EXPECT_LT(texel(r.image, c.outside.x, c.outside.y).a, 110) << "clear (or a soft shadow)";
        for (std::size_t i = 0; i < made.size(); ++i)
            EXPECT_GT(mean_abs_difference(r.image, made[i]), 0.02) << "like " << cases[i].shape;
        made.push_back(r.image);
    }
    const RecipeImage unknown =
        make_recipe_image(nlohmann::json::parse(R"({"kind": "glyph", "shape": "teapot"})"));
    EXPECT_NE(unknown.error.find("teapot"), std::string::npos) << unknown.error;
}

// The main menu's picture: a dusk sky darkening upwards over a road, the rig on it with its red
// cab at the front (right), its headlamps lighting the road ahead and a red tail lamp behind.
TEST(TextureRecipe, BackdropIsARigOnARoadAtDusk) {
    const RecipeImage made = make_recipe_image(
        nlohmann::json::parse(R"({"kind": "backdrop", "width": 700, "height": 300})"));
    ASSERT_TRUE(made.error.empty()) << made.error;
    EXPECT_FALSE(made.mipmapped) << "shown about its own size: no smaller levels to keep";
    EXPECT_TRUE(made.packed_16) << "opaque: may be kept at 16 bits a texel";
    const Image& img = made.image;
    expect_opaque_rgba(img, 700, 300);
    // Picture units: x from the middle in heights, y down in heights (as the picture is drawn).
    const auto at = [&img](float x, float y) {
        return hr::pixel(img, static_cast<int>((x + 350.0f / 300.0f) * 300.0f),
                         static_cast<int>(y * 300.0f));
    };
    EXPECT_LT(luminance(at(0.0f, 0.05f)), 0.5f * luminance(at(0.0f, 0.62f)))
        << "the sky is dark high up and glows at the horizon";
    const glm::vec3 cab = at(0.84f, 0.74f);  // the cab's side under its windows
    EXPECT_GT(cab.r, cab.g + 0.2f) << "a red cab";
    const glm::vec3 lamp = at(0.12f, 0.725f);  // the trailer's tail lamp
    EXPECT_GT(lamp.r, lamp.g + 0.3f) << "a red tail lamp";
    EXPECT_GT(luminance(at(0.98f, 0.745f)), luminance(at(-0.3f, 0.745f)) + 0.05f)
        << "the road ahead of the rig lit by its headlamps";
}

// What the renderer uploads: for every recipe, the levels of its picture with the limit, its own
// mipmapping and packing where the GPU can; the menu's pictures painted row by row give the very
// same texels. A recipe that fails reports why and gives its plain stand-in.
TEST(TextureRecipe, TextureLevelsAreThoseOfItsPicture) {
    const char* recipes[] = {
        R"({"kind": "backdrop", "width": 97, "height": 41})",
        R"({"kind": "title", "text": "HAUL ROAD", "width": 129, "height": 47})",
        R"({"kind": "sign", "text": "DEPOT", "width": 64, "height": 32})",
        R"({"kind": "grass", "size": 32})",
        R"({"kind": "teapot"})",
        R"([1, 2])",
    };
    for (const char* recipe : recipes) {
        const nlohmann::json json = nlohmann::json::parse(recipe);
        const RecipeImage image = make_recipe_image(json);
        for (const int drop : {0, 1}) {
            for (const bool can_pack : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << recipe << " drop " << drop << (can_pack ? " can pack" : ""));
                const TextureLevels want =
                    texture_levels(image.image, drop, image.mipmapped, image.packed_16 && can_pack);
                const RecipeTexture made = make_recipe_texture(json, drop, can_pack);
                EXPECT_EQ(made.error, image.error);
                EXPECT_EQ(made.repeat, image.repeat);
                ASSERT_EQ(made.pixels.levels.size(), want.levels.size());
                for (std::size_t l = 0; l < want.levels.size(); ++l) {
                    EXPECT_EQ(made.pixels.levels[l].width, want.levels[l].width) << "level " << l;
                    EXPECT_EQ(made.pixels.levels[l].height, want.levels[l].height) << "level " << l;
                    EXPECT_EQ(made.pixels.levels[l].rgba, want.levels[l].rgba) << "level " << l;
                }
                EXPECT_EQ(made.pixels.packed, want.packed);
            }
        }
    }
}

// With no font to be found, the title (painted row by row) fails as the other recipes do: the
// reason, and the plain stand-in, never a half-made picture.
TEST(TextureRecipe, TitleWithoutAFontReportsWhy) {
    const char* saved = std::getenv("XDG_DATA_DIRS");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_DATA_DIRS", "/nonexistent/hr-no-fonts", 1);
    const nlohmann::json json = nlohmann::json::parse(R"({"kind": "title", "text": "HAUL"})");
    const RecipeTexture made = make_recipe_texture(json, 0, true);
    const RecipeImage image = make_recipe_image(json);
    if (saved)
        ::setenv("XDG_DATA_DIRS", before.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
    EXPECT_NE(made.error.find("font"), std::string::npos) << made.error;
    EXPECT_EQ(made.error, image.error);
    ASSERT_FALSE(made.pixels.levels.empty());
    EXPECT_EQ(made.pixels.levels.front().width, image.image.width);
    EXPECT_EQ(made.pixels.levels.front().rgba, image.image.rgba) << "the plain stand-in";
}

}  // namespace
}  // namespace hr
