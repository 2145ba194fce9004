// Prefabs in scene files: placing, overrides, names inside and outside, shared resources,
// repetition by data, and how a broken placement is reported.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/scene.hpp"
#include "engine/scene_file.hpp"
#include "support/temp_dir.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// A post with a bulb on top and a sign on the bulb; every reference points inside the prefab.
const char* kLamp = R"({
  "materials": {"Glass": {"color": [1, 1, 0.8]}},
  "objects": [{"name": "Post", "tag": "Lamp",
    "components": [{"type": "Refs", "fields": {"to": "Bulb", "count": 1, "text": "post"}}],
    "children": [{"name": "Bulb", "position": [0, 3, 0],
      "components": [{"type": "Refs", "fields": {"to": "Post", "paint": "Glass"}}],
      "children": [{"name": "Sign", "ui": {"type": "label", "text": "lamp", "pos": [1, 2]}}]}]}]
})";

// Two lamps, the second pointing its bulb at the first.
const char* kStreet = R"({"objects": [{"name": "Street", "children": [
    {"name": "Near", "prefab": "lamp", "set": {"Refs.count": 2}},
    {"name": "Far", "prefab": "lamp", "position": [0, 0, 50],
     "set": {"Refs.count": 3, "Bulb/Refs.to": "Near"}}]}]})";

// Looks an object up by its full path, such as "East/Bulb", and returns its Refs component by
// reference, so checks can read fields directly. The object must carry a Refs, as the component
// pointer is dereferenced at once.
Refs& refs(Scene& s, const std::string& name) {
    SceneObject* o = s.find(name);
    // A mistyped or unplaced name ends the test with this message, since gtest reports an escaping
    // exception as a failure, instead of a null pointer being followed.
    if (!o) throw std::runtime_error("no object " + name);
    return *o->get_component<Refs>();
}

// In a set key, the part before the slash names an object inside the prefab and the part after it
// a component's or widget's field. Without a slash the key addresses the root, so "Refs.count"
// changes the post and "Bulb/Refs.to" the bulb. East overrides all three of its objects and West
// only its root, so a value leaking between copies would show.
TEST(Prefab, PlacedTwiceEachCopyHasItsOwnObjectsAndOverridesAndReachesOutOnlyThroughSet) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "Gate"},
        {"name": "East", "prefab": "lamp", "position": [10, 0, 0],
         "set": {"Refs.count": 5, "Bulb/Refs.to": "Gate", "Sign/ui.text": "east"}},
        {"name": "West", "prefab": "lamp", "position": [-10, 0, 0], "hidden": true, "tag": "Far",
         "set": {"Refs.text": "west"}}]})"}},
                {{"lamp", kLamp}});
    // The checks below dereference objects of the scene, so a failed load must stop the test here,
    // showing the loader's own message.
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    Scene& s = w.scene();
    // A path is the placement's name plus the object's own name in the prefab, not the chain of
    // parents: Sign is a child of Bulb, yet it is found as "East/Sign".
    for (const char* n : {"East", "East/Bulb", "East/Sign", "West", "West/Bulb", "West/Sign"})
        EXPECT_NE(s.find(n), nullptr) << n;
    EXPECT_EQ(s.find("Post"), nullptr) << "the root takes the entry's name";
    // A bare inner name finds nothing from the scene, even though two bulbs exist. Each is
    // reachable only through its placement's name.
    EXPECT_EQ(s.find("Bulb"), nullptr);

    EXPECT_EQ(refs(s, "East").count, 5);
    EXPECT_EQ(refs(s, "West").count, 1) << "one copy's override leaves the other alone";
    EXPECT_EQ(refs(s, "East").text, "post");
    EXPECT_EQ(refs(s, "West").text, "west");
    EXPECT_EQ(refs(s, "East").to, s.find("East/Bulb")) << "names inside resolve to the own copy";
    EXPECT_EQ(refs(s, "West").to, s.find("West/Bulb"));
    // The bulb refers to "Post", a name no object carries once the root is renamed to "West". The
    // prefab's own name for its root must therefore still resolve inside the copy.
    EXPECT_EQ(refs(s, "West/Bulb").to, s.find("West")) << "the root's name in the prefab";
    EXPECT_EQ(refs(s, "East/Bulb").to, s.find("Gate")) << "a set value resolves where placed";
    EXPECT_EQ(s.find("East/Sign")->widget()->text, "east");
    EXPECT_EQ(s.find("West/Sign")->widget()->text, "lamp");
    EXPECT_EQ(s.find("East/Sign")->widget()->offset, glm::vec2(1, 2)) << "the rest is kept";

    // The bulb keeps its local (0, 3, 0) under a root moved to (10, 0, 0), which adds up to (10,
    // 3, 0).
    EXPECT_EQ(s.find("East/Bulb")->world_position(), glm::vec3(10, 3, 0));
    // East's entry gives no tag, so the prefab's "Lamp" stays, while West's entry replaces it with
    // "Far". The hidden flag below works from the entry in the same way.
    EXPECT_EQ(s.find("East")->tag(), "Lamp");
    EXPECT_EQ(s.find("West")->tag(), "Far");
    EXPECT_TRUE(s.find("East")->shown_self());
    EXPECT_FALSE(s.find("West")->shown_self());

    // Both placements bring a Glass of the same content, and they must end up as one material
    // rather than two.
    EXPECT_EQ(s.materials().size(), 1u);
    EXPECT_EQ(refs(s, "East/Bulb").paint, refs(s, "West/Bulb").paint) << "one material, shared";
    EXPECT_EQ(refs(s, "East/Bulb").paint, s.find_material("Glass"));
}

// Three layers give Refs.count here: the lamp says 1, the street 2 for Near and 3 for Far, and the
// scene 9 for Far alone. Near therefore ends at 2 and Far at 9.
TEST(Prefab, NestedPrefabsNameTheirObjectsByPathAndTheOutermostSetWins) {
    TestWorld w({{"S", R"({"objects": [{"name": "Main", "prefab": "street",
                           "set": {"Far/Refs.count": 9, "Near/Sign/ui.text": "near"}}]})"}},
                {{"lamp", kLamp}, {"street", kStreet}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    Scene& s = w.scene();
    EXPECT_EQ(refs(s, "Main/Near").count, 2);
    EXPECT_EQ(refs(s, "Main/Far").count, 9) << "the scene's value beats the street's";
    // The street wrote "Near" in its set for Far's bulb. The name is looked up among the street's
    // objects, which in this scene carry the prefix "Main/".
    EXPECT_EQ(refs(s, "Main/Far/Bulb").to, s.find("Main/Near")) << "resolved in the street";
    EXPECT_EQ(refs(s, "Main/Near/Bulb").to, s.find("Main/Near"));
    EXPECT_EQ(s.find("Main/Near/Sign")->widget()->text, "near");
    // The offsets add up through both prefabs: Main at the origin, Far at (0, 0, 50) and the bulb
    // at (0, 3, 0) give (0, 3, 50).
    EXPECT_EQ(s.find("Main/Far/Bulb")->world_position(), glm::vec3(0, 3, 50));
}

// Three scenes share one set of prefabs, and each gives Glass a second definition from a different
// place: a sibling prefab, the scene itself, and a prefab around the lamp.
TEST(Prefab, AResourceIsSharedWhenTheSameTheSceneRepaintsAndAnOuterPrefabWins) {
    // This street defines Glass as blue and places a lamp whose own Glass is pale yellow, so the
    // colour on the bulb tells which definition won.
    const char* repainted_street = R"({"materials": {"Glass": {"color": [0, 0, 1]}},
        "objects": [{"name": "Street", "children": [{"name": "L", "prefab": "lamp"}]}]})";
    // Glass is written here with the same values as in the lamp. The two prefabs know nothing of
    // each other, so sharing rests on equal name and content.
    const char* twin = R"({"materials": {"Glass": {"color": [1, 1, 0.8]}},
        "objects": [{"name": "Twin", "components": [{"type": "Refs", "fields": {"paint": "Glass"}}]}]})";
    TestWorld w(
        {{"Same",
          R"({"objects": [{"name": "A", "prefab": "lamp"}, {"name": "B", "prefab": "twin"}]})"},
         {"Repaint", R"({"materials": {"Glass": {"color": [1, 0, 0]}},
                     "objects": [{"name": "A", "prefab": "lamp"}]})"},
         {"Outer", R"({"objects": [{"name": "A", "prefab": "blue_street"}]})"}},
        {{"lamp", kLamp}, {"twin", twin}, {"blue_street", repainted_street}});
    ASSERT_TRUE(w.engine->open("Same")) << w.engine->last_load_error();
    EXPECT_EQ(w.scene().materials().size(), 1u);
    // Pointers are compared, not colours, so two equal but separate materials would fail.
    EXPECT_EQ(refs(w.scene(), "B").paint, refs(w.scene(), "A/Bulb").paint);

    ASSERT_TRUE(w.engine->open("Repaint")) << w.engine->last_load_error();
    // The colour is written with three numbers and read back with an alpha of 1.
    EXPECT_EQ(refs(w.scene(), "A/Bulb").paint->color, glm::vec4(1, 0, 0, 1));

    ASSERT_TRUE(w.engine->open("Outer")) << w.engine->last_load_error();
    EXPECT_EQ(refs(w.scene(), "A/L/Bulb").paint->color, glm::vec4(0, 0, 1, 1));
}

// Covers both uses of repeat: on a prefab placement, laid out in 2D with columns, and on a plain
// object with children, stepped in 3D without columns.
TEST(Repeat, CopiesFillInNamesTextsHandlersAndOverridesAndStepAlongTheirGrid) {
    const char* cell = R"({"objects": [{"name": "Cell", "ui": {"type": "button", "size": [180, 60]},
        "children": [{"name": "Caption", "ui": {"type": "label", "text": "?"}}]}]})";
    // The range of n includes both ends, so [1, 3] makes three copies. The other repeat lists hold
    // one value per copy, taken in order. The placement's "ui" is laid over that of the prefab's
    // root: it adds place, text and handler, while the button type and size come from the cell.
    TestWorld w({{"S", R"({"objects": [
        {"name": "Picker", "components": [{"type": "Refs"}]},
        {"name": "Cell{n}", "prefab": "cell", "repeat": {"n": [1, 3]},
         "ui": {"pos": [100, 50], "text": "{n}", "handler": "pick_{n}", "target": "Picker"},
         "grid": {"columns": 2, "step": [200, 0], "row_step": [0, 80], "first_cell": 1},
         "set": {"Caption/ui.text": "Level {n}"}},
        {"name": "Pin{n}", "repeat": {"n": [0, 2], "word": ["low", "mid", "high"], "size": [1, 2.5, 4]},
         "position": [0, 1, 5], "grid": {"step": [0, 0, 10]},
         "components": [{"type": "Refs", "fields": {"count": "{n}", "text": "{word} {n}",
                         "to": "Pin{n}Head", "offset": [0, "{size}", 0]}}],
         "children": [{"name": "Pin{n}Head"}]}]})"}},
                {{"cell", cell}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    Scene& s = w.scene();
    // Cell c sits in column c % 2 and row c / 2, starting from (100, 50). With first_cell 1, copy
    // 1 takes cell 1 at (100 + 200, 50), and copy 2 takes cell 2, which opens the second row at
    // (100, 50 + 80).
    const glm::vec2 at[] = {{300, 50}, {100, 130}, {300, 130}};  // cells 1, 2, 3 of two columns
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "Cell" + std::to_string(n);
        const Widget* b = s.find(name)->widget();
        EXPECT_EQ(b->text, std::to_string(n));
        EXPECT_EQ(b->handler, "pick_" + std::to_string(n));
        EXPECT_EQ(b->offset, at[n - 1]) << name;
        EXPECT_EQ(b->size, glm::vec2(180, 60));
        EXPECT_EQ(s.find(name + "/Caption")->widget()->text, "Level " + std::to_string(n));
    }
    w.frames(1);
    // The press goes by the filled-in handler name, and the button's target is Picker, so the
    // number must arrive in that object's Refs.
    ASSERT_TRUE(w.engine->press("pick_2"));
    EXPECT_EQ(refs(s, "Picker").picked, 2);

    // These repeat the scene's "word" and "size" lists in the same order; change them together.
    const char* words[] = {"low", "mid", "high"};
    const float sizes[] = {1.0f, 2.5f, 4.0f};
    for (int n = 0; n < 3; ++n) {
        const std::string name = "Pin" + std::to_string(n);
        // Without columns or first_cell, copy n is simply n steps from the first place: z is 5, 15
        // and 25.
        EXPECT_EQ(s.find(name)->local_position(), glm::vec3(0, 1, 5 + 10 * n));
        EXPECT_EQ(refs(s, name).count, n) << "\"{n}\" alone gives the number";
        EXPECT_EQ(refs(s, name).text, std::string(words[n]) + " " + std::to_string(n));
        // The placeholder is filled in before the reference is resolved, so each pin points at its
        // own head, as Pin1 does at "Pin1Head".
        EXPECT_EQ(refs(s, name).to, s.find(name + "Head"));
        // A placeholder inside a list also becomes a number: for Pin1, [0, "{size}", 0] gives (0,
        // 2.5, 0).
        EXPECT_EQ(refs(s, name).offset, glm::vec3(0, sizes[n], 0));
    }
}

TEST(Prefab, NestingUpToTheBoundLoadsAndPrefabsComeFromTheFolderBesideTheScenes) {
    // 64 levels, the deepest allowed.
    std::string deep = R"({"name": "L64"})";
    // Wraps from the inside out: L64 is the innermost object, and the last pass puts L1 around
    // everything as the single root.
    for (int i = 63; i >= 1; --i)
        deep = R"({"name": "L)" + std::to_string(i) + R"(", "children": [)" + deep + "]}";
    TempDir dir;
    std::filesystem::create_directories(dir.path / "scenes");
    std::filesystem::create_directories(dir.path / "prefabs");
    // Each stream is a temporary that closes at the end of its statement, so the files are fully
    // written before the library reads the folder.
    std::ofstream(dir.path / "scenes" / "Deep.json")
        << R"({"objects": [{"name": "T", "prefab": "tower"}]})";
    std::ofstream(dir.path / "prefabs" / "tower.json") << R"({"objects": [)" + deep + "]}";
    // This file really exists where "../Deep" would lead from the prefabs folder. The lookup below
    // must therefore fail because of the name, not because nothing is there.
    std::ofstream(dir.path / "Deep.json") << R"({"objects": [{"name": "Top"}]})";
    SceneLibrary lib = SceneLibrary::from_folder(dir.path / "scenes");
    EXPECT_TRUE(lib.prefab_text("tower"));
    EXPECT_FALSE(lib.prefab_text("../Deep")) << "a prefab's name is never a path";
    EXPECT_FALSE(lib.prefab_text("nothing"));

    // The library is moved into the world, so the direct prefab_text checks have to come before
    // this.
    TestWorld w(std::move(lib));
    ASSERT_TRUE(w.engine->open("Deep")) << w.engine->last_load_error();
    // The root L1 is renamed to T by its placement, while the deepest object keeps its own name
    // under that prefix.
    EXPECT_NE(w.scene().find("T/L64"), nullptr);
}

// Each broken placement must name the scene, the prefabs on the way, the object and the field.
struct BrokenPlacement {
    const char* what;
    std::string objects;  // the scene's "objects" list
    TestWorld::Texts prefabs;
    // Fragments that must each appear somewhere in the message; their order is not checked.
    std::vector<std::string> expected;
    // gtest finds this by argument-dependent lookup and prints the case's description where it
    // would otherwise dump the struct's bytes.
    friend void PrintTo(const BrokenPlacement& b, std::ostream* os) { *os << b.what; }
};

// Text of a chain of objects L1 to L<levels>, each the only child of the one before. With 1 the
// loop does not run and a lone L1 results; the cases below pass 65, one level past the bound.
std::string nested_children(int levels) {
    std::string o = R"({"name": "L)" + std::to_string(levels) + R"("})";
    for (int i = levels - 1; i >= 1; --i)
        o = R"({"name": "L)" + std::to_string(i) + R"(", "children": [)" + o + "]}";
    return o;
}

class BrokenPrefab : public ::testing::TestWithParam<BrokenPlacement> {};

TEST_P(BrokenPrefab, FailsWithAMessageNamingSceneprefabObjectAndField) {
    const BrokenPlacement& b = GetParam();
    // Copied because the parameter is const and the lamp is added to the list. Cases can thus
    // place "lamp" without listing it themselves.
    TestWorld::Texts prefabs = b.prefabs;
    prefabs.emplace_back("lamp", kLamp);
    // The case's text is spliced in as it stands, so it must be a complete JSON list, brackets
    // included.
    TestWorld w({{"Broken", R"({"objects": )" + b.objects + "}"}}, prefabs);
    EXPECT_FALSE(w.engine->open("Broken"));
    const std::string msg = w.engine->last_load_error();
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the message begins with the scene's name.
    EXPECT_EQ(msg.rfind("scene 'Broken'", 0), 0u) << msg;
    for (const std::string& e : b.expected)
        EXPECT_NE(msg.find(e), std::string::npos) << "wants: " << e << "\n got: " << msg;
    // A failed load must not leave a half-built scene active.
    EXPECT_EQ(w.engine->active_scene(), nullptr);
}

// Body refers to "Ctrls", which the rig does not hold. Two cases use it, one with an object of
// that name in the scene and one without, and both must fail: a prefab's own references never
// reach outside it.
const char* kRig = R"({"objects": [{"name": "Rig", "children": [
    {"name": "Body", "components": [{"type": "Refs", "fields": {"to": "Ctrls"}}]}]}]})";

// Objects are named by their full path after placement, so the rig's Body is reported as
// 'Truck/Body'. Errors in a repeat quote the unfilled name, such as 'C{n}', as they concern the
// entry and not one copy. A prefab cycle is reported as the chain that closes it, "ping > pong >
// ping".
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenPrefab,
    ::testing::Values(
        BrokenPlacement{"a reference of the prefab's own to a name it does not hold",
                        R"([{"name": "Truck", "prefab": "truck"}])",
                        {{"truck", kRig}},
                        {"scene 'Broken', prefab 'truck' placed as 'Truck', object 'Truck/Body', "
                         "component 'Refs': field 'to' names a missing object 'Ctrls'"}},
        BrokenPlacement{"a prefab naming an object of the scene that places it",
                        R"([{"name": "Ctrls"}, {"name": "Truck", "prefab": "truck"}])",
                        {{"truck", kRig}},
                        {"prefab 'truck' placed as 'Truck'", "object 'Truck/Body'", "'Ctrls'"}},
        BrokenPlacement{"a missing prefab",
                        R"([{"name": "Truck", "prefab": "truk"}])",
                        {},
                        {"object 'Truck'", "field 'prefab'", "missing prefab 'truk'"}},
        BrokenPlacement{
            "a prefab placing a missing prefab",
            R"([{"name": "Main", "prefab": "street"}])",
            {{"street",
              R"({"objects": [{"name": "S", "children": [{"name": "X", "prefab": "lamp2"}]}]})"}},
            {"prefab 'street' placed as 'Main'", "object 'Main/X'", "field 'prefab'", "'lamp2'"}},
        BrokenPlacement{"a prefab's name that is a path",
                        R"([{"name": "T", "prefab": "../scenes/Broken"}])",
                        {},
                        {"object 'T'", "field 'prefab'", "not a prefab's name"}},
        BrokenPlacement{
            "a set field the component does not have",
            R"([{"name": "E", "prefab": "lamp", "set": {"Bulb/Refs.cont": 2}}])",
            {},
            {"prefab 'lamp' placed as 'E'", "object 'E/Bulb'", "component 'Refs'", "field 'cont'"}},
        BrokenPlacement{
            "a set value naming a missing object where placed",
            R"([{"name": "E", "prefab": "lamp", "set": {"Refs.to": "Nowhere"}}])",
            {},
            {"prefab 'lamp' placed as 'E'", "object 'E'", "field 'to'", "'Nowhere'", "set where"}},
        BrokenPlacement{"a set key naming an object the prefab lacks",
                        R"([{"name": "E", "prefab": "lamp", "set": {"Bulb2/Refs.count": 2}}])",
                        {},
                        {"prefab 'lamp' placed as 'E'", "'Bulb2/Refs.count'", "no object 'Bulb2'"}},
        BrokenPlacement{"a set key naming a component the object lacks",
                        R"([{"name": "E", "prefab": "lamp", "set": {"Bulb/Shower.target": "E"}}])",
                        {},
                        {"object 'E/Bulb'", "no component 'Shower'"}},
        BrokenPlacement{"a set key without a component",
                        R"([{"name": "E", "prefab": "lamp", "set": {"count": 2}}])",
                        {},
                        {"object 'E'", "field 'set'", "'count'"}},
        BrokenPlacement{"a widget field set on an object without a widget",
                        R"([{"name": "E", "prefab": "lamp", "set": {"Bulb/ui.text": "x"}}])",
                        {},
                        {"object 'E/Bulb'", "'Bulb/ui.text'", "no widget"}},
        BrokenPlacement{
            "a prefab placing itself",
            R"([{"name": "A", "prefab": "loop"}])",
            {{"loop",
              R"({"objects": [{"name": "R", "children": [{"name": "Again", "prefab": "loop"}]}]})"}},
            {"prefab 'loop' placed as 'A'", "object 'A/Again'", "places itself: loop > loop"}},
        BrokenPlacement{
            "prefabs placing each other",
            R"([{"name": "A", "prefab": "ping"}])",
            {{"ping",
              R"({"objects": [{"name": "R", "children": [{"name": "P", "prefab": "pong"}]}]})"},
             {"pong",
              R"({"objects": [{"name": "R", "children": [{"name": "Q", "prefab": "ping"}]}]})"}},
            {"prefab 'pong' placed as 'A/P'", "places itself: ping > pong > ping"}},
        BrokenPlacement{"objects nested too deep in a prefab",
                        R"([{"name": "T", "prefab": "tower"}])",
                        {{"tower", std::string(R"({"objects": [)") + nested_children(65) + "]}"}},
                        {"prefab 'tower' placed as 'T'", "object 'T/L65'", "deeper than 64"}},
        BrokenPlacement{"objects nested too deep in the scene",
                        "[" + nested_children(65) + "]",
                        {},
                        {"object 'L65'", "deeper than 64"}},
        BrokenPlacement{
            "a conflict between two prefabs' resources",
            R"([{"name": "A", "prefab": "lamp"}, {"name": "B", "prefab": "blue"}])",
            {{"blue",
              R"({"materials": {"Glass": {"color": [0, 0, 1]}}, "objects": [{"name": "B"}]})"}},
            {"prefab 'blue' placed as 'B'", "material 'Glass'", "prefab 'lamp'"}},
        BrokenPlacement{"a prefab with two roots",
                        R"([{"name": "A", "prefab": "two"}])",
                        {{"two", R"({"objects": [{"name": "X"}, {"name": "Y"}]})"}},
                        {"object 'A'", "prefab 'two'", "one root object"}},
        BrokenPlacement{
            "a name with a slash", R"([{"name": "A/B"}])", {}, {"object 'A/B'", "field 'name'"}},
        BrokenPlacement{"a repeat value list of the wrong length",
                        R"([{"name": "C{n}", "repeat": {"n": [1, 3], "word": ["a", "b"]}}])",
                        {},
                        {"object 'C{n}'", "field 'repeat.word'", "one value per copy (3)"}},
        BrokenPlacement{"too many copies",
                        R"([{"name": "C{n}", "repeat": {"n": [1, 5000]}}])",
                        {},
                        {"object 'C{n}'", "field 'repeat.n'", "1000"}},
        BrokenPlacement{
            "a grid without the first copy's place",
            R"([{"name": "C{n}", "repeat": {"n": [1, 2]}, "grid": {"step": [0, 0, 5]}}])",
            {},
            {"object 'C{n}'", "field 'grid'", "'position'"}},
        BrokenPlacement{"a name no repeat value fills in",
                        R"([{"name": "C{m}", "repeat": {"n": [1, 2]}}])",
                        {},
                        {"object 'C{m}'", "field 'name'", "no repeat value"}},
        BrokenPlacement{"copies with the same name",
                        R"([{"name": "C", "repeat": {"n": [1, 2]}}])",
                        {},
                        {"object 'C'", "two objects"}}));

// Numbering far from zero (found by fuzzing: the count of copies, the difference of the ends,
// overflowed) is refused like any other numbering out of range.
TEST(Repeat, NumberingFarFromZeroIsRefusedNamingTheField) {
    // The first pair starts at the smallest signed 64-bit number and the second ends at the
    // largest unsigned one. The third spans only two copies, so it must be refused for the size of
    // its numbers, not for their count. The last also runs downwards.
    for (const char* n : {"[-9223372036854775808, 5]", "[0, 18446744073709551615]",
                          "[-2000000000, -1999999999]", "[9223372036854775807, 5]"}) {
        // The pair is pasted in without quotes, so the parser sees real numbers at the edge of
        // their range.
        TestWorld w(
            {{"S", std::string(R"({"objects": [{"name": "C{n}", "repeat": {"n": )") + n + "}}]}"}});
        EXPECT_FALSE(w.engine->open("S")) << n;
        EXPECT_NE(w.engine->last_load_error().find("field 'repeat.n' needs two whole numbers"),
                  std::string::npos)
            << n << ": " << w.engine->last_load_error();
    }
}

}  // namespace
}  // namespace hr::test
