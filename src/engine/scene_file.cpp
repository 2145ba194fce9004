/*
 * Turns a scene's JSON into a Scene full of objects, widgets and components, or throws, saying
 * where the file is wrong. The work goes in two rounds. Reading walks the object lists, expands
 * repeats, places prefabs and creates every object and component, but only notes down field values
 * and button handlers. Once all names exist, the second round creates the resources, loads the
 * fields, lets each component check itself and binds the buttons. Scopes tie the rounds together:
 * each placed prefab gets one, and it turns names written in that file into names in the scene.
 */
#include "engine/scene_file.hpp"

#include <deque>
#include <map>

#include "engine/component.hpp"
#include "engine/json_text.hpp"
#include "engine/scene.hpp"
#include "engine/scene_build.hpp"
#include "engine/scene_repeat.hpp"

namespace hr {

using nlohmann::json;

// Accepts 1 to 64 ASCII letters, digits, '_' and '-'. Dots and slashes fail, so a name such as
// "../door" or "door.json" is refused before a prefab is looked up by it.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

json parse_scene_text(std::string_view scene_name, std::string_view text) {
    try {
        // Prefab texts are parsed with the same HugeNumbers choice in prefab_doc; keep the two
        // alike, or a number would read differently depending on the file it stands in.
        return parse_json_text(text, HugeNumbers::AsLargest);
    } catch (const JsonTextError& e) {
        throw SceneLoadError("scene '" + std::string(scene_name) +
                             "': not valid JSON: " + e.what());
    }
}

namespace {

// A field value waiting for load_fields. `value` points into the scene document, a repeat's copy
// or a cached prefab document, so all of these must stay in place until the build ends.
struct PendingField {
    std::string name;
    const json* value;
    const Scope* from;  // names in the value resolve in this file
    bool set = false;   // given by a placing entry's "set"
};
// A component that exists already but whose fields are still unread, because a field may name an
// object that comes later in the file. `where` is kept so that a late error can still point at the
// object.
struct PendingComponent {
    Component* component;
    std::vector<PendingField> fields;
    Where where;
};
// A button whose handler names are still to be matched with a component. `target` is the name as
// written and is resolved in the file of `target_from`, which may be the placing file and not the
// prefab's own.
struct PendingButton {
    Widget* widget;
    Where where;
    std::string target;
    const Scope* target_from;
};

// What a placing entry changes on the root of the prefab it places.
struct Placement {
    const json* entry;
    Scope* from;        // the entry's file
    std::string local;  // the entry's name in that file
};

// Names as one file writes them.
class ScopedNames final : public NameResolver {
  public:
    ScopedNames(Scene& scene, const Scope& scope) : scene_(scene), scope_(scope) {}
    // Object names depend on the file: in a prefab placed as "Door", the name "Knob" finds
    // "Door/Knob", and the prefab root's own name finds "Door".
    SceneObject* object(std::string_view name) override {
        return scene_.find(scope_.name_in_scene(name));
    }
    // Resources are looked up without the scope, since ResourceTable has merged those of all files
    // into one set of names per kind.
    Material* material(std::string_view name) override { return scene_.find_material(name); }
    Texture* texture(std::string_view name) override { return scene_.find_texture(name); }
    SoundClip* sound(std::string_view name) override { return scene_.find_sound(name); }

  private:
    Scene& scene_;
    const Scope& scope_;
};

// Angles as people write them: a few turns either way at most.
constexpr Range kRotationRange{-3600.0, 3600.0, "deg"};

bool is_one_of(const std::string& k, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (k == key) return true;
    }
    return false;
}

// Builds one scene, once. It owns the scopes, repeat copies and prefab documents that the pending
// lists point into, so everything pending has to be settled before build returns.
class Builder {
  public:
    Builder(Scene& scene, const ComponentRegistry& registry, const PrefabSource& prefabs)
        : scene_(scene), registry_(registry), prefabs_(prefabs) {}

    void build(const json& doc) {
        // The scene's own scope has no parent, which is what makes name_in_scene return its names
        // unchanged. The reference stays valid while prefabs add more scopes, because a deque does
        // not move its elements when it grows at the end.
        Scope& top = scopes_.emplace_back();
        const Where w{scene_.name(), &top, {}};
        if (!doc.is_object()) w.fail("a scene file is a JSON object");
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!is_one_of(it.key(), {"textures", "materials", "sounds", "objects", "name"})) {
                w.fail("unknown scene entry '" + it.key() + "'");
            }
        }
        // The name entry is optional, but one that is given has to match the name the scene is
        // being built under.
        if (doc.contains("name") && doc["name"] != scene_.name()) {
            w.fail("the file says it is scene '" + doc["name"].dump() + "'");
        }
        resources_.merge(doc, top, w);
        if (doc.contains("objects")) {
            if (!doc["objects"].is_array()) w.fail("'objects' must be a list");
            read_list(doc["objects"], nullptr, top, 1);
        }
        // Resources come after the whole read, when each placed prefab has merged its own, and
        // before the fields, which look materials, textures and sounds up by name.
        resources_.create(scene_);
        for (auto& p : pending_components_)
            load_fields(p);
        // A loop of its own, so that every component in the scene has its fields by the time the
        // first loaded() runs and may look at another component.
        for (auto& p : pending_components_)
            check_loaded(p);
        for (auto& b : pending_buttons_)
            bind_button(b);
    }

  private:
    // An objects list (or children): each entry, with repeated ones expanded into their copies.
    void read_list(const json& list, SceneObject* parent, Scope& scope, int depth) {
        for (const json& e : list) {
            if (!e.is_object() || !e.contains("repeat")) {
                read_entry(e, parent, scope, depth);
                continue;
            }
            std::vector<json> copies;
            try {
                copies = expand_repeat(e, registry_);
            } catch (const std::runtime_error& err) {
                // The entry has not been checked yet, so its name may be absent or no string; the
                // message then goes without an object name.
                const json& n = e.contains("name") ? e["name"] : json();
                Where{scene_.name(), &scope, n.is_string() ? n.get<std::string>() : ""}.fail(
                    err.what());
            }
            // Each copy moves into copies_ before it is read, because pending fields keep pointers
            // into it. A repeat nested among its children adds to the same deque while this copy
            // is still in use, which leaves references to earlier elements valid.
            for (json& c : copies)
                read_entry(copies_.emplace_back(std::move(c)), parent, scope, depth);
        }
    }

    void read_entry(const json& o, SceneObject* parent, Scope& scope, int depth) {
        const Where w{scene_.name(), &scope, {}};
        if (!o.is_object()) w.fail("an object must be a JSON object");
        // Checked once for both branches below: read_object and place_prefab take the name as a
        // non-empty string without looking again.
        if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty()) {
            w.fail("an object " + std::string(parent ? "under '" + parent->name() + "' " : "") +
                   "has no name");
        }
        check_local_name(o["name"].get<std::string>(), w);
        if (o.contains("prefab")) {
            place_prefab(o, parent, scope, depth);
        } else {
            read_object(o, parent, scope, depth, nullptr);
        }
    }

    static void check_local_name(const std::string& name, const Where& w) {
        // Without this rule a scene object written as "Door/Knob" could take the name that belongs
        // to the Knob of a prefab placed as "Door".
        if (name.find('/') != std::string::npos) {
            Where{w.scene, w.scope, name}.fail(
                "field 'name': '/' joins a placed prefab's name to its objects' names; a name in "
                "a file cannot hold one");
        }
        // Repeats are expanded before their copies get here, so a brace still in the name is a
        // placeholder that was not replaced.
        if (name.find_first_of("{}") != std::string::npos) {
            Where{w.scene, w.scope, name}.fail(
                "field 'name': a '{...}' that no repeat value fills in");
        }
    }

    SceneObject& read_object(const json& o, SceneObject* parent, Scope& scope, int depth,
                             const Placement* placed) {
        const std::string local = o["name"].get<std::string>();
        const Where w{scene_.name(), &scope, scope.name_in_scene(local)};
        // Depth starts at 1 for the top list and grows by one per children list. A prefab's root
        // takes the level of the entry that places it, so placing alone adds none.
        if (depth > kMaxNesting) {
            w.fail("objects nest deeper than " + std::to_string(kMaxNesting) +
                   " levels (through children and prefabs)");
        }
        // create_object refuses duplicates too, but its error could not name the prefabs on the
        // way. This also catches a prefab child that bears its root's local name, as both map to
        // the placed root's name.
        if (scene_.find(w.object)) w.fail("two objects have this name");
        // Counts objects from every file together, repeat copies and prefab contents included;
        // exactly kMaxSceneObjects are allowed and the next one fails.
        if (++object_count_ > kMaxSceneObjects) {
            w.fail("a scene holds at most " + std::to_string(kMaxSceneObjects) + " objects");
        }
        SceneObject& obj = scene_.create_object(w.object, parent);
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!is_one_of(it.key(), {"name", "tag", "hidden", "position", "rotation", "ui",
                                      "components", "children"})) {
                w.fail("unknown field '" + it.key() + "'");
            }
        }
        // The object's own values go first and the placing entry's second, so the entry wins where
        // both give one. A prefab root with a tag and a position, placed with only a new position,
        // keeps its tag.
        read_placing(obj, o, w);
        if (placed) read_placing(obj, *placed->entry, w);
        read_ui(obj, o, scope, local, w);

        if (o.contains("components")) {
            if (!o["components"].is_array()) w.fail("field 'components' must be a list");
            read_components(obj, o["components"], scope, local, w);
        }
        if (placed && placed->entry->contains("components")) {
            const json& added = (*placed->entry)["components"];
            if (!added.is_array()) w.fail("field 'components' must be a list");
            // What the entry adds belongs to the entry's file: names in it resolve there, and
            // overrides from further out find it under the entry's local name, not the prefab
            // root's.
            read_components(obj, added, *placed->from, placed->local, w);
        }
        if (o.contains("children")) {
            if (!o["children"].is_array()) w.fail("field 'children' must be a list");
            read_list(o["children"], &obj, scope, depth + 1);
        }
        if (placed && placed->entry->contains("children")) {
            const json& added = (*placed->entry)["children"];
            if (!added.is_array()) w.fail("field 'children' must be a list");
            // Added children are named by the entry's file as well: a "Sign" that the scene adds
            // under its placed "Door" is called "Sign", not "Door/Sign".
            read_list(added, &obj, *placed->from, depth + 1);
        }
        return obj;
    }

    // Tag, flag and transform, from an object or from the entry that places it.
    static void read_placing(SceneObject& obj, const json& o, const Where& w) {
        if (o.contains("tag")) obj.set_tag(read_string(o["tag"], w, "tag"));
        if (o.contains("hidden")) {
            if (!o["hidden"].is_boolean()) w.fail("field 'hidden' needs true or false");
            obj.set_shown(!o["hidden"].get<bool>());
        }
        if (o.contains("position")) {
            obj.set_local_position(read_vec3(o["position"], w, "position", kWorldRange));
        }
        if (o.contains("rotation")) {
            obj.set_local_rotation(
                euler_degrees(read_vec3(o["rotation"], w, "rotation", kRotationRange)));
        }
    }

    void read_ui(SceneObject& obj, const json& o, Scope& scope, const std::string& local,
                 const Where& w) {
        // Fields are merged first and parsed once, so a prefab's value that an override replaces
        // is not read at all.
        std::vector<UiField> fields;
        if (o.contains("ui")) {
            if (!o["ui"].is_object()) w.fail("field 'ui' must be an object");
            for (auto& [k, v] : o["ui"].items())
                fields.push_back({k, &v, &scope});
        }
        for (Override& ov : scope.overrides) {
            if (ov.object != local || ov.target != "ui") continue;
            // An override may change a widget but not create one; the object needs a "ui" of its
            // own, even an empty one.
            if (!o.contains("ui")) w.fail("'" + ov.key + "' is set, but the object has no widget");
            ov.used = true;
            // Dropping the earlier value keeps one entry per key, and the last override in the
            // list wins. With "Open" in the prefab, "Close" from the placing entry and "Exit" from
            // a file further out, only "Exit" remains.
            std::erase_if(fields, [&](const UiField& f) { return f.key == ov.field; });
            fields.push_back({ov.field, ov.value, ov.from});
        }
        if (fields.empty()) return;
        WidgetRead r = read_widget(fields, w);
        // Taken before the move, since the object owns the widget from the next line on.
        Widget* raw = r.widget.get();
        obj.set_widget(std::move(r.widget));
        if (raw->kind == WidgetKind::Button) {
            pending_buttons_.push_back({raw, w, r.target, r.target_from});
        }
    }

    void read_components(SceneObject& obj, const json& list, Scope& scope, const std::string& local,
                         const Where& w) {
        // Counted over this list before any component is read, because an override names only a
        // type and read_component must know whether that type is unique here.
        std::map<std::string, int> of_type;
        for (const json& c : list) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                w.fail("a component needs a \"type\"");
            }
            ++of_type[c["type"].get<std::string>()];
        }
        for (const json& c : list)
            read_component(obj, c, scope, local, of_type, w);
    }

    void read_component(SceneObject& obj, const json& c, Scope& scope, const std::string& local,
                        const std::map<std::string, int>& of_type, const Where& w) {
        const std::string type = c["type"].get<std::string>();
        const ClassInfo* info = registry_.find(type);
        if (!info) w.fail("unknown component type '" + type + "'");
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (it.key() != "type" && it.key() != "fields")
                w.fail("component '" + type + "': unknown entry '" + it.key() + "'");
        }
        // Created now, so components keep the order of the file and can be found by handler
        // searches later. The scene is not active during a build, so add_component runs no hooks.
        PendingComponent p{&scene_.add_component(obj, *info), {}, w};
        if (c.contains("fields")) {
            if (!c["fields"].is_object())
                w.fail("component '" + type + "': 'fields' must be an object");
            for (auto& [k, v] : c["fields"].items())
                p.fields.push_back({k, &v, &scope});
        }
        for (Override& ov : scope.overrides) {
            if (ov.object != local || ov.target != type) continue;
            // Raised only when an override really aims at the type; two components of one type are
            // fine otherwise.
            if (of_type.at(type) > 1) {
                w.fail("'" + ov.key + "': the object has " + std::to_string(of_type.at(type)) +
                       " components '" + type + "', so 'set' cannot tell which");
            }
            ov.used = true;
            std::erase_if(p.fields, [&](const PendingField& f) { return f.name == ov.field; });
            // The closing true marks the value as coming from a "set", which load_fields mentions
            // when the field is unknown or its value is refused.
            p.fields.push_back({ov.field, ov.value, ov.from, true});
        }
        pending_components_.push_back(std::move(p));
    }

    void place_prefab(const json& entry, SceneObject* parent, Scope& scope, int depth) {
        const std::string local = entry["name"].get<std::string>();
        const Where w{scene_.name(), &scope, scope.name_in_scene(local)};
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (!is_one_of(it.key(), {"name", "prefab", "position", "rotation", "tag", "hidden",
                                      "ui", "set", "components", "children"})) {
                w.fail("unknown field '" + it.key() + "'");
            }
        }
        const std::string name = read_string(entry["prefab"], w, "prefab");
        if (!plain_file_name(name)) {
            w.fail("field 'prefab': '" + name + "' is not a prefab's name (a plain word)");
        }
        // Walks outwards through the files being placed. If prefab A places B and B places A
        // again, the message shows "A > B > A". The scene's empty prefab name cannot match, as
        // empty names were refused above.
        for (const Scope* s = &scope; s; s = s->parent) {
            if (s->prefab == name) {
                w.fail("field 'prefab': prefab '" + name + "' places itself: " + scope.chain() +
                       " > " + name);
            }
        }
        const json& doc = prefab_doc(name, w);
        const json& root = doc["objects"][0];

        Scope& placed = scopes_.emplace_back();
        placed.parent = &scope;
        placed.prefab = name;
        placed.root = w.object;
        placed.root_local = root["name"].get<std::string>();
        // Prefixes add up through nesting: an entry "Door" inside a prefab placed as "Home" has
        // the prefix "Home/Door/", so its Knob becomes "Home/Door/Knob".
        placed.prefix = scope.prefix + local + "/";
        // Overrides must be collected before read_object, which applies them while it reads the
        // prefab's objects and passes them further down to nested prefabs.
        take_overrides(entry, scope, local, placed, w);
        resources_.merge(doc, placed, Where{scene_.name(), &placed, {}});

        const Placement how{&entry, &scope, local};
        read_object(root, parent, placed, depth, &how);
        // Comes after the whole prefab has been read, nested placements included, since only then
        // has every override had its chance to be used.
        check_overrides_used(placed);
    }

    // The placed prefab's overrides: the entry's own "ui" and "set", then what the files around
    // it set on its objects (those win: the outer file has the last word).
    static void take_overrides(const json& entry, Scope& scope, const std::string& local,
                               Scope& placed, const Where& w) {
        if (entry.contains("ui")) {
            if (!entry["ui"].is_object()) w.fail("field 'ui' must be an object");
            for (auto& [k, v] : entry["ui"].items())
                placed.overrides.push_back({placed.root_local, "ui", k, &v, &scope, "ui." + k});
        }
        if (entry.contains("set")) {
            if (!entry["set"].is_object()) w.fail("field 'set' must map keys to values");
            for (auto& [k, v] : entry["set"].items()) {
                SetKey key;
                if (!parse_set_key(k, key)) {
                    w.fail("field 'set': key '" + k + "' is not [OBJECT/]COMPONENT.FIELD");
                }
                // A key without an object means the prefab's root, stored under the root's name in
                // the prefab file so that it compares equal to `local` in read_object.
                if (key.object.empty()) key.object = placed.root_local;
                placed.overrides.push_back({key.object, key.target, key.field, &v, &scope, k});
            }
        }
        // Component types the entry itself adds to the root. An outer override for one of these
        // must stay in the outer scope, where read_components meets it under the entry's name.
        std::map<std::string, bool> added;
        if (entry.contains("components") && entry["components"].is_array()) {
            for (const json& c : entry["components"]) {
                if (c.is_object() && c.contains("type") && c["type"].is_string())
                    added[c["type"].get<std::string>()] = true;
            }
        }
        const std::string inside = local + "/";
        // Hands down what outer files set here, with names rewritten for the prefab: for an entry
        // "Door", the object "Door" becomes the root's local name and "Door/Knob" becomes "Knob".
        // These are appended after the entry's own, and later ones win.
        for (Override& ov : scope.overrides) {
            Override down = ov;
            if (ov.object == local) {
                if (added.count(ov.target)) continue;  // set on what the entry adds, read here
                down.object = placed.root_local;
            } else if (ov.object.starts_with(inside)) {
                down.object = ov.object.substr(inside.size());
            } else {
                continue;
            }
            // Handing it on counts as use in the outer scope. The copy starts unused, so
            // check_overrides_used for the inner prefab reports it if nothing there takes it.
            ov.used = true;
            down.used = false;
            placed.overrides.push_back(std::move(down));
        }
    }

    void check_overrides_used(const Scope& placed) {
        const Where w{scene_.name(), &placed, placed.root};
        for (const Override& ov : placed.overrides) {
            if (ov.used) continue;
            // Tells a wrong object name from a wrong component type, so the message points at the
            // part of the key to correct.
            if (!scene_.find(placed.name_in_scene(ov.object))) {
                w.fail("'" + ov.key + "' is set, but prefab '" + placed.prefab +
                       "' has no object '" + ov.object + "'");
            }
            w.fail("'" + ov.key + "' is set, but object '" + placed.name_in_scene(ov.object) +
                   "' has no component '" + ov.target + "'");
        }
    }

    const json& prefab_doc(const std::string& name, const Where& w) {
        // A cached document has passed the checks below already. References handed out stay valid
        // as more prefabs are added, because std::map does not move its elements.
        if (auto it = prefab_docs_.find(name); it != prefab_docs_.end()) return it->second;
        // An empty prefab source is treated like one that does not know the name: both end in the
        // missing prefab message.
        std::optional<std::string> text = prefabs_ ? prefabs_(name) : std::nullopt;
        if (!text) w.fail("field 'prefab' names a missing prefab '" + name + "'");
        json doc;
        try {
            doc = parse_json_text(*text, HugeNumbers::AsLargest);
        } catch (const JsonTextError& e) {
            w.fail("prefab '" + name + "': not valid JSON: " + e.what());
        }
        const std::string of = "prefab '" + name + "': ";
        if (!doc.is_object()) w.fail(of + "a prefab file is a JSON object");
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!is_one_of(it.key(), {"textures", "materials", "sounds", "objects"}))
                w.fail(of + "unknown entry '" + it.key() + "'");
        }
        // place_prefab takes objects[0] as the root without checking, so exactly one entry is
        // required here.
        if (!doc.contains("objects") || !doc["objects"].is_array() || doc["objects"].size() != 1) {
            w.fail(of + "'objects' holds one root object (put the others under it as children)");
        }
        const json& root = doc["objects"][0];
        if (!root.is_object() || !root.contains("name") || !root["name"].is_string() ||
            root["name"].get<std::string>().empty()) {
            w.fail(of + "its root object has no name");
        }
        // The root has to be read directly by read_object, which would reject both keys as unknown
        // fields with a less helpful message.
        if (root.contains("prefab") || root.contains("repeat")) {
            w.fail(of + "its root is an object of its own, not a placement or a repeat");
        }
        check_local_name(root["name"].get<std::string>(), w);
        return prefab_docs_.emplace(name, std::move(doc)).first->second;
    }

    void load_fields(const PendingComponent& p) {
        const ClassInfo& info = p.component->class_info();
        for (const PendingField& pf : p.fields) {
            const FieldInfo* f = info.find_field(pf.name);
            if (!f) {
                p.where.fail("component '" + info.name + "': unknown field '" + pf.name + "'" +
                             (pf.set ? " (set where the prefab is placed)" : ""));
            }
            // Made anew for each field, since one component can hold values from several files,
            // each with its own names.
            ScopedNames names(scene_, *pf.from);
            try {
                f->load(*p.component, *pf.value, names);
            } catch (const FieldError& e) {
                p.where.fail("component '" + info.name + "': " + e.what() +
                             (pf.set ? " (set where the prefab is placed)" : ""));
            }
        }
        for (const FieldInfo& f : info.fields) {
            if (!f.required) continue;
            bool given = false;
            // A null counts as not given, so a "set" that puts null on a required field fails here
            // even if the prefab had a value for it.
            for (const PendingField& pf : p.fields)
                given |= pf.name == f.name && !pf.value->is_null();
            if (!given)
                p.where.fail("component '" + info.name + "': field '" + f.name + "' is not set");
        }
    }

    static void check_loaded(const PendingComponent& p) {
        try {
            p.component->loaded();
        } catch (const std::exception& e) {
            p.where.fail("component '" + p.component->class_info().name + "': " + e.what());
        }
    }

    // The one component that has handler `h` (on the button's target object, or anywhere in the
    // scene), for the button's entry `field`.
    std::pair<Component*, const MethodInfo*> find_handler(const PendingButton& b,
                                                          const std::string& h,
                                                          const std::string& field) {
        // All matches are gathered instead of stopping at the first, so that an ambiguous name is
        // an error and does not depend on object order.
        std::vector<std::pair<Component*, const MethodInfo*>> found;
        auto search = [&](SceneObject& o) {
            for (Component* c : o.components()) {
                if (const MethodInfo* m = c->class_info().find_method(h)) found.emplace_back(c, m);
            }
        };
        if (!b.target.empty()) {
            // The name resolves in the file that wrote it: a prefab's "Knob" leads to the Knob of
            // this placement, not to that of another one.
            SceneObject* t = scene_.find(b.target_from->name_in_scene(b.target));
            if (!t) b.where.fail("field 'ui.target' names a missing object '" + b.target + "'");
            search(*t);
        } else {
            // Without a target the whole scene is searched, prefabs included. If a prefab with its
            // own handler component is placed twice, its button finds two matches and needs
            // "ui.target".
            for (auto& o : scene_.objects())
                search(*o);
        }
        if (found.empty()) {
            b.where.fail("field '" + field + "': no component has a handler '" + h + "'");
        }
        if (found.size() > 1) {
            b.where.fail("field '" + field + "': several components have a handler '" + h +
                         "'; name one with 'ui.target'");
        }
        return found[0];
    }

    // A button's tap, down and up handlers, all on one component.
    void bind_button(const PendingButton& b) {
        Widget& widget = *b.widget;
        const struct {
            const std::string* name;
            const MethodInfo** method;
            const char* field;
        } slots[] = {{&widget.handler, &widget.method, "ui.handler"},
                     {&widget.down_handler, &widget.down_method, "ui.down"},
                     {&widget.up_handler, &widget.up_method, "ui.up"}};
        for (const auto& slot : slots) {
            if (slot.name->empty()) continue;
            auto [component, method] = find_handler(b, *slot.name, slot.field);
            // The widget holds a single target for all three methods. The first handler found
            // fixes it, and a later one must lead to the same component instance, not just to the
            // same class.
            if (widget.target && widget.target != component) {
                b.where.fail("field '" + std::string(slot.field) +
                             "': a button's handlers must all be on one component");
            }
            widget.target = component;
            *slot.method = method;
        }
    }

    Scene& scene_;
    const ComponentRegistry& registry_;
    const PrefabSource& prefabs_;
    std::deque<Scope> scopes_;  // stable addresses: pending fields point at their scope
    std::deque<json> copies_;   // copies made by "repeat", which pending fields point into
    std::map<std::string, json, std::less<>> prefab_docs_;  // each prefab read once per build
    ResourceTable resources_;
    std::vector<PendingComponent> pending_components_;
    std::vector<PendingButton> pending_buttons_;
    int object_count_ = 0;
};

}  // namespace

std::unique_ptr<Scene> build_scene(std::string name, int build_index, const json& doc, Context& ctx,
                                   const ComponentRegistry& registry, const PrefabSource& prefabs) {
    // Held by unique_ptr from the start, so a failed build destroys the half-made scene. On
    // success the scene is returned inactive; the hooks wait for activate.
    auto scene = std::make_unique<Scene>(std::move(name), build_index, ctx);
    try {
        Builder(*scene, registry, prefabs).build(doc);
    } catch (const SceneLoadError&) {
        // Passed on with its message unchanged; other exceptions get the scene's name in front and
        // become a SceneLoadError, so callers have one type to catch.
        throw;
    } catch (const std::exception& e) {
        throw SceneLoadError("scene '" + scene->name() + "': " + e.what());
    }
    return scene;
}

}  // namespace hr
