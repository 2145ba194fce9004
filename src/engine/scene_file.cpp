#include "engine/scene_file.hpp"

#include <glm/gtc/quaternion.hpp>

#include "engine/component.hpp"
#include "engine/scene.hpp"

namespace hr {

using nlohmann::json;

json parse_scene_text(std::string_view scene_name, std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        throw SceneLoadError("scene '" + std::string(scene_name) +
                             "': not valid JSON: " + e.what());
    }
}

namespace {

struct Where {
    const std::string& scene;
    std::string object;
    [[noreturn]] void fail(const std::string& what) const {
        std::string msg = "scene '" + scene + "'";
        if (!object.empty()) msg += ", object '" + object + "'";
        throw SceneLoadError(msg + (object.empty() ? ": " : ", ") + what);
    }
};

glm::vec3 read_vec3(const json& j, const Where& w, const char* key) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
        !j[2].is_number()) {
        w.fail(std::string("field '") + key + "' needs three numbers [x, y, z]");
    }
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

glm::vec2 read_vec2(const json& j, const Where& w, const char* key) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
        w.fail(std::string("field '") + key + "' needs two numbers [x, y]");
    }
    return {j[0].get<float>(), j[1].get<float>()};
}

glm::vec4 read_color(const json& j, const Where& w, const char* key) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
        w.fail(std::string("field '") + key + "' needs a colour [r, g, b] or [r, g, b, a]");
    }
    glm::vec4 c(1.0f);
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) w.fail(std::string("field '") + key + "' needs numbers");
        c[static_cast<int>(i)] = j[i].get<float>();
    }
    return c;
}

std::string read_string(const json& j, const Where& w, const char* key) {
    if (!j.is_string()) w.fail(std::string("field '") + key + "' needs text");
    return j.get<std::string>();
}

// Yaw about y, then pitch about x, then roll about z: how game objects are usually placed.
glm::quat euler_degrees(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

WidgetKind widget_kind(const std::string& s, const Where& w) {
    if (s == "panel") return WidgetKind::Panel;
    if (s == "button") return WidgetKind::Button;
    if (s == "label") return WidgetKind::Label;
    if (s == "image") return WidgetKind::Image;
    w.fail("field 'ui.type': unknown element type '" + s + "'");
}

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

struct PendingComponent {
    Component* component;
    const json* fields;
    std::string object;
};
struct PendingButton {
    Widget* widget;
    std::string object;
    std::string target;
};

class Builder final : public NameResolver {
  public:
    Builder(Scene& scene, const ComponentRegistry& registry) : scene_(scene), registry_(registry) {}

    void build(const json& doc) {
        Where w{scene_.name(), {}};
        if (!doc.is_object()) w.fail("a scene file is a JSON object");
        for (auto& [key, value] : doc.items()) {
            if (key == "textures" || key == "materials" || key == "sounds" || key == "objects" ||
                key == "name") {
                continue;
            }
            (void)value;
            w.fail("unknown scene entry '" + key + "'");
        }
        if (doc.contains("name") && doc["name"] != scene_.name()) {
            w.fail("the file says it is scene '" + doc["name"].dump() + "'");
        }
        read_resources(doc, w);
        if (doc.contains("objects")) {
            if (!doc["objects"].is_array()) w.fail("'objects' must be a list");
            for (auto& o : doc["objects"])
                read_object(o, nullptr);
        }
        for (auto& p : pending_components_)
            load_fields(p);
        for (auto& p : pending_components_)
            check_loaded(p);
        for (auto& b : pending_buttons_)
            bind_button(b);
    }

    SceneObject* object(std::string_view name) override { return scene_.find(name); }
    Material* material(std::string_view name) override { return scene_.find_material(name); }
    Texture* texture(std::string_view name) override { return scene_.find_texture(name); }
    SoundClip* sound(std::string_view name) override { return scene_.find_sound(name); }

  private:
    void read_resources(const json& doc, const Where& w) {
        auto section = [&](const char* key) -> const json* {
            if (!doc.contains(key)) return nullptr;
            const json& s = doc[key];
            if (!s.is_object()) w.fail(std::string("'") + key + "' must map names to entries");
            return &s;
        };
        if (auto* t = section("textures")) {
            for (auto& [n, recipe] : t->items()) {
                if (!recipe.is_object()) w.fail("texture '" + n + "' must be an object");
                Texture tex{n, recipe, recipe.value("anisotropic", false)};
                scene_.add_texture(std::move(tex));
            }
        }
        if (auto* s = section("sounds")) {
            for (auto& [n, recipe] : s->items()) {
                if (!recipe.is_object()) w.fail("sound '" + n + "' must be an object");
                scene_.add_sound(SoundClip{n, recipe});
            }
        }
        if (auto* m = section("materials")) {
            for (auto& [n, def] : m->items()) {
                Where mw{scene_.name(), {}};
                if (!def.is_object()) w.fail("material '" + n + "' must be an object");
                Material mat;
                mat.name = n;
                for (auto& [k, v] : def.items()) {
                    if (k == "color") {
                        mat.color = read_color(v, mw, "color");
                    } else if (k == "texture") {
                        auto tn = read_string(v, mw, "texture");
                        mat.main_texture = scene_.find_texture(tn);
                        if (!mat.main_texture) {
                            w.fail("material '" + n +
                                   "', field 'texture' names a missing texture '" + tn + "'");
                        }
                    } else {
                        w.fail("material '" + n + "': unknown field '" + k + "'");
                    }
                }
                scene_.add_material(std::move(mat));
            }
        }
    }

    void read_object(const json& o, SceneObject* parent) {
        Where w{scene_.name(), {}};
        if (!o.is_object()) w.fail("an object must be a JSON object");
        if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty()) {
            w.fail("an object " + std::string(parent ? "under '" + parent->name() + "' " : "") +
                   "has no name");
        }
        w.object = o["name"].get<std::string>();
        if (scene_.find(w.object)) w.fail("two objects have this name");
        SceneObject& obj = scene_.create_object(w.object, parent);

        for (auto& [key, value] : o.items()) {
            if (key == "name") continue;
            if (key == "tag") {
                obj.set_tag(read_string(value, w, "tag"));
            } else if (key == "hidden") {
                if (!value.is_boolean()) w.fail("field 'hidden' needs true or false");
                obj.set_shown(!value.get<bool>());
            } else if (key == "position") {
                obj.set_local_position(read_vec3(value, w, "position"));
            } else if (key == "rotation") {
                obj.set_local_rotation(euler_degrees(read_vec3(value, w, "rotation")));
            } else if (key == "ui") {
                read_widget(obj, value, w);
            } else if (key == "components") {
                if (!value.is_array()) w.fail("field 'components' must be a list");
                for (auto& c : value)
                    read_component(obj, c, w);
            } else if (key == "children") {
                if (!value.is_array()) w.fail("field 'children' must be a list");
                // Read after this object's own entries; see below.
            } else {
                w.fail("unknown field '" + key + "'");
            }
        }
        if (o.contains("children")) {
            for (auto& child : o["children"])
                read_object(child, &obj);
        }
    }

    void read_widget(SceneObject& obj, const json& u, const Where& w) {
        if (!u.is_object()) w.fail("field 'ui' must be an object");
        auto widget = std::make_unique<Widget>();
        std::string target;
        bool has_type = false;
        for (auto& [k, v] : u.items()) {
            if (k == "type") {
                widget->kind = widget_kind(read_string(v, w, "ui.type"), w);
                has_type = true;
            } else if (k == "anchor") {
                widget->anchor = anchor_of(read_string(v, w, "ui.anchor"), w);
            } else if (k == "pos") {
                widget->offset = read_vec2(v, w, "ui.pos");
            } else if (k == "size") {
                widget->size = read_vec2(v, w, "ui.size");
            } else if (k == "color") {
                widget->color = read_color(v, w, "ui.color");
            } else if (k == "font_size") {
                if (!v.is_number()) w.fail("field 'ui.font_size' needs a number");
                widget->font_size = v.get<float>();
            } else if (k == "text") {
                widget->text = read_string(v, w, "ui.text");
            } else if (k == "image") {
                widget->image = read_string(v, w, "ui.image");
            } else if (k == "style") {
                widget->style = read_string(v, w, "ui.style");
            } else if (k == "handler") {
                widget->handler = read_string(v, w, "ui.handler");
            } else if (k == "target") {
                target = read_string(v, w, "ui.target");
            } else {
                w.fail("unknown field 'ui." + k + "'");
            }
        }
        if (!has_type) w.fail("field 'ui.type' is missing");
        if (widget->kind == WidgetKind::Button && widget->handler.empty()) {
            w.fail("field 'ui.handler': a button needs a handler");
        }
        if (widget->kind != WidgetKind::Button && !widget->handler.empty()) {
            w.fail("field 'ui.handler': only buttons have handlers");
        }
        Widget* raw = widget.get();
        obj.set_widget(std::move(widget));
        if (raw->kind == WidgetKind::Button) pending_buttons_.push_back({raw, w.object, target});
    }

    void read_component(SceneObject& obj, const json& c, const Where& w) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            w.fail("a component needs a \"type\"");
        }
        const std::string type = c["type"].get<std::string>();
        const ClassInfo* info = registry_.find(type);
        if (!info) w.fail("unknown component type '" + type + "'");
        for (auto& [k, v] : c.items()) {
            if (k != "type" && k != "fields")
                w.fail("component '" + type + "': unknown entry '" + k + "'");
            (void)v;
        }
        Component& comp = scene_.add_component(obj, *info);
        const json* fields = nullptr;
        if (c.contains("fields")) {
            if (!c["fields"].is_object())
                w.fail("component '" + type + "': 'fields' must be an object");
            fields = &c["fields"];
        }
        pending_components_.push_back({&comp, fields, w.object});
    }

    void load_fields(const PendingComponent& p) {
        Where w{scene_.name(), p.object};
        const ClassInfo& info = p.component->class_info();
        if (p.fields) {
            for (auto& [k, v] : p.fields->items()) {
                const FieldInfo* f = info.find_field(k);
                if (!f) w.fail("component '" + info.name + "': unknown field '" + k + "'");
                try {
                    f->load(*p.component, v, *this);
                } catch (const FieldError& e) {
                    w.fail("component '" + info.name + "': " + e.what());
                }
            }
        }
        for (const FieldInfo& f : info.fields) {
            if (!f.required) continue;
            const bool given =
                p.fields && p.fields->contains(f.name) && !(*p.fields)[f.name].is_null();
            if (!given) w.fail("component '" + info.name + "': field '" + f.name + "' is not set");
        }
    }

    void check_loaded(const PendingComponent& p) {
        try {
            p.component->loaded();
        } catch (const FieldError& e) {
            Where{scene_.name(), p.object}.fail("component '" + p.component->class_info().name +
                                                "': " + e.what());
        }
    }

    void bind_button(const PendingButton& b) {
        Where w{scene_.name(), b.object};
        const std::string& h = b.widget->handler;
        std::vector<std::pair<Component*, const MethodInfo*>> found;
        auto search = [&](SceneObject& o) {
            for (Component* c : o.components()) {
                if (const MethodInfo* m = c->class_info().find_method(h)) found.emplace_back(c, m);
            }
        };
        if (!b.target.empty()) {
            SceneObject* t = scene_.find(b.target);
            if (!t) w.fail("field 'ui.target' names a missing object '" + b.target + "'");
            search(*t);
        } else {
            for (auto& o : scene_.objects())
                search(*o);
        }
        if (found.empty()) w.fail("field 'ui.handler': no component has a handler '" + h + "'");
        if (found.size() > 1) {
            w.fail("field 'ui.handler': several components have a handler '" + h +
                   "'; name one with 'ui.target'");
        }
        b.widget->target = found[0].first;
        b.widget->method = found[0].second;
    }

    Scene& scene_;
    const ComponentRegistry& registry_;
    std::vector<PendingComponent> pending_components_;
    std::vector<PendingButton> pending_buttons_;
};

}  // namespace

std::unique_ptr<Scene> build_scene(std::string name, int build_index, const json& doc, Context& ctx,
                                   const ComponentRegistry& registry) {
    auto scene = std::make_unique<Scene>(std::move(name), build_index, ctx);
    try {
        Builder(*scene, registry).build(doc);
    } catch (const SceneLoadError&) {
        throw;
    } catch (const std::exception& e) {
        throw SceneLoadError("scene '" + scene->name() + "': " + e.what());
    }
    return scene;
}

}  // namespace hr
