/*
 * Turns a JSON recipe into a texture: the recipe's kind picks a generator, and its other fields
 * supply sizes, colours and text, with a fallback where a field is missing or of the wrong type.
 * make_recipe_image gives one whole picture, make_recipe_texture the levels ready for upload. The
 * large menu pictures go through row_recipe, so make_recipe_texture can hand their painter
 * straight to texture_levels; the other kinds are drawn whole first. Standard exceptions from the
 * generators and painters are caught here and become a small white picture with an error message.
 */
#include "content/texture_recipe.hpp"

#include <algorithm>
#include <optional>

#include "content/texture_backdrop.hpp"
#include "content/texture_icons.hpp"
#include "content/texture_vehicle.hpp"
#include "content/texture_world.hpp"

namespace hr {

namespace {

// Lower bound of every size read from a recipe, and also the side of the one-colour pictures made
// by plain.
constexpr int kMinSize = 8;
// Caps what one recipe can allocate: 2048 x 2048 at 4 bytes a pixel is 16 MiB for level 0.
constexpr int kMaxSize = 2048;

// The number is read as a double and cut to an int, so 300.7 gives 300. The clamp comes last and
// covers the fallback too: 4 gives 8 and 5000 gives 2048, so generators get a positive size
// whatever the recipe holds.
int size_field(const nlohmann::json& recipe, const char* key, int fallback) {
    auto it = recipe.find(key);
    int v = fallback;
    if (it != recipe.end() && it->is_number()) v = static_cast<int>(it->get<double>());
    return std::clamp(v, kMinSize, kMaxSize);
}

// Falls back as a whole when the field is not an array of at least three entries, otherwise
// channel by channel. With fallback (0.8, 0.1, 0.1), the array [2, "x", 0.5] gives (1, 0.1, 0.5).
// Entries after the third are ignored.
glm::vec3 color_field(const nlohmann::json& recipe, const char* key, glm::vec3 fallback) {
    auto it = recipe.find(key);
    if (it == recipe.end() || !it->is_array() || it->size() < 3) return fallback;
    glm::vec3 c = fallback;
    for (int i = 0; i < 3; ++i) {
        const auto& e = (*it)[static_cast<std::size_t>(i)];
        // The clamp keeps the promise that colours are in 0..1, which plain needs because it
        // converts to bytes without a check.
        if (e.is_number()) c[i] = std::clamp(e.get<float>(), 0.0f, 1.0f);
    }
    return c;
}

// An empty string in the recipe is still a string and is returned as it is; the fallback is only
// for a missing or non-string field.
std::string text_field(const nlohmann::json& recipe, const char* key, const char* fallback) {
    auto it = recipe.find(key);
    return it != recipe.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// An opaque square of one colour. Channels must already be in 0..1, since a larger value would not
// fit the byte it is cast to.
Image plain(glm::vec3 c, int size) {
    Image img;
    img.width = size;
    img.height = size;
    img.rgba.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        // Adding 0.5 before the cut rounds to the nearest byte: 0.3 gives 76.5 + 0.5 = 77.
        img.rgba[i] = static_cast<std::uint8_t>(c.r * 255.0f + 0.5f);
        img.rgba[i + 1] = static_cast<std::uint8_t>(c.g * 255.0f + 0.5f);
        img.rgba[i + 2] = static_cast<std::uint8_t>(c.b * 255.0f + 0.5f);
        img.rgba[i + 3] = 255;
    }
    return img;
}

// Callers always get a picture they can use, even on failure; only the error text tells it from a
// real one.
RecipeImage failed(std::string why) {
    return RecipeImage{plain(glm::vec3(1.0f), kMinSize), true, std::move(why)};
}

// The large opaque pictures, the menu's, painted a row at a time so that they can be packed to
// 16 bits as they are painted (they clamp at their edges and may be packed). Empty for any other
// kind; throws what their painters throw.
struct RowRecipe {
    int width = 0;
    int height = 0;
    // Made for exactly the width and height above, so the three must be passed on together.
    RowPainter paint;
    bool mipmapped = true;
};

std::optional<RowRecipe> row_recipe(const nlohmann::json& recipe, const std::string& kind) {
    if (kind == "backdrop") {
        // The size is read once into locals because the painter and the RowRecipe must agree on
        // it.
        const int width = size_field(recipe, "width", 1280);
        const int height = size_field(recipe, "height", 550);
        // The last value turns mipmaps off, so only one level is kept for the backdrop.
        return RowRecipe{width, height, menu_backdrop_painter(width, height), false};
    }
    if (kind == "title") {
        const int width = size_field(recipe, "width", 1024);
        const int height = size_field(recipe, "height", 384);
        // sign_painter lays out its text during this call, so the temporary string may die
        // afterwards. A missing font also throws here, before any row is painted, and the callers'
        // try blocks catch it.
        return RowRecipe{
            width, height,
            sign_painter(text_field(recipe, "text", "HAUL ROAD"),
                         color_field(recipe, "background", {0.93f, 0.45f, 0.08f}),
                         color_field(recipe, "color", {1.0f, 0.98f, 0.92f}), width, height),
            true};
    }
    return std::nullopt;
}

}  // namespace

// Checks the kinds in turn and returns from the first that matches. The values in each result are
// the picture, whether it repeats, and the error, which stays empty on success; the row-painted
// kinds add mipmapped and packed_16.
RecipeImage make_recipe_image(const nlohmann::json& recipe) {
    if (!recipe.is_object()) return failed("a texture recipe must be an object");
    const std::string kind = text_field(recipe, "kind", "");
    try {
        if (kind == "paint") {
            const std::string pattern = text_field(recipe, "pattern", "solid");
            // A missing pattern means solid, but an unknown name is reported as an error instead
            // of quietly falling back.
            PaintPattern p = PaintPattern::Solid;
            if (pattern == "stripes")
                p = PaintPattern::Stripes;
            else if (pattern == "chevrons")
                p = PaintPattern::Chevrons;
            else if (pattern == "flames")
                p = PaintPattern::Flames;
            else if (pattern != "solid")
                return failed("unknown paint pattern '" + pattern + "'");
            const glm::vec3 base = color_field(recipe, "base", {0.8f, 0.1f, 0.1f});
            const glm::vec3 accent = color_field(recipe, "accent", {1.0f, 1.0f, 1.0f});
            return {make_paint_texture(p, base, accent, size_field(recipe, "size", 256)), true, {}};
        }
        if (kind == "road") return {make_road_texture(size_field(recipe, "size", 256)), true, {}};
        if (kind == "grass") return {make_grass_texture(size_field(recipe, "size", 256)), true, {}};
        if (kind == "facade") {
            // Not size_field, whose lower bound would turn 1 floor into 8. Fractions are cut, so
            // 3.7 gives 3.
            const auto count = [&](const char* key, int fallback) {
                auto it = recipe.find(key);
                return it != recipe.end() && it->is_number() ? static_cast<int>(it->get<double>())
                                                             : fallback;
            };
            return {make_facade_texture(color_field(recipe, "color", {0.86f, 0.8f, 0.68f}),
                                        color_field(recipe, "glass", {0.22f, 0.32f, 0.42f}),
                                        count("floors", 1), count("bays", 1),
                                        size_field(recipe, "size", 256)),
                    true,
                    {}};
        }
        if (kind == "roof") {
            return {make_roof_texture(color_field(recipe, "color", {0.62f, 0.24f, 0.16f}),
                                      size_field(recipe, "size", 256)),
                    true,
                    {}};
        }
        if (kind == "bark") {
            return {make_bark_texture(color_field(recipe, "color", {0.36f, 0.26f, 0.18f}),
                                      size_field(recipe, "size", 128)),
                    true,
                    {}};
        }
        if (kind == "leaves") {
            return {make_leaves_texture(color_field(recipe, "color", {0.16f, 0.4f, 0.12f}),
                                        size_field(recipe, "size", 128)),
                    true,
                    {}};
        }
        if (kind == "concrete") {
            return {make_concrete_texture(color_field(recipe, "color", {0.62f, 0.61f, 0.58f}),
                                          size_field(recipe, "size", 256)),
                    true,
                    {}};
        }
        if (kind == "hazard") {
            auto it = recipe.find("stripes");
            // Read without size_field for the same reason as the facade's counts: the default of 2
            // is below kMinSize.
            const int stripes =
                it != recipe.end() && it->is_number() ? static_cast<int>(it->get<double>()) : 2;
            return {make_hazard_texture(color_field(recipe, "color", {0.9f, 0.1f, 0.08f}),
                                        color_field(recipe, "accent", {0.96f, 0.96f, 0.94f}),
                                        stripes, size_field(recipe, "size", 128)),
                    true,
                    {}};
        }
        if (kind == "traffic_cone") {
            return {make_traffic_cone_texture(size_field(recipe, "size", 128)), true, {}};
        }
        if (kind == "ramp_deck") {
            return {make_ramp_deck_texture(size_field(recipe, "size", 256)), true, {}};
        }
        if (kind == "kerb") return {make_kerb_texture(size_field(recipe, "size", 128)), true, {}};
        if (kind == "guard_rail") {
            return {make_guard_rail_texture(size_field(recipe, "size", 128)), true, {}};
        }
        if (kind == "clouds") {
            auto it = recipe.find("cover");
            const float cover = it != recipe.end() && it->is_number() ? it->get<float>() : 0.45f;
            return {make_cloud_texture(cover, size_field(recipe, "size", 256)), true, {}};
        }
        if (kind == "wheel") {
            return {make_wheel_texture(color_field(recipe, "rim", {0.8f, 0.81f, 0.84f}),
                                       size_field(recipe, "size", 256)),
                    true,
                    {}};
        }
        if (kind == "glass") return {make_glass_texture(size_field(recipe, "size", 64)), false, {}};
        if (kind == "gauge") {
            // The lower bound of 1 keeps the dial's maximum and step above zero: a step of 0
            // becomes 1.
            const auto number = [&](const char* key, float fallback) {
                auto it = recipe.find(key);
                return it != recipe.end() && it->is_number()
                           ? std::clamp(it->get<float>(), 1.0f, 100000.0f)
                           : fallback;
            };
            return {make_gauge_texture(number("max", 120.0f), number("step", 10.0f),
                                       text_field(recipe, "label", ""),
                                       size_field(recipe, "size", 256)),
                    false,
                    {}};
        }
        if (kind == "solid") {
            // One colour needs no detail, so the smallest size is used and a "size" field has no
            // effect.
            return {plain(color_field(recipe, "color", glm::vec3(1.0f)), kMinSize), true, {}};
        }
        if (kind == "sign") {
            return {make_sign_texture(text_field(recipe, "text", ""),
                                      color_field(recipe, "background", {0.0f, 0.42f, 0.24f}),
                                      color_field(recipe, "color", {1.0f, 1.0f, 1.0f}),
                                      size_field(recipe, "width", 512),
                                      size_field(recipe, "height", 256)),
                    false,
                    {}};
        }
        if (kind == "steering_wheel") {
            return {make_steering_wheel_texture(color_field(recipe, "color", {0.12f, 0.12f, 0.14f}),
                                                color_field(recipe, "accent", {0.85f, 0.1f, 0.1f}),
                                                size_field(recipe, "size", 256)),
                    false,
                    {}};
        }
        if (kind == "arrow") {
            return {make_arrow_texture(color_field(recipe, "color", {1.0f, 0.82f, 0.1f}),
                                       color_field(recipe, "outline", {0.08f, 0.08f, 0.1f}),
                                       size_field(recipe, "size", 128)),
                    false,
                    {}};
        }
        if (kind == "padlock") {
            return {make_padlock_texture(color_field(recipe, "color", {0.96f, 0.7f, 0.16f}),
                                         color_field(recipe, "accent", {0.72f, 0.75f, 0.8f}),
                                         size_field(recipe, "size", 128)),
                    false,
                    {}};
        }
        if (kind == "coin") return {make_coin_texture(size_field(recipe, "size", 128)), false, {}};
        if (kind == "glyph") {
            // A shape name the generator does not know makes it throw, which ends in the catch
            // below as a failed picture.
            return {make_glyph_texture(text_field(recipe, "shape", ""),
                                       color_field(recipe, "color", {1.0f, 1.0f, 1.0f}),
                                       size_field(recipe, "size", 128)),
                    false,
                    {}};
        }
        // make_recipe_texture deals with these kinds before it would call this function, so this
        // branch serves direct callers, who get the picture painted whole. The final true sets
        // packed_16, marking it as fit for 16 bits.
        if (std::optional<RowRecipe> rows = row_recipe(recipe, kind)) {
            return {paint_image(rows->width, rows->height, rows->paint),
                    false,
                    {},
                    rows->mipmapped,
                    true};
        }
    } catch (const std::exception& e) {
        // Covers a missing font, a bad argument or a failed allocation alike: the exception's own
        // text becomes the error.
        return failed(e.what());
    }
    // Reached when no kind matched, row_recipe's included.
    return failed("unknown texture kind '" + kind + "'");
}

// Tries the row-painted kinds first, then falls back to drawing the whole picture. `drop` is
// passed on to texture_levels; `can_pack` says whether the caller accepts 16-bit texels.
RecipeTexture make_recipe_texture(const nlohmann::json& recipe, int drop, bool can_pack) {
    RecipeTexture out;
    // text_field needs an object to search. Anything else skips this block, and make_recipe_image
    // below reports it.
    if (recipe.is_object()) {
        try {
            if (std::optional<RowRecipe> rows =
                    row_recipe(recipe, text_field(recipe, "kind", ""))) {
                // With nothing dropped, a packed 1280 x 550 backdrop takes 1,408,000 bytes, and
                // its 2,816,000 bytes at 32 bits are never held at once. With a drop of 1, the
                // backdrop comes out at 640 x 275.
                out.pixels = texture_levels(rows->width, rows->height, rows->paint, drop,
                                            rows->mipmapped, can_pack);
                out.repeat = false;
                return out;
            }
        } catch (const std::exception& e) {
            RecipeImage f = failed(e.what());
            out.pixels = texture_levels(std::move(f.image), drop, f.mipmapped, false);
            out.error = std::move(f.error);
            return out;
        }
    }
    // Failures need no handling here, as they come back as a picture with its error set.
    RecipeImage made = make_recipe_image(recipe);
    // Packing loses alpha, so the picture must be marked for it as well as the caller allowing it.
    // Only the image member is moved from, so the other fields of `made` can still be read.
    out.pixels =
        texture_levels(std::move(made.image), drop, made.mipmapped, made.packed_16 && can_pack);
    out.repeat = made.repeat;
    out.error = std::move(made.error);
    return out;
}

}  // namespace hr
