#pragma once

// The scene loader's own pieces, shared by its source files; nothing outside the loader uses them.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/range.hpp"
#include "engine/ui.hpp"

namespace hr {

class Scene;

// A key of a placing entry's "set": "[OBJECT/]TARGET.FIELD", TARGET a component type or "ui".
// OBJECT is the object's name in the prefab (itself "Entry/Name" for an object of a prefab the
// prefab places); without it the key means the root.
struct SetKey {
    std::string object;
    std::string target;
    std::string field;
};
bool parse_set_key(std::string_view key, SetKey& out);

struct Scope;

// One value a placing entry sets on an object of the prefab it places (or passes on to a prefab
// that one places). Its names resolve in the file that wrote it.
struct Override {
    std::string object;  ///< name in the scope's file it applies to
    std::string target;  ///< a component type, or "ui"
    std::string field;
    const nlohmann::json* value;
    const Scope* from;
    std::string key;  ///< as written, for messages
    bool used = false;
};

// One file's names while its objects are read: the scene itself, or one placement of a prefab.
// The placed root takes the placing entry's name; the prefab's other objects are "Root/Name", so
// a prefab placed twice never clashes.
struct Scope {
    const Scope* parent = nullptr;  ///< the file that placed this one; null for the scene
    std::string prefab;             ///< empty for the scene
    std::string root;               ///< the placed root's name in the scene
    std::string root_local;         ///< the root's name in the prefab file
    std::string prefix;             ///< what the scene's name of any other object starts with
    std::vector<Override> overrides;

    bool is_scene() const { return parent == nullptr; }
    std::string name_in_scene(std::string_view local) const {
        if (is_scene()) return std::string(local);
        if (local == root_local) return root;
        return prefix + std::string(local);
    }
    // "a > b > c": the prefabs placed on the way here, outermost first.
    std::string chain() const;
};

// Where a message points: the scene, each prefab placed on the way (outermost first), the object.
struct Where {
    const std::string& scene;
    const Scope* scope = nullptr;
    std::string object;
    [[noreturn]] void fail(const std::string& what) const;
};

// Three numbers, each within `range`; a colour of three or four within 0 to 1.
glm::vec3 read_vec3(const nlohmann::json& j, const Where& w, const std::string& key,
                    const Range& range);
glm::vec4 read_color(const nlohmann::json& j, const Where& w, const std::string& key);
std::string read_string(const nlohmann::json& j, const Where& w, const std::string& key);
// Yaw about y, then pitch about x, then roll about z: how game objects are usually placed.
glm::quat euler_degrees(const glm::vec3& deg);

// A widget's fields, each with the file that wrote it (the prefab's own, or a placing entry's).
struct UiField {
    std::string key;
    const nlohmann::json* value;
    const Scope* from;
};
struct WidgetRead {
    std::unique_ptr<Widget> widget;
    std::string target;  ///< "ui.target" as written, empty without one
    const Scope* target_from = nullptr;
};
WidgetRead read_widget(const std::vector<UiField>& fields, const Where& w);

// The textures, materials and sounds of the scene and of every prefab it places, by name. The
// scene's own definition of a name wins over any prefab's, and a prefab's over those of the
// prefabs it places; definitions from prefabs that do not place one another must be the same
// (then they are one resource, shared). Made once every file has been read, so a material may
// name a texture of another file.
class ResourceTable {
  public:
    void merge(const nlohmann::json& doc, const Scope& scope, const Where& w);
    void create(Scene& scene) const;

  private:
    struct Definition {
        const nlohmann::json* value;
        const Scope* scope;
    };
    using Section = std::map<std::string, Definition, std::less<>>;
    void merge_section(const char* kind, const nlohmann::json& section, Section& into,
                       const Scope& scope, const Where& w);
    Section textures_;
    Section materials_;
    Section sounds_;
};

}  // namespace hr
