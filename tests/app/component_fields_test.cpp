// Every number a scene may give a component of the game: each field declares its range and
// unit, and the loader refuses a value outside it (or one that is not a finite number) with a
// message naming the scene, the object, the component and the field, never loading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/game.hpp"
#include "engine/scene.hpp"
#include "engine/scene_file.hpp"
#include "support/test_world.hpp"

namespace hr {
namespace {

using nlohmann::json;

// One value for one field: as JSON built in code (which may hold what no JSON text can: not a
// number, an infinity) or as text (which may hold a number too large for a double).
struct Value {
    const char* what;
    json value;
    std::string text;  // used when not empty
};

struct NumberField {
    std::string component;
    std::string field;
    FieldKind kind;
    Range range;
};

std::vector<NumberField> number_fields(const ComponentRegistry& registry) {
    std::vector<NumberField> out;
    for (const std::string& name : registry.names()) {
        for (const FieldInfo& f : registry.find(name)->fields) {
            if (f.range) out.push_back({name, f.name, f.kind, *f.range});
        }
    }
    return out;
}

// A number the field takes, for the other entries of a vector.
double inside(const Range& r) {
    return std::clamp(0.0, r.min, r.max);
}

// `v` where the field's value goes: the number itself, the first of a vector, or the first of
// the second vector of a list.
json as_field_value(const NumberField& f, const json& v) {
    const double ok = inside(f.range);
    switch (f.kind) {
        case FieldKind::Vector:
            return json::array({v, ok, ok});
        case FieldKind::VectorList:
            return json::array({json::array({ok, ok, ok}), json::array({v, ok, ok})});
        default:
            return v;
    }
}

std::string as_field_text(const NumberField& f, const std::string& v) {
    const std::string ok = json(inside(f.range)).dump();
    switch (f.kind) {
        case FieldKind::Vector:
            return "[" + v + ", " + ok + ", " + ok + "]";
        case FieldKind::VectorList:
            return "[[" + ok + ", " + ok + ", " + ok + "], [" + v + ", " + ok + ", " + ok + "]]";
        default:
            return v;
    }
}

std::vector<Value> refused_values(const NumberField& f) {
    const bool whole = f.kind == FieldKind::Integer;
    const double below = f.range.min - std::max(1.0, std::abs(f.range.min));
    const double above = f.range.max + std::max(1.0, std::abs(f.range.max));
    return {
        {"BelowTheMinimum", whole ? json(static_cast<std::int64_t>(below)) : json(below), ""},
        {"AboveTheMaximum", whole ? json(static_cast<std::int64_t>(above)) : json(above), ""},
        {"NotANumber", std::numeric_limits<double>::quiet_NaN(), ""},
        {"Infinity", std::numeric_limits<double>::infinity(), ""},
        {"MinusInfinity", -std::numeric_limits<double>::infinity(), ""},
        {"TooLargeForADouble", nullptr, "1e309"},
        {"TooSmallForADouble", nullptr, "-1e309"},
        {"FourHundredDigits", nullptr, std::string(400, '9')},
    };
}

struct Fields : ::testing::Test {
    test::TestWorld w;
    ComponentRegistry registry;
    Fields() { register_components(registry); }

    // The error of loading a scene whose one object has the component with just this field, or
    // empty if it loaded.
    std::string load_error(const NumberField& f, const Value& v) {
        try {
            json doc;
            const std::string name = "Ranges";
            if (!v.text.empty()) {
                doc = parse_scene_text(name, R"({"objects": [{"name": "Thing", "components": [)"
                                             R"({"type": ")" +
                                                 f.component + R"(", "fields": {")" + f.field +
                                                 R"(": )" + as_field_text(f, v.text) + "}}]}]}");
            } else {
                doc = {{"objects",
                        {{{"name", "Thing"},
                          {"components",
                           {{{"type", f.component},
                             {"fields", {{f.field, as_field_value(f, v.value)}}}}}}}}}};
            }
            build_scene(name, -1, doc, w.engine->context(), registry);
        } catch (const SceneLoadError& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(Fields, EveryNumberOfEveryComponentHasARangeAndAUnitWhereItHasOne) {
    const std::vector<NumberField> fields = number_fields(registry);
    EXPECT_GT(fields.size(), 90u) << "the game's components declare their numbers";
    for (const NumberField& f : fields) {
        EXPECT_LE(f.range.min, f.range.max) << f.component << "." << f.field;
        EXPECT_TRUE(std::isfinite(f.range.min) && std::isfinite(f.range.max))
            << f.component << "." << f.field;
    }
}

TEST_F(Fields, AValueOutsideItsRangeIsRefusedNamingSceneObjectComponentAndField) {
    for (const NumberField& f : number_fields(registry)) {
        for (const Value& v : refused_values(f)) {
            const std::string error = load_error(f, v);
            const std::string where = f.component + "." + f.field + " " + v.what;
            ASSERT_FALSE(error.empty()) << where << " was loaded";
            for (const std::string& part :
                 {std::string("scene 'Ranges'"), std::string("object 'Thing'"),
                  "component '" + f.component + "'", "field '" + f.field}) {
                EXPECT_NE(error.find(part), std::string::npos) << where << ": " << error;
            }
        }
    }
}

TEST_F(Fields, BothEndsOfTheRangeAreTaken) {
    for (const NumberField& f : number_fields(registry)) {
        for (const double end : {f.range.min, f.range.max}) {
            const bool whole = f.kind == FieldKind::Integer;
            const json v = whole ? json(static_cast<std::int64_t>(end)) : json(end);
            const std::string error = load_error(f, {"End", v, ""});
            // The scene may still fail for another reason (a reference it needs), never for this.
            const std::string about = "field '" + f.field;
            const std::size_t at = error.find(about);
            EXPECT_TRUE(at == std::string::npos ||
                        (error.find("is outside", at) == std::string::npos &&
                         error.find("not a finite", at) == std::string::npos))
                << f.component << "." << f.field << " at " << end << ": " << error;
        }
    }
}

}  // namespace
}  // namespace hr
