/*
 * Keeps one heap-allocated object per name, filled by the first request and returned by reference,
 * so references stay valid as the maps grow.
 */
#include "engine/shared_resources.hpp"

namespace hr {

Texture& SharedResources::texture(const std::string& name, const nlohmann::json& recipe,
                                  bool anisotropic) {
    // A new name inserts a null slot; for a known one, the other arguments are ignored.
    auto& slot = textures_[name];
    if (!slot) slot = std::make_unique<Texture>(Texture{name, recipe, anisotropic});
    return *slot;
}

Material& SharedResources::material(const Material& first) {
    auto& slot = materials_[first.name];
    if (!slot) slot = std::make_unique<Material>(first);
    return *slot;
}

bool SharedResources::holds(const Texture* texture) const {
    for (const auto& [name, t] : textures_) {
        if (t.get() == texture) return true;
    }
    return false;
}

}  // namespace hr
