#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hr {

class Scene;
class ComponentRegistry;
struct Context;

// A scene file that cannot be loaded. The message names the scene, the object and the field.
struct SceneLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parts of objects (and of the scene itself) that layers above the engine read: a mesh, a light,
// a camera, the terrain. The engine keeps them as data; each registered part has a validator that
// throws std::runtime_error with a message for a malformed value. Unregistered keys are errors,
// so a typo in a scene file is caught at load.
class PartRegistry {
  public:
    using Validator = std::function<void(const nlohmann::json&)>;
    void add_object_part(std::string name, Validator v = {}) {
        object_parts_[std::move(name)] = std::move(v);
    }
    void add_scene_part(std::string name, Validator v = {}) {
        scene_parts_[std::move(name)] = std::move(v);
    }
    const Validator* object_part(std::string_view name) const;
    const Validator* scene_part(std::string_view name) const;

  private:
    std::map<std::string, Validator, std::less<>> object_parts_;
    std::map<std::string, Validator, std::less<>> scene_parts_;
};

// Parses the text of a scene file. Throws SceneLoadError.
nlohmann::json parse_scene_text(std::string_view scene_name, std::string_view text);

// Builds a scene (not yet activated) from a parsed scene file. Throws SceneLoadError.
//
// The file:
//   {
//     "textures":  {"NAME": {recipe..., "anisotropic": bool}},
//     "materials": {"NAME": {"color": [r, g, b, a], "texture": "TEXTURE"}},
//     "sounds":    {"NAME": {recipe...}},
//     "objects":   [OBJECT, ...],
//     ...registered scene parts
//   }
//   OBJECT = {
//     "name": "unique in the scene", "tag": "", "hidden": false,
//     "position": [x, y, z] (m), "rotation": [x, y, z] (degrees: yaw about y, then pitch about
//     x, then roll about z),
//     "ui": {"type": "panel|button|label|image", "anchor": "center", "pos": [x, y],
//            "size": [w, h], "color": [r, g, b, a], "font_size": px, "text": "", "image": "",
//            "style": "", "handler": "NAME", "target": "OBJECT"},
//     "components": [{"type": "CLASS", "fields": {"FIELD": value, ...}}],
//     "children": [OBJECT, ...],
//     ...registered object parts
//   }
// A button's handler is looked up on the components of its "target" object, or, without one,
// on every component of the scene, where it must be unique.
std::unique_ptr<Scene> build_scene(std::string name, int build_index, const nlohmann::json& doc,
                                   Context& ctx, const ComponentRegistry& registry,
                                   const PartRegistry& parts);

}  // namespace hr
