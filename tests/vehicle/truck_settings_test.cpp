// The truck and trailer settings files: the game's own read as one truck in four paints and six
// kinds of one trailer, and every way a broken file is refused, naming the file and field.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

#include "support/temp_dir.hpp"
#include "vehicle/settings_reader.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The first truck is the yardstick: the loop compares each garage truck with it field by field,
// the first with itself included. Numbers are compared exactly, because inherited values should be
// the same numbers and not merely close ones.
TEST(TruckCatalog, TheGaragesTrucksAreOneTruckInFourPaints) {
    const TruckCatalog c = TruckCatalog::from_folder(HR_ASSETS_DIR);
    const TruckSettings* first = c.truck(truck_settings_name(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->wheels.size(), 6u);
    EXPECT_FALSE(first->model.empty());
    // Recipes are kept as JSON values, so two paints count as equal only when their whole recipes
    // match. Each truck is checked against those before it, which for four trucks makes 0 + 1 + 2
    // + 3 = 6 comparisons and covers each pair once.
    std::vector<json> cab_paints;
    for (int i = 0; i < kGarageTrucks; ++i) {
        const TruckSettings* t = c.truck(truck_settings_name(i));
        // The fatal check ends the test on a null pointer, before the lines below read through it.
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->name, "truck" + std::to_string(i));
        // Everything but the paint comes from the first truck.
        EXPECT_EQ(t->chassis.mass_kg, first->chassis.mass_kg) << i;
        EXPECT_EQ(t->wheels.size(), first->wheels.size()) << i;
        // The wheel count and the last wheel's position stand in for the whole wheel list.
        EXPECT_EQ(t->wheels.back().position, first->wheels.back().position) << i;
        EXPECT_EQ(t->gearbox.ratios, first->gearbox.ratios) << i;
        EXPECT_EQ(t->engine.curve_nm, first->engine.curve_nm) << i;
        EXPECT_EQ(t->brakes.force_n, first->brakes.force_n) << i;
        EXPECT_EQ(t->suspension.friction_slip, first->suspension.friction_slip) << i;
        EXPECT_EQ(t->model.size(), first->model.size()) << i;
        EXPECT_EQ(t->fifth_wheel_m, first->fifth_wheel_m) << i;
        for (const json& seen : cab_paints)
            EXPECT_NE(t->cab_paint.recipe, seen) << "truck " << i << " has a paint of its own";
        cab_paints.push_back(t->cab_paint.recipe);
    }
}

TEST(TruckCatalog, EveryTrailerKindIsTheSameSemiTrailerAtItsOwnLength) {
    const TruckCatalog c = TruckCatalog::from_folder(HR_ASSETS_DIR);
    // Indexed by trailer kind. If kTrailerKinds grows and no length is added here, the new entry
    // is zero and the length check below fails for that kind. The lengths are whole metres, which
    // a float holds exactly, so comparing them with EXPECT_EQ works.
    const float lengths[kTrailerKinds] = {13.0f, 13.0f, 13.0f, 13.0f, 14.0f, 12.0f};
    const TrailerSettings* container = c.trailer_kind(0);
    ASSERT_NE(container, nullptr);
    for (int k = 0; k < kTrailerKinds; ++k) {
        const TrailerSettings* t = c.trailer_kind(k);
        ASSERT_NE(t, nullptr) << trailer_kind_name(k);
        EXPECT_EQ(t->length_m, lengths[k]) << trailer_kind_name(k);
        EXPECT_EQ(t->mass_kg, container->mass_kg);
        EXPECT_EQ(t->brake_force_n, container->brake_force_n);
        EXPECT_EQ(t->hitch_yaw_limit_deg, container->hitch_yaw_limit_deg);
        // Places from the ends follow the length: the collider spans it, the kingpin stays 1 m
        // behind the front, the rear axle 1.6 m ahead of the back.
        EXPECT_EQ(t->chassis().collider_size_m.z, lengths[k]);
        // Positions are measured from the trailer's middle with +z towards the front. At 13 m the
        // front is at 6.5, so a kingpin 1 m behind it sits at 5.5.
        EXPECT_FLOAT_EQ(t->kingpin().z, lengths[k] * 0.5f - t->kingpin_from_front_m);
        // The flag chooses whether the leg pads count as wheels: true gives 4 + 2, false the road
        // wheels alone.
        ASSERT_EQ(t->wheels(true).size(), 6u) << "four road wheels and two leg pads";
        EXPECT_EQ(t->wheels(false).size(), 4u);
        // The back lies at minus half the length: for 13 m, -6.5 + 1.6 = -4.9. This and the
        // kingpin are results of arithmetic, so they are compared with a few units of rounding
        // allowed.
        EXPECT_FLOAT_EQ(t->wheels(false)[0].position.z,
                        -lengths[k] * 0.5f + t->axles_from_back_m[0]);
    }
}

// A copy of the game's vehicle files to break one way at a time.
struct BrokenAssets : ::testing::Test {
    // The test framework builds a new fixture for each test and SetUp fills it again, so what one
    // test breaks is not carried into the next.
    TempDir dir;
    void SetUp() override {
        for (const char* folder : {"trucks", "trailers"}) {
            fs::copy(fs::path(HR_ASSETS_DIR) / folder, dir.path / folder,
                     fs::copy_options::recursive);
        }
    }
    fs::path file(const std::string& name) const { return dir.path / name; }
    // Gives a document to edit in memory; nothing on disk changes until write() is called.
    json read(const std::string& name) const { return json::parse(std::ifstream(file(name))); }
    // Replaces the whole file, or creates it if there is none. The stream is a temporary, closed
    // at the end of the statement, so the text is on disk before refusal() reads the folder.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name)) << text;
    }
    // The message the catalog is refused with; empty if it was read.
    std::string refusal() const {
        // Loading stops at the first error thrown, so a test sees one message however many things
        // are broken. Only SettingsError is caught: an exception of another type escapes and fails
        // the test.
        try {
            TruckCatalog::from_folder(dir.path);
        } catch (const SettingsError& e) {
            return e.what();
        }
        return {};
    }
};

// The baseline for the tests below: since the plain copy loads, a refusal there comes from the
// change the test made.
TEST_F(BrokenAssets, TheUntouchedCopyIsRead) {
    EXPECT_EQ(refusal(), "");
}

// One way to break one file. The message may name another place than the one changed: shortening
// engine.curve_rpm is reported at engine.curve_nm, and giving truck0 the base truck3 is reported
// in truck3.json.
struct Refusal {
    const char* file;
    const char* pointer;        ///< what to change, as a JSON pointer
    // An empty optional is not the same as a JSON null, which would be written to the file as the
    // field's value.
    std::optional<json> value;  ///< its new value; none: the field is taken out
    const char* message;        ///< the whole message
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as Refusal.
// Without it a failing case would be listed as raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.file << " " << c.pointer;
}

// Joins the fixture's own copy of the files with GetParam(), which hands each test its row of the
// table.
class RefusedFields : public BrokenAssets, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedFields, NameTheFileAndTheField) {
    const Refusal& c = GetParam();
    json doc = read(c.file);
    const json::json_pointer at(c.pointer);
    if (c.value) {
        // Indexing with a pointer adds a key that is not there yet. The unknown-field rows, such
        // as /brakes/force and /colour, rely on this, as does the row that gives truck0 a base.
        doc[at] = *c.value;
    } else {
        // Erasing by name works on objects only, so a row without a value must point at an
        // object's field and not at an array entry.
        doc[at.parent_pointer()].erase(at.back());
    }
    write(c.file, doc.dump(1));
    EXPECT_EQ(refusal(), c.message);
}

// Each row makes a single change, so the expected message has one cause. Pointers become dotted
// names: /wheels/2/radius_m is reported as wheels[2].radius_m. The mass of 1e39 is too big for a
// float yet appears in full in its message, so the range is checked before narrowing. Limits can
// also depend on other fields: the log trailer is 12 m long, so an axle 12.5 m from its back lies
// beyond it.
INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedFields,
    ::testing::Values(
        Refusal{"trucks/truck0.json", "/gearbox/final_drive", 0,
                "trucks/truck0.json: field 'gearbox.final_drive': 0 is outside 0.5 to 20"},
        Refusal{"trucks/truck0.json", "/brakes/force_n", -1,
                "trucks/truck0.json: field 'brakes.force_n': -1 is outside 0 to 500000 N"},
        Refusal{"trucks/truck0.json", "/chassis/mass_kg", 1e39,
                "trucks/truck0.json: field 'chassis.mass_kg': 1e+39 is outside 500 to 40000 kg"},
        Refusal{"trucks/truck0.json", "/chassis/center_of_mass_m/1", 50,
                "trucks/truck0.json: field 'chassis.center_of_mass_m[1]': 50 is outside -10 to 10 "
                "m"},
        Refusal{"trucks/truck0.json", "/wheels/2/radius_m", 3,
                "trucks/truck0.json: field 'wheels[2].radius_m': 3 is outside 0.2 to 1.5 m"},
        Refusal{"trucks/truck0.json", "/steering/max_lock_deg", "32",
                "trucks/truck0.json: field 'steering.max_lock_deg': needs a number"},
        Refusal{"trucks/truck0.json", "/wheels/0/steered", 1,
                "trucks/truck0.json: field 'wheels[0].steered': needs true or false"},
        Refusal{"trucks/truck0.json", "/fifth_wheel_m", json::array({0, 1}),
                "trucks/truck0.json: field 'fifth_wheel_m': needs three numbers [x, y, z]"},
        Refusal{"trucks/truck0.json", "/brakes/force", 30000,
                "trucks/truck0.json: field 'brakes.force': is not a known field"},
        Refusal{"trucks/truck1.json", "/colour", "red",
                "trucks/truck1.json: field 'colour': is not a known field"},
        Refusal{"trucks/truck0.json", "/gearbox/shift_time_s", std::nullopt,
                "trucks/truck0.json: field 'gearbox.shift_time_s': is missing"},
        Refusal{"trucks/truck0.json", "/gearbox/ratios", json::array(),
                "trucks/truck0.json: field 'gearbox.ratios': has 0 entries; it needs 1 to 16"},
        Refusal{"trucks/truck0.json", "/engine/curve_rpm", json::array({600, 1000}),
                "trucks/truck0.json: field 'engine.curve_nm': needs as many points as "
                "engine.curve_rpm"},
        Refusal{"trucks/truck0.json", "/engine/curve_rpm/2", 900,
                "trucks/truck0.json: field 'engine.curve_rpm': must rise"},
        Refusal{"trucks/truck0.json", "/gearbox/downshift_rpm", 2000,
                "trucks/truck0.json: field 'gearbox.downshift_rpm': must be below "
                "gearbox.upshift_rpm, or the gears hunt"},
        Refusal{"trucks/truck2.json", "/model/cab_paint/pattern", "zebra",
                "trucks/truck2.json: field 'model.cab_paint.pattern': 'zebra' is not solid, "
                "stripes, chevrons or flames"},
        Refusal{"trucks/truck2.json", "/model/body_paint", json::array({2, 0, 0}),
                "trucks/truck2.json: field 'model.body_paint': colour values must be numbers from "
                "0 to 1"},
        Refusal{"trucks/truck0.json", "/model/parts/1/material", "gold",
                "trucks/truck0.json: field 'model.parts[1].material': 'gold' is not cab, body, "
                "glass, head_lamp, tail_lamp, reverse_lamp, marker_lamp, drl, dark, rubber, "
                "plastic, steel, alu, chrome, mirror, white, amber, red or interior"},
        Refusal{"trucks/truck0.json", "/model/parts/9/color", json::array({1, 0, 0}),
                "trucks/truck0.json: field 'model.parts[9].color': only a finish (dark, "
                "steel...) takes a colour of its own"},
        Refusal{"trucks/truck0.json", "/model/parts/4/segments", 7.5,
                "trucks/truck0.json: field 'model.parts[4].segments': needs a whole number"},
        Refusal{"trucks/truck0.json", "/model/dashboard/steering_ratio", 0,
                "trucks/truck0.json: field 'model.dashboard.steering_ratio': 0 is outside 1 to "
                "40"},
        Refusal{"trucks/truck0.json", "/model/dashboard/gauges_m", std::nullopt,
                "trucks/truck0.json: field 'model.dashboard.gauges_m': is missing"},
        Refusal{"trailers/semi_trailer.json", "/legs/from_front_m", 15,
                "trailers/semi_trailer.json: field 'legs.from_front_m': lies beyond the trailer's "
                "length (length_m)"},
        Refusal{"trailers/log.json", "/length_m", 2,
                "trailers/log.json: field 'length_m': 2 is outside 4 to 20 m"},
        Refusal{"trailers/log.json", "/wheels", json{{"axles_from_back_m", {1.6, 12.5}}},
                "trailers/log.json: field 'wheels.axles_from_back_m': lies beyond the trailer's "
                "length (length_m)"},
        Refusal{"trucks/truck2.json", "/base", "truck9",
                "trucks/truck2.json: field 'base': no file trucks/truck9.json"},
        Refusal{"trucks/truck2.json", "/base", 0,
                "trucks/truck2.json: field 'base': needs the name of a file of trucks/"},
        Refusal{"trucks/truck2.json", "/base", "truck2",
                "trucks/truck2.json: field 'base': names this file itself"},
        Refusal{"trucks/truck0.json", "/base", "truck3",
                "trucks/truck3.json: field 'base': goes round in a circle: truck0 -> truck3 -> "
                "truck0"}));

TEST_F(BrokenAssets, AMissingFileOfTheGarageOrOfAKindIsNamed) {
    fs::remove(file("trucks/truck3.json"));
    EXPECT_EQ(refusal(), "trucks/truck3.json: no such file (the garage's truck 3)");
    // Put back before the next file is removed; with two files gone, the message could be about
    // either.
    fs::copy(fs::path(HR_ASSETS_DIR) / "trucks/truck3.json", file("trucks/truck3.json"));
    fs::remove(file("trailers/log.json"));
    EXPECT_EQ(refusal(), "trailers/log.json: no such file (trailer kind 5)");
    fs::remove_all(file("trailers"));
    EXPECT_EQ(refusal(), "trailers/: no such folder");
}

TEST_F(BrokenAssets, TextThatIsNotASettingsObjectIsNamed) {
    write("trucks/truck1.json", "{\"base\": \"truck0\",");
    // Finding the text at position 0 makes this a prefix test. What follows is the JSON library's
    // own wording, which the test leaves open.
    EXPECT_EQ(refusal().rfind("trucks/truck1.json: not valid JSON: ", 0), 0u) << refusal();
    // 1e999 is well-formed JSON but too large for a double, so the parser rejects it and it is
    // reported like a syntax error.
    write("trucks/truck1.json", "{\"base\": \"truck0\", \"speed\": {\"max_kmh\": 1e999}}");
    EXPECT_EQ(refusal().rfind("trucks/truck1.json: not valid JSON: ", 0), 0u) << refusal();
    write("trucks/truck1.json", "[1, 2]");
    EXPECT_EQ(refusal(), "trucks/truck1.json: needs a JSON object {...}");
    // One byte over the limit. Blanks alone are not valid JSON either, so getting the size message
    // shows that the size is checked before the text is parsed.
    write("trucks/truck1.json", std::string(kMaxSettingsFileBytes + 1, ' '));
    EXPECT_EQ(refusal(), "trucks/truck1.json: larger than 262144 bytes");
}

TEST_F(BrokenAssets, ABaseChainDeeperThanTheLimitIsRefused) {
    // truck1 on truck0, then ten more files each on the one before.
    std::string below = "truck1";
    // Each file names the one before as its base, so deepN lies N + 2 deep: deep6 is 8 deep and
    // still allowed, deep7 is 9. The files after deep7 rest on it and must be refused with the
    // same message.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "deep" + std::to_string(i);
        write("trucks/" + name + ".json", "{\"base\": \"" + below + "\"}");
        below = name;
    }
    // truck0 is 0 deep, truck1 1, deep0 2: deep7 is the first past 8, whichever is read first.
    EXPECT_EQ(refusal(), "trucks/deep7.json: field 'base': bases more than 8 deep");
}

TEST(SettingsReader, RefusesANumberThatIsNotFinite) {
    // Built in memory because JSON text has no way to write NaN or infinity. NaN compares false
    // with both ends of a range, so a plain "below or above" test would let it through.
    const json doc = {{"speed_kmh", std::numeric_limits<double>::quiet_NaN()},
                      {"far_m", std::numeric_limits<double>::infinity()}};
    SettingsReader r("made.json", doc, true);
    float v = 0.0f;
    for (const char* key : {"speed_kmh", "far_m"}) {
        try {
            r.number(key, v, {0.0, 100.0});
            // Reached only if no exception was thrown. It records the failure without ending the
            // test, so the second key is still tried.
            ADD_FAILURE() << key << " was read as " << v;
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("made.json: field '") + key + "': is not a finite number");
        }
    }
}

TEST(SettingsReader, AnOverrideKeepsWhatItDoesNotGive) {
    // The doubled braces make an object with one key; a single pair around "force_n" and 20000
    // would make an array of two values.
    const json doc = {{"brakes", {{"force_n", 20000}}}};
    // With false as the last argument, a field that is absent is not an error, which is how a file
    // built on a base gives only its differences.
    SettingsReader r("light.json", doc, false);
    // These starting values play the part of the base's settings. Reading writes to a variable
    // only when its field is present, so force changes from 1 to 20000 and hold stays 2.
    float force = 1.0f, hold = 2.0f, max_kmh = 90.0f;
    r.section("brakes", [&](SettingsReader& b) {
        b.number("force_n", force, {0.0, 50000.0, "N"});
        b.number("hold_kmh", hold, {0.0, 10.0, "km/h"});
    });
    // Here the whole section is absent, not just a field in it, and max_kmh must still keep its
    // 90.
    r.section("speed", [&](SettingsReader& s) { s.number("max_kmh", max_kmh, {5.0, 200.0}); });
    r.finish();
    EXPECT_EQ(force, 20000.0f);
    EXPECT_EQ(hold, 2.0f);
    EXPECT_EQ(max_kmh, 90.0f);
}

}  // namespace
}  // namespace hr::test
