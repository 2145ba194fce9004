/*
 * Turns one scene entry with a "repeat" into a list of separate copies. expand_repeat checks the
 * numbering, the value lists and the optional grid before it builds anything. For each copy it
 * then makes a map of names to values, passes the entry through the fill functions and moves the
 * result to its grid cell. The fill functions follow the entry's structure and choose a Slot by
 * key or by registered field kind, which decides whether "{n}" becomes text or stays a number.
 * Errors in "repeat" and "grid" throw std::runtime_error, while malformed parts elsewhere are
 * filled and passed on.
 */
#include "engine/scene_repeat.hpp"

#include <map>
#include <stdexcept>
#include <string>

#include "engine/component.hpp"
#include "engine/range.hpp"
#include "engine/scene_build.hpp"

namespace hr {

using nlohmann::json;

namespace {

using Values = std::map<std::string, json, std::less<>>;

// How a value in the entry takes a repeat value written as exactly "{NAME}": as text (names,
// texts, handlers, references) or as the value itself (numbers, lists of numbers, flags).
enum class Slot { Text, Value };

// Compares against ASCII ranges, so the locale plays no part. "row2" passes; "2row" and the empty
// string do not.
bool is_identifier(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// dump() would put quotes around a string, so strings are taken as they are. Others get their JSON
// form: 7 gives "7", true gives "true".
std::string as_text(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Works left to right in one pass and does not scan inserted text again, so braces inside a value
// stay as they are. An unknown name is kept with its braces: with n = 3, "Slot {n}/{max}" becomes
// "Slot 3/{max}".
std::string fill_text(const std::string& s, const Values& values) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t open = s.find('{', i);
        if (open == std::string::npos) break;
        const std::size_t close = s.find('}', open);
        if (close == std::string::npos) break;
        out.append(s, i, open - i);
        const std::string_view name(s.data() + open + 1, close - open - 1);
        auto it = values.find(name);
        if (it != values.end()) {
            out += as_text(it->second);
        } else {
            out.append(s, open, close - open + 1);
        }
        i = close + 1;
    }
    // Copies what follows the last closed placeholder, which is the whole string if there was
    // none, and includes an opening brace that is never closed.
    out.append(s, i, std::string::npos);
    return out;
}

// Strings are replaced, arrays and objects are walked with the same slot, and other values come
// back unchanged. Object keys are not filled.
json fill(const json& j, const Values& values, Slot slot) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Returning the stored value keeps its JSON type, so "{n}" becomes the number 3 and not
        // "3". A string such as "{a}{b}" also passes this test, but "a}{b" cannot be a value's
        // name, so it goes on to fill_text.
        if (slot == Slot::Value && s.size() > 2 && s.front() == '{' && s.back() == '}') {
            auto it = values.find(std::string_view(s).substr(1, s.size() - 2));
            if (it != values.end()) return it->second;
        }
        return fill_text(s, values);
    }
    if (j.is_array()) {
        json out = json::array();
        for (const json& e : j)
            out.push_back(fill(e, values, slot));
        return out;
    }
    if (j.is_object()) {
        json out = json::object();
        for (auto& [k, v] : j.items())
            out[k] = fill(v, values, slot);
        return out;
    }
    return j;
}

// Kinds that are not listed count as text, so a new FieldKind holding numbers or flags has to be
// added here to receive them unquoted.
bool text_kind(FieldKind k) {
    switch (k) {
        case FieldKind::Integer:
        case FieldKind::Number:
        case FieldKind::Boolean:
        case FieldKind::Vector:
        case FieldKind::VectorList:
        case FieldKind::Data:
            return false;
        default:
            return true;
    }
}

// An unknown class or field gives Text and raises no error here.
Slot field_slot(const ComponentRegistry& registry, std::string_view type, std::string_view field) {
    const ClassInfo* info = registry.find(type);
    const FieldInfo* f = info ? info->find_field(field) : nullptr;
    return f && !text_kind(f->kind) ? Slot::Value : Slot::Text;
}

Slot ui_slot(std::string_view key) {
    return key == "pos" || key == "size" || key == "color" || key == "font_size" ? Slot::Value
                                                                                 : Slot::Text;
}

json fill_ui(const json& ui, const Values& values) {
    if (!ui.is_object()) return fill(ui, values, Slot::Value);
    json out = json::object();
    for (auto& [k, v] : ui.items())
        out[k] = fill(v, values, ui_slot(k));
    return out;
}

// Field kinds are looked up by the type as written in the entry, before placeholders are filled.
json fill_components(const json& list, const Values& values, const ComponentRegistry& registry) {
    if (!list.is_array()) return fill(list, values, Slot::Value);
    json out = json::array();
    for (const json& c : list) {
        // A malformed component is kept, not dropped, so the list keeps its length and order.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            out.push_back(fill(c, values, Slot::Value));
            continue;
        }
        const std::string type = c["type"].get<std::string>();
        json copy = json::object();
        for (auto& [k, v] : c.items()) {
            if (k == "fields" && v.is_object()) {
                json fields = json::object();
                for (auto& [f, fv] : v.items())
                    fields[f] = fill(fv, values, field_slot(registry, type, f));
                copy[k] = std::move(fields);
            } else {
                copy[k] = fill(v, values, Slot::Text);
            }
        }
        out.push_back(std::move(copy));
    }
    return out;
}

// Keys stay as written and only the values are filled. The key decides the slot: widget fields go
// by ui_slot, component fields by the registry, and a key that does not parse falls back to Text.
json fill_set(const json& set, const Values& values, const ComponentRegistry& registry) {
    if (!set.is_object()) return fill(set, values, Slot::Value);
    json out = json::object();
    for (auto& [k, v] : set.items()) {
        SetKey key;
        Slot slot = Slot::Text;
        if (parse_set_key(k, key)) {
            slot = key.target == "ui" ? ui_slot(key.field)
                                      : field_slot(registry, key.target, key.field);
        }
        out[k] = fill(v, values, slot);
    }
    return out;
}

// Declared ahead because fill_entries and fill_entry call each other to descend through
// "children".
json fill_entry(const json& entry, const Values& values, const ComponentRegistry& registry);

json fill_entries(const json& list, const Values& values, const ComponentRegistry& registry) {
    if (!list.is_array()) return fill(list, values, Slot::Value);
    json out = json::array();
    for (const json& e : list)
        out.push_back(fill_entry(e, values, registry));
    return out;
}

json fill_entry(const json& entry, const Values& values, const ComponentRegistry& registry) {
    if (!entry.is_object()) return entry;
    json out = json::object();
    for (auto& [k, v] : entry.items()) {
        if (k == "ui") {
            out[k] = fill_ui(v, values);
        } else if (k == "components") {
            out[k] = fill_components(v, values, registry);
        } else if (k == "children") {
            out[k] = fill_entries(v, values, registry);
        } else if (k == "set") {
            out[k] = fill_set(v, values, registry);
        } else if (k == "name" || k == "tag" || k == "prefab") {
            out[k] = fill(v, values, Slot::Text);
        } else {
            // Covers "position" and "rotation", and also a child's own "repeat" and "grid", which
            // stay in place with this copy's values filled in. There [1, "{n}"] becomes [1, 3] in
            // the copy where n is 3.
            out[k] = fill(v, values, Slot::Value);
        }
    }
    return out;
}

// The length of step also selects what is moved: two numbers shift "ui.pos", three shift
// "position".
struct Grid {
    json step;
    json row_step;
    int columns = 0;  // 0: one row
    int first_cell = 0;
};

void need_numbers(const json& j, const char* what) {
    if (!j.is_array() || (j.size() != 2 && j.size() != 3)) {
        throw std::runtime_error(std::string("field 'grid.") + what +
                                 "' needs two numbers (ui.pos) or three (position)");
    }
    for (const json& e : j) {
        if (!e.is_number())
            throw std::runtime_error(std::string("field 'grid.") + what + "' needs numbers");
    }
}

// The type is tested before the value is read, and the range is tested as long long before
// narrowing to int, so an oversized number is refused and not cut down.
int whole_number(const json& j, const char* what, int lowest) {
    if (!j.is_number_integer() || j.get<long long>() < lowest || j.get<long long>() > kMaxCopies) {
        throw std::runtime_error(std::string("field '") + what + "' needs a whole number from " +
                                 std::to_string(lowest) + " to " + std::to_string(kMaxCopies));
    }
    return j.get<int>();
}

Grid read_grid(const json& g) {
    if (!g.is_object()) throw std::runtime_error("field 'grid' must be an object");
    Grid grid;
    for (auto& [k, v] : g.items()) {
        if (k == "step") {
            need_numbers(v, "step");
            grid.step = v;
        } else if (k == "row_step") {
            need_numbers(v, "row_step");
            grid.row_step = v;
        } else if (k == "columns") {
            grid.columns = whole_number(v, "grid.columns", 1);
        } else if (k == "first_cell") {
            grid.first_cell = whole_number(v, "grid.first_cell", 0);
        } else {
            throw std::runtime_error("unknown field 'grid." + k + "'");
        }
    }
    if (grid.step.is_null()) throw std::runtime_error("field 'grid.step' is missing");
    // A missing row_step is null and has size 0, so this comparison refuses it too.
    if (grid.columns > 0 && grid.row_step.size() != grid.step.size()) {
        throw std::runtime_error(
            "field 'grid.row_step': a grid with columns needs a row step of the step's size");
    }
    if (grid.columns == 0 && !grid.row_step.is_null()) {
        throw std::runtime_error("field 'grid.row_step' needs 'grid.columns'");
    }
    return grid;
}

// Moves one copy to its cell.
void place_in_grid(json& copy, const Grid& grid, int index) {
    // Cells count along a row first. With first_cell 2 and 3 columns, index 2 is cell 4: column 1,
    // row 1. A step of [10, 0] and a row_step of [0, -20] then move [5, 5] to [15, -15].
    const int cell = grid.first_cell + index;
    const int column = grid.columns > 0 ? cell % grid.columns : cell;
    const int row = grid.columns > 0 ? cell / grid.columns : 0;
    const bool widget = grid.step.size() == 2;
    json* place = nullptr;
    if (widget && copy.contains("ui") && copy["ui"].is_object() && copy["ui"].contains("pos")) {
        place = &copy["ui"]["pos"];
    } else if (!widget && copy.contains("position")) {
        place = &copy["position"];
    }
    // Equal sizes here are what make indexing place and step together valid in the loop below.
    if (!place || !place->is_array() || place->size() != grid.step.size()) {
        throw std::runtime_error(
            std::string("field 'grid': the entry gives the first copy's ") +
            (widget ? "'ui.pos' (two numbers)" : "'position' (three numbers)"));
    }
    for (std::size_t a = 0; a < grid.step.size(); ++a) {
        // Placeholders are already filled by now, so a name that matched no value is still a
        // string and is refused here.
        if (!(*place)[a].is_number()) {
            throw std::runtime_error(std::string("field '") + (widget ? "ui.pos" : "position") +
                                     "' needs numbers");
        }
        double v = (*place)[a].get<double>() + column * grid.step[a].get<double>();
        if (grid.columns > 0) v += row * grid.row_step[a].get<double>();
        (*place)[a] = v;
    }
}

}  // namespace

// The entry must already contain "repeat", since reading a missing key from a const json is
// undefined. Copies come back in numbering order.
std::vector<json> expand_repeat(const json& entry, const ComponentRegistry& registry) {
    const json& r = entry["repeat"];
    if (!r.is_object() || !r.contains("n")) {
        throw std::runtime_error("field 'repeat' needs \"n\": [first, last]");
    }
    const json& n = r["n"];
    // Both ends within a billion either way, checked before anything is counted with them: the
    // count of copies is their difference, which a number near 2^63 would overflow.
    constexpr Range kNumbering{-1'000'000'000.0, 1'000'000'000.0};
    const bool whole =
        n.is_array() && n.size() == 2 && n[0].is_number_integer() && n[1].is_number_integer();
    // The range is tested on doubles because an unsigned number above the long long range could
    // wrap to a harmless-looking one. The long long comparison comes last, when both ends are
    // known to be small.
    if (!whole || !range_refusal(n[0].get<double>(), kNumbering).empty() ||
        !range_refusal(n[1].get<double>(), kNumbering).empty() ||
        n[0].get<long long>() > n[1].get<long long>()) {
        throw std::runtime_error(
            "field 'repeat.n' needs two whole numbers [first, last] from -1000000000 to "
            "1000000000, first not above last");
    }
    const long long first = n[0].get<long long>();
    // Both ends count: [2, 4] makes three copies and [3, 3] makes one.
    const long long count = n[1].get<long long>() - first + 1;
    if (count > kMaxCopies) {
        throw std::runtime_error("field 'repeat.n': at most " + std::to_string(kMaxCopies) +
                                 " copies");
    }
    for (auto& [k, v] : r.items()) {
        if (k == "n") continue;
        if (!is_identifier(k)) {
            throw std::runtime_error("field 'repeat." + k + "': a value's name is a plain word");
        }
        // One value per copy is what keeps the lookup by copy index in the build loop within the
        // list.
        if (!v.is_array() || static_cast<long long>(v.size()) != count) {
            throw std::runtime_error("field 'repeat." + k + "' needs one value per copy (" +
                                     std::to_string(count) + ")");
        }
        for (const json& e : v) {
            if (!e.is_number() && !e.is_string() && !e.is_boolean()) {
                throw std::runtime_error("field 'repeat." + k +
                                         "' holds numbers, texts or true/false");
            }
        }
    }
    Grid grid;
    const bool has_grid = entry.contains("grid");
    if (has_grid) grid = read_grid(entry["grid"]);

    json pattern = entry;
    // Both keys describe the set of copies, so they are removed before filling and no copy carries
    // them.
    pattern.erase("repeat");
    pattern.erase("grid");
    std::vector<json> copies;
    copies.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        Values values{{"n", first + i}};
        for (auto& [k, v] : r.items()) {
            // Lists are matched by position, not by number: with "n" [5, 6] and "color" ["red",
            // "blue"], the copy numbered 5 gets "red".
            if (k != "n") values[k] = v[static_cast<std::size_t>(i)];
        }
        json copy = fill_entry(pattern, values, registry);
        // Placing follows filling because the start position may itself contain placeholders. The
        // cell comes from the zero-based index, so numbering from 5 still starts at first_cell.
        if (has_grid) place_in_grid(copy, grid, static_cast<int>(i));
        copies.push_back(std::move(copy));
    }
    return copies;
}

}  // namespace hr
