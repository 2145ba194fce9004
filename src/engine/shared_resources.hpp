#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/resources.hpp"

namespace hr {

// Materials and textures that live for the whole run instead of one scene, as a game's asset
// files do: a scene file marks a definition `"shared": true`, and every scene that defines the
// same name uses the one made by the first, with whatever was changed in it since. The truck's
// paint is one: the menu's garage repaints the shared truck materials and the driving scene's
// truck wears them, with nothing else passed between the scenes. A shared material may name
// only shared textures, so what it points at outlives every scene. An app-lifetime service in
// the context's services; without it a shared definition is an ordinary scene resource.
class SharedResources {
  public:
    // The texture so named, made from `recipe` the first time.
    Texture& texture(const std::string& name, const nlohmann::json& recipe, bool anisotropic);
    // The material so named, made as `first` the first time; later calls return it as it is now.
    Material& material(const Material& first);
    bool holds(const Texture* texture) const;

  private:
    std::map<std::string, std::unique_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
};

}  // namespace hr
