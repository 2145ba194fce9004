// Scene files: what loads, and how a broken file is reported.
#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "engine/scene_file.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// Feeds scene JSON to a TestWorld and checks what the engine makes of it. A scene that opens is
// read back through its objects and component fields; a broken one must make open() return false
// and leave its reason in last_load_error(). kFull serves only the first test; the later ones wrap
// small fragments of their own, each with one thing wrong, so that the message can be tied to it.
// Each case builds its own TestWorld, so nothing a failed load leaves behind reaches the next
// case.
const char* kFull = R"({
  "name": "Yard",
  "textures": {"red": {"kind": "paint", "anisotropic": true}, "blue": {"kind": "paint"}},
  "materials": {"cab": {"color": [1, 0, 0], "texture": "red"}, "body": {"texture": "blue"}},
  "sounds": {"click": {"synth": "click"}},
  "objects": [
    {"name": "Ctl", "tag": "GameController", "components": [{"type": "AllFields", "fields": {
        "obj": "Lamp", "objs": ["Lamp", "Sign", "Lamp"], "count": -7, "ratio": 0.5, "flag": true,
        "text": "Free Mode", "label": "Coins", "material": "cab", "materials": ["cab", "body"],
        "texture": "blue", "textures": ["red", "blue"], "sound": "click", "offset": [1, 2, 3],
        "source": "Speaker"}}]},
    {"name": "Lamp", "hidden": true, "position": [1, 2, 3]},
    {"name": "Sign", "children": [{"name": "Coins", "ui": {"type": "label", "text": "0",
        "anchor": "top_right", "pos": [-40, 30], "size": [300, 90], "font_size": 64}}]},
    {"name": "Speaker", "components": [{"type": "AudioSource", "fields": {"clip": "click", "volume": 0.5}}]},
    {"name": "PokeBtn", "ui": {"type": "button", "handler": "poke", "text": "Poke"}}
  ]
})";

// References are compared by pointer: a field must hold the scene's own object, texture or
// component, not a second one of the same name. Lamp is hidden in the file and is still found,
// both by the fields that name it and by find().
TEST(SceneFile, LoadsEveryKindOfFieldAndBindsButtons) {
    TestWorld w({{"Yard", kFull}});
    // The failure message checks errors() first, because taking entry 0 of an empty list would be
    // undefined.
    ASSERT_TRUE(w.engine->open("Yard")) << (w.errors().empty() ? "" : w.errors()[0]);
    Scene& s = w.scene();
    auto* c = s.find("Ctl")->get_component<AllFields>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(s.find("Ctl")->tag(), "GameController");
    EXPECT_EQ(c->obj, s.find("Lamp"));
    ASSERT_EQ(c->objs.size(), 3u);
    EXPECT_EQ(c->objs[1], s.find("Sign"));
    EXPECT_EQ(c->objs[2], s.find("Lamp")) << "lists may repeat an object";
    EXPECT_EQ(c->count, -7);
    EXPECT_FLOAT_EQ(c->ratio, 0.5f);
    EXPECT_TRUE(c->flag);
    EXPECT_EQ(c->text, "Free Mode");
    ASSERT_NE(c->label, nullptr);
    // The file gives this field the object's name, "Coins", and loading turns it into that
    // object's label widget, whose text is "0". The string field checked above it keeps its words
    // as they are.
    EXPECT_EQ(c->label->text, "0");
    EXPECT_EQ(c->label->anchor, Anchor::TopRight);
    // Two lookups in a row: the field names material "cab", and "cab" names texture "red".
    EXPECT_EQ(c->material->main_texture, s.find_texture("red"));
    EXPECT_FLOAT_EQ(c->material->color.a, 1.0f) << "a colour without alpha is opaque";
    EXPECT_TRUE(s.find_texture("red")->anisotropic);
    EXPECT_FALSE(s.find_texture("blue")->anisotropic);
    EXPECT_EQ(c->materials.at(1)->name, "body");
    EXPECT_EQ(c->textures.at(0)->name, "red");
    EXPECT_EQ(c->sound->name, "click");
    EXPECT_EQ(c->offset, glm::vec3(1, 2, 3));
    EXPECT_EQ(c->source, s.find("Speaker")->get_component<AudioSource>());
    // kFull never mentions this reference, yet the scene loads, so leaving it out is allowed.
    // Shower's target is the opposite: the "required reference not set" case below fails for it.
    EXPECT_EQ(c->maybe, nullptr);
    EXPECT_FALSE(s.find("Lamp")->shown());
    EXPECT_EQ(s.find("Lamp")->local_position(), glm::vec3(1, 2, 3));
    w.frames(1);
    // PokeBtn names a handler but no target object, so the handler is found by its name alone.
    // That works because one component here offers it; the "ambiguous handler" case below has two
    // and is refused. One press takes count from -7 to -6.
    ASSERT_TRUE(w.engine->press("poke"));
    EXPECT_EQ(c->count, -6);
}

// Each broken file must name the scene, the object and the field (or entry) that is wrong.
struct Broken {
    const char* what;
    const char* objects;  // the "objects" list
    // Pieces that must each occur somewhere in the message. Their order is not checked, so a
    // message can be reworded around them without touching the cases.
    std::vector<std::string> expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case's description;
    // without it a failing case would be shown as raw bytes.
    friend void PrintTo(const Broken& b, std::ostream* os) { *os << b.what; }
};

class BrokenScene : public ::testing::TestWithParam<Broken> {};

// Wraps the case's object list in a scene that also declares a sound "s", then opens it. The scene
// part of the message is the same for all cases and is checked here; what differs comes from the
// case's expected list.
TEST_P(BrokenScene, FailsWithAMessageNamingSceneObjectAndField) {
    const Broken& b = GetParam();
    // One operand has to be a std::string, since two character pointers cannot be joined with +.
    const std::string text = std::string(R"({"sounds": {"s": {}}, "objects": )") + b.objects + "}";
    TestWorld w({{"Broken", text}});
    EXPECT_FALSE(w.engine->open("Broken"));
    const std::string msg = w.engine->last_load_error();
    EXPECT_NE(msg.find("scene 'Broken'"), std::string::npos) << msg;
    for (const std::string& e : b.expected)
        EXPECT_NE(msg.find(e), std::string::npos) << msg;
    // No scene was open before, so a null active scene shows that the failed load did not leave a
    // half-built one in place.
    EXPECT_EQ(w.engine->active_scene(), nullptr);
}

// Apart from its one fault a case is kept valid: "unknown field" sets target properly, so only the
// misspelt entry can be refused. In "ambiguous handler" both A and B carry a Waiter, so the
// message has to point to ui.target as the way to choose. "Duplicate names" puts the second M
// under a parent, because names are unique across the whole tree and not just among siblings. A
// button's press, down and up handlers must share one component, which the Horn and Waiter pair
// breaks.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScene,
    ::testing::Values(
        Broken{
            "missing object",
            R"([{"name": "M", "components": [{"type": "Shower", "fields": {"target": "Ghost"}}]}])",
            {"object 'M'", "field 'target'", "'Ghost'"}},
        Broken{
            "missing object in a list",
            R"([{"name": "M", "components": [{"type": "AllFields", "fields": {"objs": ["M", "Nope"]}}]}])",
            {"object 'M'", "field 'objs'", "'Nope'"}},
        Broken{
            "unknown field",
            R"([{"name": "M", "components": [{"type": "Shower", "fields": {"target": "M", "tragert": "M"}}]}])",
            {"object 'M'", "field 'tragert'", "Shower"}},
        Broken{"missing handler",
               R"([{"name": "M", "components": [{"type": "Waiter"}]},
                   {"name": "Btn", "ui": {"type": "button", "handler": "play_btnn"}}])",
               {"object 'Btn'", "field 'ui.handler'", "'play_btnn'"}},
        Broken{"ambiguous handler",
               R"([{"name": "A", "components": [{"type": "Waiter"}]},
                   {"name": "B", "components": [{"type": "Waiter"}]},
                   {"name": "Btn", "ui": {"type": "button", "handler": "ping"}}])",
               {"object 'Btn'", "field 'ui.handler'", "ui.target"}},
        Broken{"required reference not set",
               R"([{"name": "M", "components": [{"type": "Shower"}]}])",
               {"object 'M'", "field 'target'", "not set"}},
        Broken{
            "wrong value type",
            R"([{"name": "M", "components": [{"type": "Waiter", "fields": {"secs": "three"}}]}])",
            {"object 'M'", "field 'secs'"}},
        Broken{
            "label field on a non-label",
            R"([{"name": "M", "components": [{"type": "AllFields", "fields": {"label": "M"}}]}])",
            {"object 'M'", "field 'label'", "not a text label"}},
        Broken{
            "missing resource",
            R"([{"name": "M", "components": [{"type": "AudioSource", "fields": {"clip": "horn"}}]}])",
            {"object 'M'", "field 'clip'", "'horn'"}},
        Broken{
            "component on the wrong object",
            R"([{"name": "M", "components": [{"type": "AllFields", "fields": {"source": "M"}}]}])",
            {"object 'M'", "field 'source'"}},
        Broken{
            "a component refuses what its fields name once the scene is loaded",
            R"([{"name": "M", "components": [{"type": "Waiter", "fields": {"next": "refused"}}]}])",
            {"object 'M'", "component 'Waiter'", "field 'next'", "'refused'"}},
        Broken{"unknown component type",
               R"([{"name": "M", "components": [{"type": "Main_Managr"}]}])",
               {"object 'M'", "'Main_Managr'"}},
        Broken{"unknown object entry",
               R"([{"name": "M", "hiden": true}])",
               {"object 'M'", "field 'hiden'"}},
        Broken{"duplicate names",
               R"([{"name": "M"}, {"name": "P", "children": [{"name": "M"}]}])",
               {"object 'M'", "two objects"}},
        Broken{"nameless object", R"([{"tag": "x"}])", {"no name"}},
        Broken{"bad ui anchor",
               R"([{"name": "M", "ui": {"type": "label", "anchor": "middle"}}])",
               {"object 'M'", "field 'ui.anchor'"}},
        Broken{"press-and-hold handler missing",
               R"([{"name": "H", "components": [{"type": "Horn"}]},
                   {"name": "Btn", "ui": {"type": "button", "down": "horn_pointer_down",
                                          "up": "horn_pointer_upp"}}])",
               {"object 'Btn'", "field 'ui.up'", "'horn_pointer_upp'"}},
        Broken{"a button's handlers on two components",
               R"([{"name": "H", "components": [{"type": "Horn"}]},
                   {"name": "W", "components": [{"type": "Waiter"}]},
                   {"name": "Btn", "ui": {"type": "button", "handler": "ping",
                                          "down": "horn_pointer_down"}}])",
               {"object 'Btn'", "field 'ui.down'", "one component"}},
        Broken{"button without handler",
               R"([{"name": "M", "ui": {"type": "button"}}])",
               {"object 'M'", "field 'ui.handler'"}},
        Broken{"bad position",
               R"([{"name": "M", "position": [1, 2]}])",
               {"object 'M'", "field 'position'"}}));

// The numbers of an object itself (its place, its widget, a material's colour) have ranges as
// component fields do, and a number too large for a double is refused by name, not by the parser.
TEST(SceneFile, TransformLayoutAndColourNumbersOutsideTheirRangesAreRefused) {
    // The index in the field name says which number is wrong: [0, -200000, 0] is reported as
    // position[1]. 1e309 is past the largest double, so it counts as not finite, while 1e308 still
    // fits and is caught by the range instead. That last case also repeats its object, and the
    // message uses the expanded name, M0, not the pattern M{n}.
    struct Case {
        std::string objects;
        std::vector<std::string> expected;
    } cases[] = {
        {R"([{"name": "M", "position": [1e309, 0, 0]}])",
         {"object 'M'", "field 'position[0]': is not a finite number"}},
        {R"([{"name": "M", "position": [0, -200000, 0]}])",
         {"object 'M'", "field 'position[1]': -200000 is outside -100000 to 100000 m"}},
        {R"([{"name": "M", "rotation": [0, 1e6, 0]}])", {"object 'M'", "field 'rotation[1]'"}},
        {R"([{"name": "M", "ui": {"type": "panel", "pos": [1e9, 0]}}])",
         {"object 'M'", "field 'ui.pos[0]'"}},
        {R"([{"name": "M", "ui": {"type": "panel", "size": [-5, 10]}}])",
         {"object 'M'", "field 'ui.size[0]'"}},
        {R"([{"name": "M", "ui": {"type": "label", "font_size": 0}}])",
         {"object 'M'", "field 'ui.font_size'"}},
        {R"([{"name": "M", "ui": {"type": "panel", "color": [2, 0, 0]}}])",
         {"object 'M'", "field 'ui.color[0]'"}},
        {R"([{"name": "M{n}", "position": [1e308, 0, 0], "repeat": {"n": [0, 2]},
              "grid": {"step": [1e308, 0, 0]}}])",
         {"object 'M0'", "field 'position[0]': 1e+308 is outside -100000 to 100000 m"}},
    };
    for (const Case& c : cases) {
        TestWorld w({{"Bad", R"({"objects": )" + c.objects + "}"}});
        EXPECT_FALSE(w.engine->open("Bad")) << c.objects;
        const std::string& error = w.engine->last_load_error();
        // rfind with position 0 can match only at the start, so this is a prefix test: the message
        // must begin with the scene.
        EXPECT_EQ(error.rfind("scene 'Bad'", 0), 0u) << error;
        for (const std::string& part : c.expected)
            EXPECT_NE(error.find(part), std::string::npos) << c.objects << ": " << error;
    }
    // A material belongs to no object, so this case stands apart from the table and looks only for
    // the field. The third colour number, index 2, is the negative one.
    TestWorld material({{"Bad", R"({"materials": {"paint": {"color": [0, 0, -1]}},
                                    "objects": []})"}});
    EXPECT_FALSE(material.engine->open("Bad"));
    EXPECT_NE(material.engine->last_load_error().find("field 'color[2]'"), std::string::npos)
        << material.engine->last_load_error();
}

// Nesting is bounded before anything walks it (copies, comparisons and dumps of JSON recurse):
// a file nested absurdly deep fails to load with a message naming it, whichever way it nests.
TEST(SceneFile, NestingTooDeepIsRefusedNamingTheFile) {
    // Writes open n times and then close n times: n = 2 with brackets gives [[]].
    const auto nested = [](int n, const std::string& open, const std::string& close) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += open;
        for (int i = 0; i < n; ++i)
            out += close;
        return out;
    };
    // Each repeat opens an object and an array, so 10,000 repeats nest 20,000 levels deep, far
    // beyond the limit of 200.
    const std::string children =
        R"({"objects": [)" + nested(10'000, R"({"name": "o", "children": [)", "]}") + "]}";
    // Depth counts wherever it occurs, even inside the value of a texture entry that would be
    // refused for other reasons.
    const std::string recipe =
        R"({"textures": {"T": {"kind": )" + nested(1'000'000, "[", "]") + R"(}}, "objects": []})";
    const std::string in_a_field =
        std::string(R"({"objects": [{"name": "W", "components": [{"type": "Waiter", )") +
        R"("fields": {"next": )" + nested(100'000, "{\"a\": ", "}") + "}}]}]}";
    // The scene text, the prefabs it may use and the start of the expected message. Only the last
    // case has a prefab: there the scene itself is shallow, so the message has to lead from scene
    // to object to prefab to reach the file at fault.
    struct Case {
        const char* name;
        std::string scene;
        TestWorld::Texts prefabs;
        std::string expected;
    } cases[] = {
        {"Children", children, {}, "scene 'Deep': not valid JSON: nested deeper than 200"},
        {"Recipe", recipe, {}, "scene 'Deep': not valid JSON: nested deeper than 200"},
        {"Field", in_a_field, {}, "scene 'Deep': not valid JSON: nested deeper than 200"},
        {"Prefab",
         R"({"objects": [{"name": "P", "prefab": "tower"}]})",
         {{"tower",
           R"({"objects": [{"name": "L", "children": [)" + nested(50'000, "[", "]") + "]}]}"}},
         "scene 'Deep', object 'P', prefab 'tower': not valid JSON: nested deeper than 200"},
    };
    for (const Case& c : cases) {
        // Start is a valid scene whose Waiter names Deep as its next one. It gives the second half
        // of each case a running scene from which to load Deep.
        TestWorld w({{"Deep", c.scene}, {"Start", R"({"objects": [{"name": "W", "components": [
                        {"type": "Waiter", "fields": {"secs": 0.1, "next": "Deep"}}]}]})"}},
                    c.prefabs);
        EXPECT_FALSE(w.engine->open("Deep")) << c.name;
        // The message is cut to 300 characters so that a failure cannot flood the test output.
        EXPECT_EQ(w.engine->last_load_error().rfind(c.expected, 0), 0u)
            << c.name << ": " << w.engine->last_load_error().substr(0, 300);
        // The same file read in the background while another scene runs.
        ASSERT_TRUE(w.engine->open("Start")) << c.name;
        // Called on the component directly, so Start needs no button. After one frame the failure
        // must already be recorded, with Start still the active scene.
        w.scene().find("W")->get_component<Waiter>()->load_next_background();
        w.frames(1);
        EXPECT_EQ(w.scene().name(), "Start") << c.name;
        EXPECT_EQ(w.engine->last_load_error().rfind(c.expected, 0), 0u) << c.name;
    }
}

// The text breaks off in the middle of an object. Nothing inside it can be named yet, so the
// scene's name is all the message has to offer.
TEST(SceneFile, NotJsonIsReportedWithTheSceneName) {
    TestWorld w({{"Bad", "{\"objects\": [ {\"name\": "}});
    EXPECT_FALSE(w.engine->open("Bad"));
    EXPECT_NE(w.engine->last_load_error().find("scene 'Bad': not valid JSON"), std::string::npos);
}

}  // namespace
}  // namespace hr::test
