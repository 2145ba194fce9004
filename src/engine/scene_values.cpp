// The scene loader's value readers, widgets, messages and resource table.
#include <algorithm>

#include "engine/resources.hpp"
#include "engine/scene.hpp"
#include "engine/scene_build.hpp"
#include "engine/scene_file.hpp"
#include "engine/shared_resources.hpp"

namespace hr {

using nlohmann::json;

// Splits at the last dot, then at the last slash before it: "Rig/Arm/Trailer.kind" gives object
// "Rig/Arm", target "Trailer" and field "kind", while "Trailer.kind" leaves the object empty.
// `out` is filled as the parts are found, so after a false return it may hold part of a key and
// must not be used.
bool parse_set_key(std::string_view key, SetKey& out) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == key.size()) return false;
    out.field = std::string(key.substr(dot + 1));
    const std::string_view before = key.substr(0, dot);
    const std::size_t slash = before.rfind('/');
    out.object =
        slash == std::string_view::npos ? std::string() : std::string(before.substr(0, slash));
    out.target = std::string(slash == std::string_view::npos ? before : before.substr(slash + 1));
    // "/Trailer.kind" is refused here, so after success an empty object means that the key had no
    // slash.
    return !out.target.empty() && (slash == std::string_view::npos || !out.object.empty());
}

// Walks from this scope outwards and then reads the path backwards, so the outermost prefab comes
// first, as in "Truck > Wheel". The scene's own scope gives an empty text.
std::string Scope::chain() const {
    std::vector<const Scope*> path;
    for (const Scope* s = this; s && !s->is_scene(); s = s->parent)
        path.push_back(s);
    std::string out;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        out += (out.empty() ? "" : " > ") + (*it)->prefab;
    return out;
}

// Throws on every path. The readers below rely on that: they go on to index or convert the value
// after a failed check would have ended here, and the lookup functions end with this call in place
// of a return. `scope` may be null, which leaves the prefabs out of the message.
void Where::fail(const std::string& what) const {
    std::string msg = "scene '" + scene + "'";
    std::vector<const Scope*> path;
    for (const Scope* s = scope; s && !s->is_scene(); s = s->parent)
        path.push_back(s);
    // Prefabs are named from the outermost inwards, each with the name it was placed under, so two
    // placements of one prefab can be told apart.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        msg += ", prefab '" + (*it)->prefab + "' placed as '" + (*it)->root + "'";
    if (!object.empty()) msg += ", object '" + object + "'";
    // With an object the text reads "scene 'Yard', object 'Gate', field ..."; without one a colon
    // sets off the reason.
    throw SceneLoadError(msg + (object.empty() ? ": " : ", ") + what);
}

namespace {
// Entry `i` of a list of numbers, within `range`.
float read_entry(const json& j, std::size_t i, const Where& w, const std::string& key,
                 const Range& range) {
    // The caller must have checked that entry i exists and is a number, since the conversion
    // throws the JSON library's own error otherwise. The range is tested on the double, before
    // narrowing to float can change the value.
    const double d = j[i].get<double>();
    if (const std::string why = range_refusal(d, range); !why.empty())
        w.fail("field '" + key + "[" + std::to_string(i) + "]': " + why);
    return static_cast<float>(d);
}

// The size is tested before the entries are touched, because indexing a const JSON array past its
// end is undefined.
glm::vec2 read_vec2(const json& j, const Where& w, const std::string& key, const Range& range) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
        w.fail("field '" + key + "' needs two numbers [x, y]");
    }
    return {read_entry(j, 0, w, key, range), read_entry(j, 1, w, key, range)};
}

// Layout pixels of the 1920 x 1080 reference screen; a widget may lie well off it.
constexpr Range kLayoutRange{-100'000.0, 100'000.0, "px"};
// Starts at 0 where kLayoutRange goes negative: a widget can lie left of its anchor point but
// cannot have a negative size.
constexpr Range kLayoutSizeRange{0.0, 100'000.0, "px"};
constexpr Range kFontRange{1.0, 1000.0, "px"};
}  // namespace

// A wrong shape is reported for the whole field and a wrong number for its entry, such as
// 'position[1]', because the range check is left to read_entry.
glm::vec3 read_vec3(const json& j, const Where& w, const std::string& key, const Range& range) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
        !j[2].is_number()) {
        w.fail("field '" + key + "' needs three numbers [x, y, z]");
    }
    return {read_entry(j, 0, w, key, range), read_entry(j, 1, w, key, range),
            read_entry(j, 2, w, key, range)};
}

glm::vec4 read_color(const json& j, const Where& w, const std::string& key) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
        w.fail("field '" + key + "' needs a colour [r, g, b] or [r, g, b, a]");
    }
    // Alpha starts at 1 and is overwritten only when a fourth entry is given, so [1, 0, 0] reads
    // as opaque red.
    glm::vec4 c(1.0f);
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) w.fail("field '" + key + "' needs numbers");
        c[static_cast<int>(i)] = read_entry(j, i, w, key, kColorRange);
    }
    return c;
}

std::string read_string(const json& j, const Where& w, const std::string& key) {
    if (!j.is_string()) w.fail("field '" + key + "' needs text");
    return j.get<std::string>();
}

// The rightmost factor acts first: roll about z, then pitch about x, then yaw about y. Swapping
// factors would turn objects differently wherever two or more angles are set. yaw_pitch_roll in
// scenery.cpp uses the same order.
glm::quat euler_degrees(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

namespace {

// Names match exactly, case included. The failing call at the end throws, so no kind is assumed
// for an unknown name.
WidgetKind widget_kind(const std::string& s, const Where& w) {
    if (s == "panel") return WidgetKind::Panel;
    if (s == "button") return WidgetKind::Button;
    if (s == "label") return WidgetKind::Label;
    if (s == "image") return WidgetKind::Image;
    w.fail("field 'ui.type': unknown element type '" + s + "'");
}

// A short list scanned in order; a new anchor needs only a row here. "stretch" is known to anchors
// but not to the screen edges below.
Anchor anchor_of(const std::string& s, const Where& w) {
    static const std::pair<const char*, Anchor> table[] = {
        {"top_left", Anchor::TopLeft},
        {"top", Anchor::Top},
        {"top_right", Anchor::TopRight},
        {"left", Anchor::Left},
        {"center", Anchor::Center},
        {"right", Anchor::Right},
        {"bottom_left", Anchor::BottomLeft},
        {"bottom", Anchor::Bottom},
        {"bottom_right", Anchor::BottomRight},
        {"stretch", Anchor::Stretch},
    };
    for (auto& [n, a] : table) {
        if (s == n) return a;
    }
    w.fail("field 'ui.anchor': unknown anchor '" + s + "'");
}

ScreenEdge edge_of(const std::string& s, const Where& w) {
    static const std::pair<const char*, ScreenEdge> table[] = {
        {"center", ScreenEdge::Centre},
        {"left", ScreenEdge::Left},
        {"right", ScreenEdge::Right},
        {"top", ScreenEdge::Top},
        {"bottom", ScreenEdge::Bottom},
        {"top_left", ScreenEdge::TopLeft},
        {"top_right", ScreenEdge::TopRight},
        {"bottom_left", ScreenEdge::BottomLeft},
        {"bottom_right", ScreenEdge::BottomRight},
    };
    for (auto& [n, e] : table) {
        if (s == n) return e;
    }
    w.fail("field 'ui.edge': unknown screen edge '" + s + "'");
}

}  // namespace

// Goes through the fields once, in the order given, so if a key occurs twice the later value
// stands. Rules that involve two fields wait until after the loop, because "handler" may come
// before "type".
WidgetRead read_widget(const std::vector<UiField>& fields, const Where& w) {
    WidgetRead out;
    out.widget = std::make_unique<Widget>();
    Widget& widget = *out.widget;
    bool has_type = false;
    for (const UiField& f : fields) {
        const std::string& k = f.key;
        const json& v = *f.value;
        const std::string name = "ui." + k;
        if (k == "type") {
            widget.kind = widget_kind(read_string(v, w, name), w);
            has_type = true;
        } else if (k == "anchor") {
            widget.anchor = anchor_of(read_string(v, w, name), w);
        } else if (k == "edge") {
            widget.edge = edge_of(read_string(v, w, name), w);
        } else if (k == "pos") {
            widget.offset = read_vec2(v, w, name, kLayoutRange);
        } else if (k == "size") {
            widget.size = read_vec2(v, w, name, kLayoutSizeRange);
        } else if (k == "color") {
            widget.color = read_color(v, w, name);
        } else if (k == "font_size") {
            if (!v.is_number()) w.fail("field 'ui.font_size' needs a number");
            // Checked as a double, like the vector entries, and only then stored as a float.
            if (const std::string why = range_refusal(v.get<double>(), kFontRange); !why.empty())
                w.fail("field 'ui.font_size': " + why);
            widget.font_size = v.get<float>();
        } else if (k == "text") {
            widget.text = read_string(v, w, name);
        } else if (k == "image") {
            widget.image = read_string(v, w, name);
        } else if (k == "style") {
            widget.style = read_string(v, w, name);
        } else if (k == "handler") {
            widget.handler = read_string(v, w, name);
        } else if (k == "down") {
            widget.down_handler = read_string(v, w, name);
        } else if (k == "up") {
            widget.up_handler = read_string(v, w, name);
        } else if (k == "back") {
            if (!v.is_boolean()) w.fail("field 'ui.back' needs true or false");
            widget.back = v.get<bool>();
        } else if (k == "target") {
            // The target is not stored in the widget. It is returned beside it, together with the
            // `from` of the field that named it, so the caller can tell where the name was
            // written.
            out.target = read_string(v, w, name);
            out.target_from = f.from;
        } else {
            w.fail("unknown field 'ui." + k + "'");
        }
    }
    if (!has_type) w.fail("field 'ui.type' is missing");
    // Handlers count by their text, so an empty one is the same as none: a label with "handler":
    // "" passes, and a button with only that is refused.
    const bool any_handler =
        !widget.handler.empty() || !widget.down_handler.empty() || !widget.up_handler.empty();
    if (widget.kind == WidgetKind::Button && !any_handler) {
        w.fail("field 'ui.handler': a button needs a handler (or 'down' and 'up' handlers)");
    }
    if (widget.kind != WidgetKind::Button && any_handler) {
        w.fail("field 'ui.handler': only buttons have handlers");
    }
    // Only a true value is refused, so a panel may carry "back": false.
    if (widget.kind != WidgetKind::Button && widget.back) {
        w.fail("field 'ui.back': only buttons lead back");
    }
    return out;
}

namespace {
// Whether `owner` is the scene or a prefab placed on the way to `scope` (or `scope` itself).
bool on_the_way(const Scope* owner, const Scope& scope) {
    // A definition in the scene itself outranks those of all prefabs. Otherwise owners are
    // compared by prefab name and not by address, so two placements of the same prefab count as
    // one owner.
    if (owner->is_scene()) return true;
    for (const Scope* s = &scope; s; s = s->parent) {
        if (s->prefab == owner->prefab) return true;
    }
    return false;
}
}  // namespace

// The first definition of a name is kept, so outer documents must be merged before the prefabs
// placed in them. If a prefab came first, a differing entry in the scene would be reported as a
// conflict instead of settling it.
void ResourceTable::merge_section(const char* kind, const json& section, Section& into,
                                  const Scope& scope, const Where& w) {
    if (!section.is_object()) w.fail(std::string("'") + kind + "s' must map names to entries");
    for (auto& [name, def] : section.items()) {
        if (!def.is_object()) w.fail(std::string(kind) + " '" + name + "' must be an object");
        auto it = into.find(name);
        if (it == into.end()) {
            // Only pointers are stored. The JSON document and the scope must stay alive and in
            // place until create() has run.
            into.emplace(name, Definition{&def, &scope});
            continue;
        }
        const Scope* owner = it->second.scope;
        // Say the scene defines "Wood": a prefab's own "Wood" is skipped without complaint. If two
        // sibling prefabs each define it and the scene does not, the second passes only when its
        // JSON is equal to the first.
        if (on_the_way(owner, scope) || *it->second.value == def) continue;
        w.fail(std::string(kind) + " '" + name + "' differs from the one of prefab '" +
               owner->prefab + "' (a definition in the scene itself would settle which one)");
    }
}

void ResourceTable::merge(const json& doc, const Scope& scope, const Where& w) {
    if (doc.contains("textures")) merge_section("texture", doc["textures"], textures_, scope, w);
    if (doc.contains("materials")) {
        merge_section("material", doc["materials"], materials_, scope, w);
    }
    if (doc.contains("sounds")) merge_section("sound", doc["sounds"], sounds_, scope, w);
}

// Textures are made before materials because a material looks its texture up by name in the scene.
// Errors carry the scope that supplied the definition, so the message names the prefab where the
// entry was written.
void ResourceTable::create(Scene& scene) const {
    SharedResources* shared = scene.ctx().services.find<SharedResources>();
    for (auto& [name, d] : textures_) {
        // Works on a copy, since "shared" is taken out below and the source document is only
        // borrowed. The recipe passed on then describes the texture alone, whether or not it was
        // shared.
        json recipe = *d.value;
        bool is_shared = false;
        if (auto it = recipe.find("shared"); it != recipe.end()) {
            if (!it->is_boolean()) {
                Where{scene.name(), d.scope, {}}.fail("texture '" + name +
                                                      "', field 'shared' needs true or false");
            }
            // Read before the erase, which invalidates the iterator.
            is_shared = it->get<bool>();
            recipe.erase(it);
        }
        const bool anisotropic = recipe.value("anisotropic", false);
        // Without a SharedResources service the flag has no effect, and the scene owns the texture
        // as if it were not shared.
        if (is_shared && shared)
            scene.use_shared(shared->texture(name, recipe, anisotropic));
        else
            scene.add_texture(Texture{name, recipe, anisotropic});
    }
    for (auto& [name, d] : sounds_)
        scene.add_sound(SoundClip{name, *d.value});
    for (auto& [name, d] : materials_) {
        const Where w{scene.name(), d.scope, {}};
        Material mat;
        mat.name = name;
        bool is_shared = false;
        for (auto& [k, v] : d.value->items()) {
            if (k == "color") {
                mat.color = read_color(v, w, "color");
            } else if (k == "texture") {
                const std::string tn = read_string(v, w, "texture");
                mat.main_texture = scene.find_texture(tn);
                // A missing texture stops the load here, so a null main_texture after the loop
                // means that the material names none.
                if (!mat.main_texture) {
                    w.fail("material '" + name + "', field 'texture' names a missing texture '" +
                           tn + "'");
                }
            } else if (k == "shared") {
                if (!v.is_boolean())
                    w.fail("material '" + name + "', field 'shared' needs true or false");
                is_shared = v.get<bool>();
            } else {
                w.fail("material '" + name + "': unknown field '" + k + "'");
            }
        }
        // Decided after the loop, when both the flag and the texture are known whatever the order
        // of the keys. A material without a texture has nothing to check. When there is no
        // service, a shared material may use a texture that belongs to the scene.
        if (is_shared && shared) {
            // What a shared material shows must outlive the scene that set it.
            if (mat.main_texture && !shared->holds(mat.main_texture)) {
                w.fail("material '" + name + "' is shared, so its texture '" +
                       mat.main_texture->name + "' must be shared too");
            }
            scene.use_shared(shared->material(mat));
        } else {
            scene.add_material(std::move(mat));
        }
    }
}

}  // namespace hr
