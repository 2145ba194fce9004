/*
 * Connects a component to its scene's routines and to the reflected tables of its class. Names are
 * looked up in ClassInfo first, and each start, a delayed invoke included, ends in the
 * two-argument start_routine. The object and class pointers begin null and are followed unchecked,
 * so these calls can't be made from a component's constructor. The detail functions serve the
 * field templates in the header.
 */
#include "engine/component.hpp"

#include "engine/scene.hpp"

namespace hr {

Scene& Component::scene() const {
    return object_->scene();
}
Context& Component::ctx() const {
    return object_->scene().ctx();
}

// The name is looked up before visibility is tested, so an undeclared one throws even on a hidden
// object.
void Component::start_routine(std::string_view declared_name) {
    const RoutineInfo* r = class_info_->find_routine(declared_name);
    if (!r) {
        throw std::runtime_error(class_info_->name + " has no routine named '" +
                                 std::string(declared_name) + "'");
    }
    start_routine(r->name, r->make(*this));
}

// A routine refused here is destroyed, not kept until the object is shown.
void Component::start_routine(std::string name, Routine routine) {
    // Like any engine, a hidden object runs no routines.
    if (!object_->shown()) return;
    scene().routines().start(this, std::move(name), std::move(routine));
}

void Component::stop_routine(std::string_view name) {
    scene().routines().stop(this, name);
}
void Component::stop_all_routines() {
    scene().routines().stop_all(this);
}
bool Component::routine_running(std::string_view name) const {
    return scene().routines().is_running(this, name);
}

void Component::invoke(std::string_view method, double delay_seconds) {
    const MethodInfo* m = class_info_->find_method(method);
    if (!m) {
        throw std::runtime_error(class_info_->name + " has no method named '" +
                                 std::string(method) + "'");
    }
    // Captures nothing on purpose: parameters are copied into the coroutine frame, while captures
    // would dangle once this closure dies at the end of invoke. self is still a reference, so the
    // component must outlive the wait.
    auto call = [](Component& self, const MethodInfo* mi, double delay) -> Routine {
        co_await seconds(delay);
        mi->call(self);
    };
    start_routine(m->name, call(*this, m, delay_seconds));
}

// The first of equal names wins. The result points into the vector, so adding fields later can
// invalidate it.
const FieldInfo* ClassInfo::find_field(std::string_view n) const {
    for (auto& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}
const MethodInfo* ClassInfo::find_method(std::string_view n) const {
    for (auto& m : methods) {
        if (m.name == n) return &m;
    }
    return nullptr;
}
const RoutineInfo* ClassInfo::find_routine(std::string_view n) const {
    for (auto& r : routines) {
        if (r.name == n) return &r;
    }
    return nullptr;
}

const ClassInfo* ComponentRegistry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

// Names come out sorted, as the map orders them.
std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [n, _] : classes_)
        out.push_back(n);
    return out;
}

namespace detail {
void check_field_number(const std::string& field, double value, const Range& range) {
    if (const std::string why = range_refusal(value, range); !why.empty())
        throw FieldError("field '" + field + "': " + why);
}
glm::vec3 read_field_vec3(const std::string& field, const nlohmann::json& j, const Range& range) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
        !j[2].is_number()) {
        throw FieldError("field '" + field + "' needs three numbers [x, y, z]");
    }
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) {
        const double d = j[static_cast<std::size_t>(i)].get<double>();
        // Tested as a double before narrowing to float, under an indexed name such as size[1], so
        // the error tells which number failed.
        check_field_number(field + "[" + std::to_string(i) + "]", d, range);
        out[i] = static_cast<float>(d);
    }
    return out;
}
bool object_shown_self(const SceneObject* o) {
    return o && o->shown_self();
}
const Widget* object_widget(const SceneObject* o) {
    return o ? o->widget() : nullptr;
}
// Returns the first match in the object's component order; unlike the two helpers above, it needs
// a non-null object.
Component* find_component_on(SceneObject* o, const std::function<bool(Component*)>& match) {
    for (Component* c : o->components()) {
        if (match(c)) return c;
    }
    return nullptr;
}
std::string component_object_name(const Component* c) {
    return c->object().name();
}
}  // namespace detail

}  // namespace hr
