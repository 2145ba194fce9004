/*
 * Keeps the cloud layer's drift within one tile and its cover to 21 levels.
 */
#include "render/sky_clouds.hpp"

#include <algorithm>
#include <cmath>

namespace hr {

glm::vec2 cloud_offset(double seconds, float drift_mps, float tile_m) {
    const double tiles =
        seconds * static_cast<double>(drift_mps) / static_cast<double>(std::max(tile_m, 1.0f));
    // Floor also wraps backward drift: -0.25 tiles gives 0.75.
    const auto wrap = [](double t) { return static_cast<float>(t - std::floor(t)); };
    return {wrap(tiles), wrap(tiles / 3.0)};
}

nlohmann::json cloud_recipe(float cover) {
    // A cover of 0.33 gives 7 steps, so 0.35.
    const double steps = std::round(std::clamp(static_cast<double>(cover), 0.0, 1.0) * 20.0);
    return {{"kind", "clouds"}, {"cover", steps / 20.0}, {"size", 256}};
}

}  // namespace hr
