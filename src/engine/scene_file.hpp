#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hr {

class Scene;
class ComponentRegistry;
struct Context;

// A scene file that cannot be loaded. The message names the scene, the prefabs placed on the way
// (and as what), the object, the component and the field.
struct SceneLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text of a prefab by name; nullopt if there is none.
using PrefabSource = std::function<std::optional<std::string>(std::string_view name)>;

// Scene and prefab names are plain words (letters, digits, '_' and '-', at most 64), never paths,
// so a name in a file cannot reach outside its folder.
bool plain_file_name(std::string_view name);

// Parses the text of a scene file. Throws SceneLoadError.
nlohmann::json parse_scene_text(std::string_view scene_name, std::string_view text);

// Builds a scene (not yet activated) from a parsed scene file. Throws SceneLoadError.
// docs/scene-format.md describes the format; in short:
//
//   {
//     "textures":  {"NAME": {recipe..., "anisotropic": bool}},
//     "materials": {"NAME": {"color": [r, g, b, a], "texture": "TEXTURE"}},
//     "sounds":    {"NAME": {recipe...}},
//     "objects":   [OBJECT or PLACEMENT, ...]
//   }
//   OBJECT = {
//     "name": "unique in the scene", "tag": "", "hidden": false,
//     "position": [x, y, z] (m), "rotation": [x, y, z] (degrees: yaw about y, then pitch about
//     x, then roll about z),
//     "ui": {"type": "panel|button|label|image", "anchor": "center", "pos": [x, y],
//            "size": [w, h], "color": [r, g, b, a], "font_size": px, "text": "", "image": "",
//            "style": "", "handler": "NAME", "target": "OBJECT"},
//     "components": [{"type": "CLASS", "fields": {"FIELD": value, ...}}],
//     "children": [OBJECT or PLACEMENT, ...]
//   }
//   PLACEMENT = {
//     "name": "the root's name", "prefab": "NAME", "position", "rotation", "tag", "hidden",
//     "ui": {widget fields of the root}, "set": {"[OBJECT/]CLASS.FIELD": value, ...},
//     "components": [added to the root], "children": [added under the root]
//   }
//   Either may carry "repeat" and "grid" (see scene_repeat.hpp).
//
// A prefab file is a scene file whose "objects" holds one root object. A button's handler is
// looked up on the components of its "target" object, or, without one, on every component of the
// scene, where it must be unique.
std::unique_ptr<Scene> build_scene(std::string name, int build_index, const nlohmann::json& doc,
                                   Context& ctx, const ComponentRegistry& registry,
                                   const PrefabSource& prefabs = {});

// Objects nest at most this deep (through children and placed prefabs alike), and a scene holds
// at most kMaxSceneObjects objects: bounds on what a file can make the loader do.
inline constexpr int kMaxNesting = 64;
inline constexpr int kMaxSceneObjects = 100'000;

}  // namespace hr
