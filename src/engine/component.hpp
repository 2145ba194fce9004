#pragma once

#include <functional>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/range.hpp"
#include "engine/resources.hpp"
#include "engine/routine.hpp"
#include "engine/ui.hpp"

namespace hr {

class SceneObject;
class Scene;
struct Context;
class ClassInfo;

// The base of everything that gives scene objects behaviour. The engine calls the hooks:
// - on_shown / on_hidden when the object becomes shown or hidden in the hierarchy (also when it
//   is first shown as its scene loads);
// - start once, when the object is first shown, after the start step in progress has ended and
//   before the component's first update;
// - read_input once per frame before the updates, once the engine has taken the frame's touches
//   (touch controls read their fingers here, so the frame's driving input is resolved before
//   any update reads it);
// - update once per frame, late_update after physics (cameras);
// - on_trigger_enter / on_trigger_exit when a body and a trigger volume start or stop touching,
//   once per crossing, with the other object.
// - loaded once, when the scene file has set the fields of every component of the scene: a
//   component checks there what its fields name beyond the scene (a truck's settings, say) and
//   throws FieldError for what is wrong, which the loader reports with the scene and object.
// Hooks of hidden objects are not called (except on_hidden itself).
class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual void loaded() {}
    virtual void start() {}
    virtual void read_input() {}
    virtual void update() {}
    virtual void late_update() {}
    virtual void on_shown() {}
    virtual void on_hidden() {}
    virtual void on_trigger_enter(SceneObject& /*other*/) {}
    virtual void on_trigger_exit(SceneObject& /*other*/) {}

    SceneObject& object() const { return *object_; }
    Scene& scene() const;
    Context& ctx() const;
    const ClassInfo& class_info() const { return *class_info_; }
    bool started() const { return started_; }

    // Routines by name. A declared routine (see Reflect::routine) is started by its name alone.
    void start_routine(std::string_view declared_name);
    void start_routine(std::string name, Routine routine);
    void stop_routine(std::string_view name);
    void stop_all_routines();
    bool routine_running(std::string_view name) const;
    // A delayed call of one of this component's declared methods (handlers) by name: a one-step
    // routine under the method's name, so stop_routine(name) cancels it.
    void invoke(std::string_view method, double delay_seconds);

  private:
    friend class Scene;
    SceneObject* object_ = nullptr;
    const ClassInfo* class_info_ = nullptr;
    bool started_ = false;
    bool start_queued_ = false;
};

// ---- Reflection: each component class declares its fields, handlers and routines once. ----

enum class FieldKind {
    Object,        ///< SceneObject*: shown/hidden state is what the game reads
    ObjectList,    ///< std::vector<SceneObject*>
    Integer,       ///< int
    Number,        ///< float or double
    Boolean,       ///< bool
    Text,          ///< std::string
    Label,         ///< Widget*: a text label
    Material,      ///< Material*
    MaterialList,  ///< std::vector<Material*>
    Texture,       ///< Texture*
    TextureList,   ///< std::vector<Texture*>
    Sound,         ///< SoundClip*
    Vector,        ///< glm::vec3, written [x, y, z]
    VectorList,    ///< std::vector<glm::vec3>, written [[x, y, z], ...]
    ComponentRef,  ///< a pointer to a component class: found on the object named
    Data,          ///< nlohmann::json: records the component reads and checks in loaded()
};

// Resolves the names a scene file uses; implemented by the scene loader.
class NameResolver {
  public:
    virtual ~NameResolver() = default;
    virtual SceneObject* object(std::string_view name) = 0;
    virtual Material* material(std::string_view name) = 0;
    virtual Texture* texture(std::string_view name) = 0;
    virtual SoundClip* sound(std::string_view name) = 0;
};

// Thrown by field loading; the loader adds the scene and object to the message.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FieldInfo {
    std::string name;
    FieldKind kind;
    bool required;  ///< single references must be set in the scene unless declared optional
    /// Numbers (Integer, Number, and each number of a Vector or VectorList): what a scene may
    /// set, both ends included, and the unit. The loader refuses anything else.
    std::optional<Range> range;
    std::function<void(Component&, const nlohmann::json&, NameResolver&)> load;
    std::function<nlohmann::json(const Component&)> dump;
    std::function<const Widget*(const Component&)> label;  ///< Label fields only
};

struct MethodInfo {
    std::string name;
    std::function<void(Component&)> call;
};

struct RoutineInfo {
    std::string name;
    std::function<Routine(Component&)> make;
};

class ClassInfo {
  public:
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<RoutineInfo> routines;

    const FieldInfo* find_field(std::string_view n) const;
    const MethodInfo* find_method(std::string_view n) const;
    const RoutineInfo* find_routine(std::string_view n) const;
};

namespace detail {
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// Whether a member of type M is a number (or numbers) and so declares its range.
template <class M>
inline constexpr bool is_numeric_field =
    (std::is_integral_v<M> && !std::is_same_v<M, bool>) || std::is_floating_point_v<M> ||
    std::is_same_v<M, glm::vec3> || std::is_same_v<M, std::vector<glm::vec3>>;

// Throws FieldError naming `field` unless `value` may be used (range_refusal).
void check_field_number(const std::string& field, double value, const Range& range);
// Three numbers [x, y, z], each within `range`; `field` names the whole for messages.
glm::vec3 read_field_vec3(const std::string& field, const nlohmann::json& j, const Range& range);

bool object_shown_self(const SceneObject* o);
const Widget* object_widget(const SceneObject* o);
Component* find_component_on(SceneObject* o, const std::function<bool(Component*)>& match);
std::string component_object_name(const Component* c);
}  // namespace detail

template <class T>
class Reflect {
  public:
    explicit Reflect(ClassInfo& info) : info_(&info) {}

    // Declares a field by name; its kind follows from the member's type. A number, or a vector
    // or list of them, declares the range a scene may set and its unit with the range:
    // `field("size", &Terrain::size, {1.0, 20000.0, "m"})`.
    template <class M>
    Reflect& field(std::string name, M T::*member) {
        static_assert(!detail::is_numeric_field<M>,
                      "a number field declares its range and unit: field(name, member, range)");
        return add(std::move(name), member, std::nullopt);
    }
    template <class M>
    Reflect& field(std::string name, M T::*member, const Range& range) {
        static_assert(detail::is_numeric_field<M>, "only number fields have a range");
        return add(std::move(name), member, range);
    }
    // Single references are required unless declared optional with this right after field().
    Reflect& optional() {
        info_->fields.back().required = false;
        return *this;
    }
    // A method callable by name: bound to buttons, or run later with invoke().
    Reflect& handler(std::string name, void (T::*fn)()) {
        info_->methods.push_back(
            {std::move(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    Reflect& routine(std::string name, Routine (T::*fn)()) {
        info_->routines.push_back(
            {std::move(name), [fn](Component& c) { return (static_cast<T&>(c).*fn)(); }});
        return *this;
    }

  private:
    template <class M>
    Reflect& add(std::string name, M T::*member, std::optional<Range> range);

    ClassInfo* info_;
};

// Every component class the game's scenes may name, by class name.
class ComponentRegistry {
  public:
    // T must be default-constructible and have `static void reflect(Reflect<T>&)`.
    template <class T>
    const ClassInfo& add(std::string name) {
        auto info = std::make_unique<ClassInfo>();
        info->name = name;
        info->create = [] { return std::make_unique<T>(); };
        Reflect<T> r(*info);
        T::reflect(r);
        auto& slot = classes_[std::move(name)];
        slot = std::move(info);
        return *slot;
    }
    const ClassInfo* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes_;
};

// ---- Field kinds by member type ----

template <class T>
template <class M>
Reflect<T>& Reflect<T>::add(std::string name, M T::*member, std::optional<Range> range_given) {
    using nlohmann::json;
    FieldInfo f;
    f.required = false;
    f.range = range_given;
    const Range range = range_given.value_or(Range{0.0, 0.0});
    auto self = [member](Component& c) -> M& { return static_cast<T&>(c).*member; };
    auto cself = [member](const Component& c) -> const M& {
        return static_cast<const T&>(c).*member;
    };
    const std::string fname = name;  // each lambda below keeps its own copy for its messages
    f.name = std::move(name);
    auto expect_string = [fname](const json& j) -> std::string {
        if (!j.is_string()) throw FieldError("field '" + fname + "' needs a name (text)");
        return j.get<std::string>();
    };
    auto expect_array = [fname](const json& j) -> const json& {
        if (!j.is_array()) throw FieldError("field '" + fname + "' needs a list");
        return j;
    };

    if constexpr (std::is_same_v<M, SceneObject*>) {
        f.kind = FieldKind::Object;
        f.required = true;
        f.load = [=](Component& c, const json& j, NameResolver& r) {
            if (j.is_null()) return;
            auto n = expect_string(j);
            SceneObject* o = r.object(n);
            if (!o) throw FieldError("field '" + fname + "' names a missing object '" + n + "'");
            self(c) = o;
        };
        f.dump = [=](const Component& c) -> json {
            const SceneObject* o = cself(c);
            if (!o) return nullptr;
            return detail::object_shown_self(o);
        };
    } else if constexpr (std::is_same_v<M, std::vector<SceneObject*>>) {
        f.kind = FieldKind::ObjectList;
        f.load = [=](Component& c, const json& j, NameResolver& r) {
            auto& out = self(c);
            out.clear();
            for (auto& e : expect_array(j)) {
                auto n = expect_string(e);
                SceneObject* o = r.object(n);
                if (!o)
                    throw FieldError("field '" + fname + "' names a missing object '" + n + "'");
                out.push_back(o);
            }
        };
        f.dump = [=](const Component& c) -> json {
            json a = json::array();
            for (auto* o : cself(c))
                a.push_back(detail::object_shown_self(o));
            return a;
        };
    } else if constexpr (std::is_same_v<M, bool>) {
        f.kind = FieldKind::Boolean;
        f.load = [=](Component& c, const json& j, NameResolver&) {
            if (!j.is_boolean()) throw FieldError("field '" + fname + "' needs true or false");
            self(c) = j.get<bool>();
        };
        f.dump = [=](const Component& c) -> json { return cself(c); };
    } else if constexpr (std::is_integral_v<M>) {
        f.kind = FieldKind::Integer;
        f.load = [=](Component& c, const json& j, NameResolver&) {
            if (!j.is_number_integer())
                throw FieldError("field '" + fname + "' needs a whole number");
            // Checked before it is narrowed: 4294967296 must not become 0.
            detail::check_field_number(fname, j.get<double>(), range);
            self(c) = static_cast<M>(j.get<std::int64_t>());
        };
        f.dump = [=](const Component& c) -> json { return cself(c); };
    } else if constexpr (std::is_floating_point_v<M>) {
        f.kind = FieldKind::Number;
        f.load = [=](Component& c, const json& j, NameResolver&) {
            if (!j.is_number()) throw FieldError("field '" + fname + "' needs a number");
            const double d = j.get<double>();
            detail::check_field_number(fname, d, range);
            self(c) = static_cast<M>(d);
        };
        f.dump = [=](const Component& c) -> json { return cself(c); };
    } else if constexpr (std::is_same_v<M, glm::vec3>) {
        f.kind = FieldKind::Vector;
        f.load = [=](Component& c, const json& j, NameResolver&) {
            self(c) = detail::read_field_vec3(fname, j, range);
        };
        f.dump = [=](const Component& c) -> json {
            const glm::vec3& v = cself(c);
            return json::array({v.x, v.y, v.z});
        };
    } else if constexpr (std::is_same_v<M, std::vector<glm::vec3>>) {
        f.kind = FieldKind::VectorList;
        f.load = [=](Component& c, const json& j, NameResolver&) {
            if (!j.is_array()) throw FieldError("field '" + fname + "' needs a list of [x, y, z]");
            std::vector<glm::vec3> out;
            for (const json& v : j) {
                if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
                    !v[2].is_number()) {
                    throw FieldError("field '" + fname + "' needs a list of [x, y, z]");
                }
                out.push_back(detail::read_field_vec3(
                    fname + "[" + std::to_string(out.size()) + "]", v, range));
            }
            self(c) = std::move(out);
        };
        f.dump = [=](const Component& c) -> json {
            json out = json::array();
            for (const glm::vec3& v : cself(c))
                out.push_back(json::array({v.x, v.y, v.z}));
            return out;
        };
    } else if constexpr (std::is_same_v<M, json>) {
        f.kind = FieldKind::Data;
        f.load = [=](Component& c, const json& j, NameResolver&) { self(c) = j; };
        f.dump = [=](const Component& c) -> json { return cself(c); };
    } else if constexpr (std::is_same_v<M, std::string>) {
        f.kind = FieldKind::Text;
        f.load = [=](Component& c, const json& j, NameResolver&) { self(c) = expect_string(j); };
        f.dump = [=](const Component& c) -> json { return cself(c); };
    } else if constexpr (std::is_same_v<M, Widget*>) {
        f.kind = FieldKind::Label;
        f.required = true;
        f.load = [=](Component& c, const json& j, NameResolver& r) {
            if (j.is_null()) return;
            auto n = expect_string(j);
            SceneObject* o = r.object(n);
            if (!o) throw FieldError("field '" + fname + "' names a missing object '" + n + "'");
            auto* w = const_cast<Widget*>(detail::object_widget(o));
            if (!w || w->kind != WidgetKind::Label) {
                throw FieldError("field '" + fname + "': object '" + n + "' is not a text label");
            }
            self(c) = w;
        };
        f.dump = [=](const Component& c) -> json {
            const Widget* w = cself(c);
            return w ? json(w->text) : json(nullptr);
        };
        f.label = [=](const Component& c) -> const Widget* { return cself(c); };
    } else if constexpr (std::is_same_v<M, Material*> || std::is_same_v<M, Texture*> ||
                         std::is_same_v<M, SoundClip*>) {
        using R = std::remove_pointer_t<M>;
        f.kind = std::is_same_v<R, Material>  ? FieldKind::Material
                 : std::is_same_v<R, Texture> ? FieldKind::Texture
                                              : FieldKind::Sound;
        f.required = true;
        f.load = [=](Component& c, const json& j, NameResolver& r) {
            if (j.is_null()) return;
            auto n = expect_string(j);
            R* p = nullptr;
            if constexpr (std::is_same_v<R, Material>) p = r.material(n);
            if constexpr (std::is_same_v<R, Texture>) p = r.texture(n);
            if constexpr (std::is_same_v<R, SoundClip>) p = r.sound(n);
            if (!p) throw FieldError("field '" + fname + "' names a missing resource '" + n + "'");
            self(c) = p;
        };
        f.dump = [=](const Component& c) -> json {
            const R* p = cself(c);
            if (!p) return nullptr;
            if constexpr (std::is_same_v<R, Material>) {
                return json{
                    {"name", p->name},
                    {"texture", p->main_texture ? json(p->main_texture->name) : json(nullptr)}};
            } else {
                return p->name;
            }
        };
    } else if constexpr (std::is_same_v<M, std::vector<Material*>> ||
                         std::is_same_v<M, std::vector<Texture*>>) {
        using R = std::remove_pointer_t<typename M::value_type>;
        f.kind = std::is_same_v<R, Material> ? FieldKind::MaterialList : FieldKind::TextureList;
        f.load = [=](Component& c, const json& j, NameResolver& r) {
            auto& out = self(c);
            out.clear();
            for (auto& e : expect_array(j)) {
                auto n = expect_string(e);
                R* p = nullptr;
                if constexpr (std::is_same_v<R, Material>) p = r.material(n);
                if constexpr (std::is_same_v<R, Texture>) p = r.texture(n);
                if (!p)
                    throw FieldError("field '" + fname + "' names a missing resource '" + n + "'");
                out.push_back(p);
            }
        };
        f.dump = [=](const Component& c) -> json {
            json a = json::array();
            for (const R* p : cself(c)) {
                if constexpr (std::is_same_v<R, Material>) {
                    a.push_back(json{{"name", p->name},
                                     {"texture", p->main_texture ? json(p->main_texture->name)
                                                                 : json(nullptr)}});
                } else {
                    a.push_back(p->name);
                }
            }
            return a;
        };
    } else if constexpr (std::is_pointer_v<M> &&
                         std::is_base_of_v<Component, std::remove_pointer_t<M>>) {
        using C = std::remove_pointer_t<M>;
        f.kind = FieldKind::ComponentRef;
        f.required = true;
        f.load = [=](Component& c, const json& j, NameResolver& r) {
            if (j.is_null()) return;
            auto n = expect_string(j);
            SceneObject* o = r.object(n);
            if (!o) throw FieldError("field '" + fname + "' names a missing object '" + n + "'");
            Component* found = detail::find_component_on(
                o, [](Component* k) { return dynamic_cast<C*>(k) != nullptr; });
            if (!found) {
                throw FieldError("field '" + fname + "': object '" + n +
                                 "' has no component of the kind this field needs");
            }
            self(c) = static_cast<C*>(found);
        };
        f.dump = [=](const Component& c) -> json {
            const C* p = cself(c);
            return p ? json(detail::component_object_name(p)) : json(nullptr);
        };
    } else {
        static_assert(sizeof(M) == 0, "this member type cannot be a scene field");
    }
    info_->fields.push_back(std::move(f));
    return *this;
}

}  // namespace hr
