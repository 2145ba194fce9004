#pragma once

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

// Parses the text of a scene file. Throws SceneLoadError.
nlohmann::json parse_scene_text(std::string_view scene_name, std::string_view text);

// Builds a scene (not yet activated) from a parsed scene file. Throws SceneLoadError.
//
// The file:
//   {
//     "textures":  {"NAME": {recipe..., "anisotropic": bool}},
//     "materials": {"NAME": {"color": [r, g, b, a], "texture": "TEXTURE"}},
//     "sounds":    {"NAME": {recipe...}},
//     "objects":   [OBJECT, ...]
//   }
//   OBJECT = {
//     "name": "unique in the scene", "tag": "", "hidden": false,
//     "position": [x, y, z] (m), "rotation": [x, y, z] (degrees: yaw about y, then pitch about
//     x, then roll about z),
//     "ui": {"type": "panel|button|label|image", "anchor": "center", "pos": [x, y],
//            "size": [w, h], "color": [r, g, b, a], "font_size": px, "text": "", "image": "",
//            "style": "", "handler": "NAME", "target": "OBJECT"},
//     "components": [{"type": "CLASS", "fields": {"FIELD": value, ...}}],
//     "children": [OBJECT, ...]
//   }
// A button's handler is looked up on the components of its "target" object, or, without one,
// on every component of the scene, where it must be unique.
std::unique_ptr<Scene> build_scene(std::string name, int build_index, const nlohmann::json& doc,
                                   Context& ctx, const ComponentRegistry& registry);

}  // namespace hr
