// Scene semantics: start order, showing and hiding, scene loads, triggers.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/scene.hpp"
#include "support/temp_dir.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// Runs small scenes frame by frame and judges them by the Journal, where test components write
// lines such as start:B@0: event, object, frame. Frames count from 0, a line's index gives its
// place in the order, and -1 means it is absent. The tests act between calls to frames(), by
// hiding, moving or pressing, and then look at which lines came and when. Build lists, random
// numbers and web addresses are checked directly, without the Journal.
TEST(StartOrder, ObjectShownDuringAStartStepStartsAfterThatStepBeforeItsFirstUpdate) {
    // A shows B (hidden in the file) from its start; C starts in the same step as A.
    TestWorld w({{"S", R"({"objects": [
        {"name": "A", "components": [{"type": "Shower", "fields": {"target": "B"}}]},
        {"name": "B", "hidden": true, "components": [{"type": "Probe"}]},
        {"name": "C", "components": [{"type": "Probe"}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);
    const int a = Journal::index_of("start:A@0");
    const int c = Journal::index_of("start:C@0");
    const int b = Journal::index_of("start:B@0");
    const int b_update = Journal::index_of("update:B@0");
    // An absent line has index -1, which would pass as smaller than anything, so a and b are
    // asserted before they are compared. c needs no assert of its own: being greater than a proves
    // it was found.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0) << "B must start in the frame it was shown";
    EXPECT_LT(a, c);
    EXPECT_LT(c, b) << "B started inside the step that showed it";
    EXPECT_LT(b, b_update);
    EXPECT_LT(Journal::index_of("shown:B@0"), b);
}

// Frame 0's start step is already over when A's update shows B, so B neither starts nor updates in
// that frame. Both come in frame 1, the start first.
TEST(StartOrder, ObjectShownDuringAnUpdateStartsNextFrameBeforeItsUpdate) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "A", "components": [{"type": "Shower", "fields": {"target": "B", "in_update": true}}]},
        {"name": "B", "hidden": true, "components": [{"type": "Probe"}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);
    EXPECT_TRUE(Journal::has("show-in-update:A@0"));
    EXPECT_EQ(Journal::index_of("start:B"), -1);
    EXPECT_EQ(Journal::index_of("update:B"), -1);
    w.frames(1);
    EXPECT_LT(Journal::index_of("start:B@1"), Journal::index_of("update:B@1"));
    // Rules out the case where the comparison above held only because the start line was missing
    // and gave -1.
    ASSERT_GE(Journal::index_of("start:B@1"), 0);
}

// An object counts as shown only if its own flag and those of its parents allow it. Hiding P
// therefore hides Kid without changing Kid's flag, and showing P brings back Kid but not OffKid,
// which is hidden in its own right.
TEST(Visibility, HiddenParentHidesChildrenAndStartRunsOnceEver) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "P", "children": [
          {"name": "Kid", "components": [{"type": "Probe", "fields": {"log_updates": false}}]},
          {"name": "OffKid", "hidden": true, "components": [{"type": "Probe"}]}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);
    SceneObject& p = *w.scene().find("P");
    SceneObject& kid = *w.scene().find("Kid");
    SceneObject& off = *w.scene().find("OffKid");
    // Hidden and shown again with no frame in between. Frame 0 has already run, so the journal
    // stamps this with the coming frame, which is why hidden:Kid@1 is expected below.
    p.hide();
    EXPECT_FALSE(kid.shown());
    EXPECT_TRUE(kid.shown_self()) << "the child's own flag is untouched";
    p.show();
    EXPECT_TRUE(kid.shown());
    EXPECT_FALSE(off.shown()) << "a hidden child stays hidden when its parent is shown";
    w.frames(1);
    // Counts exact copies of the frame 0 line; the check for start:Kid@1 then covers a second
    // start caused by being shown again.
    const auto starts = std::count(Journal::lines.begin(), Journal::lines.end(), "start:Kid@0");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Journal::index_of("start:Kid@1"), -1);
    EXPECT_TRUE(Journal::has("hidden:Kid@1"));
    EXPECT_EQ(Journal::index_of("shown:OffKid"), -1);
    EXPECT_EQ(Journal::index_of("hidden:OffKid"), -1) << "it never was shown";
}

// The first two frames are 0 and 1. The object is hidden for 2, 3 and 4, and shown again in time
// for 5, so updates resume at once but the missed ones are not made up.
TEST(Visibility, HiddenObjectsGetNoUpdates) {
    TestWorld w({{"S", R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(2);
    w.scene().find("A")->hide();
    w.frames(3);
    w.scene().find("A")->show();
    w.frames(1);
    EXPECT_TRUE(Journal::has("update:A@1"));
    for (int f = 2; f <= 4; ++f)
        EXPECT_FALSE(Journal::has("update:A@" + std::to_string(f)));
    EXPECT_TRUE(Journal::has("update:A@5"));
}

// Both buttons act on W, whose next scene is Second: one loads it plainly, the other in the
// background. W's wait of 1 s would end at frame 60, which gives the load test a routine to cut
// short.
const char* kFirst = R"({"objects": [
    {"name": "W", "components": [{"type": "Waiter", "fields": {"secs": 1, "next": "Second"}}]},
    {"name": "Later", "components": [{"type": "Probe"}]},
    {"name": "Go", "ui": {"type": "button", "pos": [-300, 0], "handler": "load_next"}},
    {"name": "GoBg", "ui": {"type": "button", "pos": [300, 0], "handler": "load_next_background"}}]})";
// Also used as the plain valid scene wherever a test needs a file that simply loads.
const char* kSecond = R"({"objects": [{"name": "New", "components": [{"type": "Probe"}]}]})";

// The parameter is the handler to press, so both ways of loading must meet the same expectations.
class SceneLoad : public ::testing::TestWithParam<const char*> {};

TEST_P(SceneLoad, TakesEffectAtTheEndOfTheFrameAndEndsTheOldScenesRoutines) {
    // The request comes from inside a frame (an update of "W" would do as well as a routine):
    // press before frame 10, then a load must not replace the scene before that frame ends.
    TestWorld w({{"First", kFirst}, {"Second", kSecond}});
    ASSERT_TRUE(w.engine->open("First"));
    w.frames(10);
    ASSERT_TRUE(w.engine->press(GetParam()));
    EXPECT_EQ(w.engine->active_name(), "First") << "a load never happens inside the call";
    w.frames(1);  // frame 10: the old scene still runs all of it
    EXPECT_TRUE(Journal::has("update:Later@10"));
    EXPECT_EQ(w.engine->active_name(), "Second");
    // Scenes take their build index from their order in the TestWorld list, counted from 0.
    EXPECT_EQ(w.engine->active_build_index(), 1);
    // First holds a single Probe, on Later. The one on New is alive in the running scene and must
    // not be counted.
    EXPECT_EQ(Probe::destroyed, 1) << "the old scene's components are gone";
    // Runs frames 11 to 130, well past frame 60, where the old wait would have ended. The frame
    // count goes on across the load, so New starts in frame 11 and not in a new frame 0.
    w.frames(120);
    EXPECT_EQ(Journal::index_of("wait-end"), -1) << "the old scene's routine resumed";
    EXPECT_TRUE(Journal::has("start:New@11"));
    EXPECT_TRUE(w.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(PlainAndBackground, SceneLoad,
                         ::testing::Values("load_next", "load_next_background"));

// The load is asked for before frame 1 and the scene then runs to frame 70, long enough for W's
// wait to end at frame 60 as if nothing had happened. Exactly one error means the failed load is
// reported once and not again each frame.
TEST(SceneLoadFailure, AMissingSceneLeavesTheCurrentOneRunningAndSaysWhy) {
    TestWorld w({{"First", R"({"objects": [
        {"name": "W", "components": [{"type": "Waiter", "fields": {"secs": 1, "next": "Nowhere"}}]},
        {"name": "Go", "ui": {"type": "button", "handler": "load_next"}}]})"}});
    ASSERT_TRUE(w.engine->open("First"));
    w.frames(1);
    ASSERT_TRUE(w.engine->press("load_next"));
    w.frames(70);
    EXPECT_EQ(w.engine->active_name(), "First");
    EXPECT_TRUE(Journal::has("wait-end:W@60"));
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_NE(w.errors()[0].find("'Nowhere'"), std::string::npos);
}

// With two scenes, index 1 is the last and index 2 is past the end. Names are held to a stricter
// rule than existing: a scene is read from NAME.json in its folder, so a name with a slash could
// reach outside it.
TEST(SceneLoad, ByBuildIndexAndNamesThatArePathsAreRefused) {
    TestWorld w({{"First", kSecond}, {"Second", kSecond}});
    ASSERT_TRUE(w.engine->open(1));
    EXPECT_EQ(w.engine->active_name(), "Second");
    EXPECT_FALSE(w.engine->open(2));
    EXPECT_FALSE(w.engine->open("../First"));
    EXPECT_FALSE(SceneLibrary::valid_name("../etc/passwd"));
    EXPECT_FALSE(SceneLibrary::valid_name("a/b"));
    EXPECT_TRUE(SceneLibrary::valid_name("MainMenu"));
}

// A build list that is wrong names the file and the entry, and is no build list at all: the game
// then says why there is no first scene instead of only that there is none.
TEST(BuildList, AListThatCannotBeReadNamesTheFileAndTheEntry) {
    // Entries are counted from 0, and the message quotes the offending value as it stands in the
    // file.
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {R"({"scenes": ["First", 3]})", "'scenes' entry 1 (3) is not a scene's name"},
        {R"({"scenes": ["First", "../First"]})", "'scenes' entry 1 (\"../First\") is not"},
        {R"({"scenes": [null, "First"]})", "'scenes' entry 0 (null) is not"},
        {R"({"scenes": ["First", "Nowhere"]})",
         "'scenes' entry 1 names 'Nowhere', which has no Nowhere.json"},
        {R"({"scenes": "First"})", R"(needs {"scenes": ["NAME", ...]})"},
        {R"({"scene": ["First"]})", R"(needs {"scenes": ["NAME", ...]})"},
        {R"({"scenes": ["First"], "order": 1})", "unknown entry 'order'"},
        {R"({"scenes": []})", "'scenes' holds 1 to 256 names, not 0"},
        {R"({"scenes": ["First")", "not valid JSON"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // from_folder reads it. The same goes for build.json.
        std::ofstream(dir.path / "First.json") << kSecond;
        std::ofstream(dir.path / "build.json") << c.text;
        SceneLibrary lib = SceneLibrary::from_folder(dir.path);
        // The message must start with the full path of the list, and the check on open(0) below
        // expects the same text again inside its brackets.
        const std::string file = (dir.path / "build.json").string() + ": ";
        EXPECT_EQ(lib.error().rfind(file, 0), 0u) << c.text << ": " << lib.error();
        EXPECT_NE(lib.error().find(c.why), std::string::npos) << c.text << ": " << lib.error();
        EXPECT_TRUE(lib.build_list().empty()) << c.text;

        // The library is moved into the world, so the checks on lib itself have to come before
        // this line.
        TestWorld w(std::move(lib));
        // Nothing has been opened yet: a bad list is logged as soon as the world is set up.
        ASSERT_EQ(w.errors().size(), 1u) << c.text;
        EXPECT_NE(w.errors()[0].find(c.why), std::string::npos) << w.errors()[0];
        EXPECT_FALSE(w.engine->open(0));
        EXPECT_EQ(w.engine->last_load_error().rfind("no scene at build index 0 (" + file, 0), 0u)
            << w.engine->last_load_error();
        EXPECT_TRUE(w.engine->open("First")) << "its scenes still open by name";
    }
    TempDir good;
    std::ofstream(good.path / "First.json") << kSecond;
    // Naming a scene twice is allowed, and the list keeps both entries in order.
    std::ofstream(good.path / "build.json") << R"({"scenes": ["First", "First"]})";
    EXPECT_EQ(SceneLibrary::from_folder(good.path).build_list(),
              (std::vector<std::string>{"First", "First"}));
}

// The AllFields component needs its references filled in, or the scene would not load; most of the
// objects and resources here exist only for that.
TEST(Press, OnlyShownButtonsCanBePressed) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "C", "components": [{"type": "AllFields", "fields": {
            "obj": "C", "label": "L", "material": "m", "texture": "t", "sound": "s", "source": "A"}}]},
        {"name": "A", "components": [{"type": "AudioSource", "fields": {"clip": "s"}}]},
        {"name": "L", "ui": {"type": "label", "text": "hi"}},
        {"name": "Panel", "hidden": true, "children": [
            {"name": "Poke", "ui": {"type": "button", "handler": "poke"}}]}],
      "textures": {"t": {}}, "materials": {"m": {"texture": "t"}}, "sounds": {"s": {}}})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);
    auto* c = w.scene().find("C")->get_component<AllFields>();
    EXPECT_FALSE(w.engine->press("poke")) << "its panel is hidden";
    EXPECT_FALSE(w.engine->press("no_such_handler"));
    // Showing the parent is enough for its button to be pressable, with no frame in between.
    w.scene().find("Panel")->show();
    EXPECT_TRUE(w.engine->press("poke"));
    EXPECT_EQ(c->count, 1);
}

// A body put straight inside a volume, kept there, then moved out; and one that drives through.
TEST(Triggers, EntryAndExitComeOncePerCrossing) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "Truck", "position": [-20, 0, 0], "components": [
            {"type": "Probe", "fields": {"log_updates": false}},
            {"type": "RigidBody", "fields": {"size": [2, 2, 6]}}]},
        {"name": "Pickup", "tag": "pickup", "position": [0, 0, 0], "components": [
            {"type": "TriggerVolume", "fields": {"size": [8, 4, 8]}},
            {"type": "Probe", "fields": {"log_updates": false}}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    SceneObject& truck = *w.scene().find("Truck");
    // Matches the start of a line, so the frame can be left off and "enter" alone counts every
    // entry. In enter[Pickup]:Truck the brackets hold the other party, and the name after the
    // colon is the object whose component heard it.
    auto count = [](const std::string& prefix) {
        return std::count_if(Journal::lines.begin(), Journal::lines.end(),
                             [&](auto& l) { return l.rfind(prefix, 0) == 0; });
    };
    w.frames(5);
    EXPECT_EQ(count("enter"), 0);

    // Entry depends on a change from outside to inside: 60 frames of standing still must add no
    // second line.
    truck.set_world_position({0, 0, 0});  // teleported inside
    w.frames(60);                         // and standing still there
    EXPECT_EQ(count("enter[Pickup]:Truck"), 1);
    EXPECT_EQ(count("enter[Truck]:Pickup"), 1) << "the volume's own components hear it too";
    EXPECT_EQ(count("exit"), 0);

    truck.set_world_position({-20, 0, 0});
    w.frames(3);
    EXPECT_EQ(count("exit[Pickup]:Truck"), 1);

    // Starts the counts afresh, since the lines of the first entry and exit would otherwise be
    // added to those of the drive.
    Journal::clear();
    // 41 positions from x = -20 to x = 20. A step of 1 m is small beside the volume's size of 8,
    // so the truck spends several frames inside before it leaves on the far side.
    for (int i = 0; i <= 40; ++i) {  // drive through at 1 m a frame
        truck.set_world_position({-20.0f + static_cast<float>(i), 0, 0});
        w.frames(1);
    }
    EXPECT_EQ(count("enter[Pickup]:Truck"), 1);
    EXPECT_EQ(count("exit[Pickup]:Truck"), 1);
    EXPECT_LT(Journal::index_of("enter[Pickup]:Truck"), Journal::index_of("exit[Pickup]:Truck"));
}

// Zone sits around the truck from the start, which already counts as an entry in frame 0. It is
// hidden for frames 2 and 3 and shown before frame 4, where the truck is reported as entering
// anew. Code that pairs entries with exits must therefore not rely on an exit when a volume is
// hidden.
TEST(Triggers, AHiddenVolumeIsForgottenWithoutAnExit) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "Truck", "components": [{"type": "Probe", "fields": {"log_updates": false}},
                                         {"type": "RigidBody"}]},
        {"name": "Zone", "components": [{"type": "TriggerVolume", "fields": {"size": [4, 4, 4]}}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(2);
    ASSERT_TRUE(Journal::has("enter[Zone]:Truck@0"));
    w.scene().find("Zone")->hide();
    w.frames(2);
    w.scene().find("Zone")->show();
    w.frames(2);
    EXPECT_EQ(Journal::index_of("exit"), -1);
    EXPECT_TRUE(Journal::has("enter[Zone]:Truck@4")) << "shown again with the truck inside";
}

TEST(Transforms, ChildFollowsItsParentsPositionAndYaw) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "P", "position": [10, 0, 0], "rotation": [0, 90, 0], "children": [
            {"name": "K", "position": [0, 0, -5]}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    SceneObject& k = *w.scene().find("K");
    // Yaw 90 degrees about +y turns -z into -x: the child sits 5 m to the parent's -x side.
    const glm::vec3 p = k.world_position();
    EXPECT_NEAR(p.x, 5.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    // Takes a world position, so the parent's place and yaw have to be undone: the matching local
    // position is (0, 2, -10), which the yaw turns to (-10, 2, 0) and the parent's x = 10 brings
    // to (0, 2, 0). Reading it back tests both directions.
    k.set_world_position({0, 2, 0});
    const glm::vec3 q = k.world_position();
    EXPECT_NEAR(q.x, 0.0f, 1e-4f);
    EXPECT_NEAR(q.y, 2.0f, 1e-4f);
    EXPECT_NEAR(q.z, 0.0f, 1e-4f);
}

// B comes before A in the file, so A's update in frame 1 shows that the frame went on past the
// exception. Two frames give two errors: the component is not switched off after its first
// failure.
TEST(Hooks, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    struct Bad : Component {
        static void reflect(Reflect<Bad>&) {}
        void update() override { throw std::runtime_error("no fuel"); }
    };
    TestWorld w({{"S", R"({"objects": [{"name": "B", "components": [{"type": "Bad"}]},
                                       {"name": "A", "components": [{"type": "Probe"}]}]})"}});
    // The type must be registered before the scene is opened, because an unknown component type
    // makes the load fail.
    w.registry.add<Bad>("Bad");
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(2);
    EXPECT_TRUE(Journal::has("update:A@1"));
    ASSERT_EQ(w.errors().size(), 2u);
    EXPECT_NE(w.errors()[0].find("object 'B', Bad.update failed: no fuel"), std::string::npos);
}

TEST(Random, RangeExcludesTheUpperBoundAndReachesEveryValue) {
    Random r(42);
    std::array<int, 6> seen{};
    for (int i = 0; i < 6000; ++i) {
        const int v = r.range(0, 6);
        // Checked with ASSERT so that a value out of range ends the test before it is used as an
        // index.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int n : seen)
        EXPECT_GT(n, 800);  // about 1000 each
    // An empty range gives back its lower bound.
    EXPECT_EQ(r.range(5, 5), 5);
    // Equal seeds must give equal sequences, which is what makes a run repeatable.
    Random a(9), b(9);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

TEST(Device, OnlyWebAddressesAreHandedToTheSystem) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/x?y=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n--new-window", false},
        {"-e https://example.org", false},
        {"", false},
    };
    Log log(false);
    Device d(4000, log);
    std::vector<std::string> handed;
    // Stands in for the system and always reports success, so a false from open_url comes from the
    // address check. The list shows that a refused address was never handed on, not merely
    // reported as failed.
    d.set_url_opener([&](const std::string& u) {
        handed.push_back(u);
        return true;
    });
    for (const Case& c : cases) {
        handed.clear();
        EXPECT_EQ(d.open_url(c.url), c.opened) << c.url;
        EXPECT_EQ(handed.size(), c.opened ? 1u : 0u) << c.url;
    }
}

}  // namespace
}  // namespace hr::test
