// The check of a world's levels: a small world that holds, and broken copies of it, one fault
// each, that show every check can fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene.hpp"
#include "levels/level_check.hpp"
#include "levels/levels_components.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// Flat land and one road east along z = 0, which climbs 5 m between x = 30 and x = 100; level 4
// starts at x = -200, picks up at x = -50 and delivers at x = 200, all facing +x (so their right,
// where the waiting trailers stand, is +z). Props are 2 m crates placed at [x, z, yaw].
struct LittleWorld {
    // "roads" lists the roads the ground is levelled to. Main climbs to 5 m over land that is 0 m
    // high, so it has to be listed; the case below that empties the list gets a report about the
    // ground under it.
    std::string terrain = R"({"size": 600, "resolution": 151, "max_height": 0, "roads": ["Main"]})";
    // Points are [x, y, z]. The ramp rises 5 m in 70 m, which is 0.5 m over 7 m, just the climb
    // the last fault case shows level 4 to need, so a gentler ramp could turn the sound world into
    // a faulty one. The road runs 50 m past both the start and the destination.
    std::string main = R"([[-250, 0, 0], [0, 0, 0], [30, 0, 0], [100, 5, 0], [130, 5, 0],
                           [250, 5, 0]])";
    std::string extra_roads;  // more road objects, each with a leading comma
    std::string level = "Level4";
    std::string start = "[-200, 0, 0]";
    std::string pickup = "[-50, 0, 0]";
    // Its height is 5 because the road stays at 5 m from x = 100 on. A case that flattens the road
    // has to bring this down to 0 as well.
    std::string destination = "[200, 5, 0]";
    std::string vias = "[]";
    std::string props;  // Scenery placements of a 2 m box that stops a truck
    std::string marks;  // the same, in the level's own marks
    // Splices the fields into the scene's JSON as they are, so positions, points and placements
    // must already be valid JSON. Empty props leave out the whole "Props" object; empty marks
    // leave "Marks" with no children.
    std::string text() const {
        // The box is 2 m high with its centre 1 m up, so its underside lies at the height of the
        // placement. The name passed in is the one a report quotes for the obstacle.
        const auto block = [](const std::string& name, const std::string& placements) {
            return R"({"name": ")" + name + R"(", "components": [{"type": "Scenery", "fields": {
                "parts": [{"shape": "box", "size_m": [2, 2, 2], "position_m": [0, 1, 0],
                           "material": "M", "collider": true}],
                "placements": )" +
                   placements + "}}]}";
        };
        return R"({"materials": {"M": {"color": [1, 1, 1, 1]}}, "objects": [
            {"name": "Ground", "components": [{"type": "Terrain", "fields": )" +
               terrain + R"(}]},
            {"name": "Main", "components": [{"type": "Road", "fields": {"points": )" +
               main + "}}]}" + extra_roads + (props.empty() ? "" : ", " + block("Props", props)) +
               R"(, {"name": ")" + level + R"(", "components": [{"type": "LevelRoute", "fields": {
                "start": "Start", "pickup": "Pickup", "destination": "Destination",
                "via_to_pickup": )" +
               vias + R"(}}],
             "children": [
                {"name": "Start", "position": )" +
               start + R"(, "rotation": [0, 90, 0]},
                {"name": "Pickup", "position": )" +
               pickup + R"(, "rotation": [0, 90, 0]},
                {"name": "Destination", "position": )" +
               destination + R"(, "rotation": [0, 90, 0]},
                {"name": "Marks", "hidden": true, "children": [)" +
               (marks.empty() ? "" : block("Cones", marks)) + "]}]}]}";
    }
};

// A scene that does not load comes back as one problem line, so a mistake in the JSON fails a test
// with the loader's own reason. The level components are registered before the scene that uses
// them is opened.
std::vector<std::string> problems_of(const LittleWorld& world) {
    TestWorld w({{"S", world.text()}});
    register_levels_components(w.registry);
    if (!w.engine->open("S")) return {"does not load: " + w.engine->last_load_error()};
    return check_levels(w.scene());
}

// No problems give an empty string, so comparing with "" makes a failing test print the whole
// report.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST(LevelCheck, TheLittleWorldHoldsTogether) {
    const LittleWorld world;
    EXPECT_EQ(joined(problems_of(world)), "");
    // Another level's marks in the way do not count; a world prop off the road does not either,
    // nor one in a yard that meets no road.
    LittleWorld two = world;
    // The first crate is 30 m to the side of Main; the second stands in the middle of the Yard
    // added below, which is 60 m from Main.
    two.props = "[[0, 30, 0], [0, -60, 0]]";
    // Side carries a complete second level at z = 100. The crate in that level's marks stands at x
    // = 0, z = 0, squarely on level 4's route, yet only level 2's own route is held against it.
    // Neither new road is in the terrain's "roads", which does no harm as both lie at 0 m on flat
    // land.
    two.extra_roads = R"(, {"name": "Side", "components": [{"type": "Road", "fields": {
          "points": [[-250, 0, 100], [250, 0, 100]]}}]},
        {"name": "Yard", "components": [{"type": "Road", "fields": {
          "points": [[-30, 0, -60], [30, 0, -60]], "width": 20}}]},
        {"name": "Level2", "components": [{"type": "LevelRoute", "fields": {
          "start": "L2Start", "pickup": "L2Pickup", "destination": "L2Destination"}}],
         "children": [
          {"name": "L2Start", "position": [-200, 0, 100], "rotation": [0, 90, 0]},
          {"name": "L2Pickup", "position": [-50, 0, 100], "rotation": [0, 90, 0]},
          {"name": "L2Destination", "position": [200, 0, 100], "rotation": [0, 90, 0]},
          {"name": "L2Marks", "hidden": true, "components": [{"type": "Scenery", "fields": {
            "placements": [[0, 0, 0]], "parts": [{"shape": "box", "size_m": [2, 2, 2],
            "material": "M", "collider": true}]}}]}]})";
    EXPECT_EQ(joined(problems_of(two)), "");
}

TEST(LevelCheck, EachFaultIsReportedNamingTheLevelAndWhatIsWrong) {
    struct Case {
        const char* fault;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // world it is given.
        void (*change)(LittleWorld&);
        // Compared as the start of a report line, so a case can stop short of measured figures it
        // does not pin down.
        const char* line;  // what the report holds
    };
    // Obstacle cases differ mainly in where the crate stands along the road: x = -198 is at the
    // start, x = -75 is 25 m behind the pick-up, and x = -50, z = 8 is beside it on the right, in
    // the waiting trailers' bay.
    const Case cases[] = {
        {"start off the road", [](LittleWorld& w) { w.start = "[-200, 0, 20]"; },
         "Level4: start (-200.0, 0.0, 20.0) is not on a road (20.0 m from the centre line of "
         "'Main', half its width is 4.0)"},
        {"pick-up in the air", [](LittleWorld& w) { w.pickup = "[-50, 3, 0]"; },
         "Level4: pickup (-50.0, 3.0, 0.0) is 3.0 m off the height of road 'Main'"},
        {"a via in a field", [](LittleWorld& w) { w.vias = "[[-120, 0, 11]]"; },
         "Level4: via_to_pickup[0] (-120.0, 0.0, 11.0) is not on a road"},
        {"destination on a road of its own",
         [](LittleWorld& w) {
             // Island lies at z = 100 and touches no other road. The destination moves onto it, so
             // the point itself is on a road and what fails is the way there.
             w.extra_roads = R"(, {"name": "Island", "components": [{"type": "Road",
                 "fields": {"points": [[100, 0, 100], [300, 0, 100]]}}]})";
             w.destination = "[200, 0, 100]";
         },
         "Level4: no route: no way from pickup to destination"},
        {"a crate on the start", [](LittleWorld& w) { w.props = "[[-198, 1.2, 0]]"; },
         "Level4: the truck at the start is blocked by 'Props'"},
        {"a crate where the trailers appear", [](LittleWorld& w) { w.props = "[[-75, -0.5, 0]]"; },
         "Level4: the rig at the pickup is blocked by 'Props'"},
        {"a crate in the destination's bay", [](LittleWorld& w) { w.props = "[[205, 4.5, 0]]"; },
         "Level4: the destination's bay is blocked by 'Props'"},
        {"a crate on the road", [](LittleWorld& w) { w.props = "[[60, 2, 0]]"; },
         "Level4: the route passes through 'Props'"},
        {"the level's own cone on the road", [](LittleWorld& w) { w.marks = "[[60, 2, 0]]"; },
         "Level4: the route passes through 'Cones'"},
        {"a crate in the waiting trailers' bay", [](LittleWorld& w) { w.props = "[[-50, 8, 0]]"; },
         "Level4: the waiting trailers' bay is blocked by 'Props'"},
        {"a bay on a hillside",
         [](LittleWorld& w) {
             // Main stays in "roads", so the hills trouble the land beside the road, where the
             // trailers wait.
             w.terrain = R"({"size": 600, "resolution": 301, "max_height": 40, "feature_m": 60,
                             "shoulder": 6, "roads": ["Main"]})";
         },
         "Level4: the waiting trailers' bay is not level"},
        {"a pick-up too near the road's end",
         [](LittleWorld& w) {
             // Main begins at x = -250, so a pick-up at -230 has only 20 m of road behind it. The
             // start moves to -245 to stay behind the pick-up.
             w.start = "[-245, 0, 0]";
             w.pickup = "[-230, 0, 0]";
         },
         "Level4: the road behind the pickup is not straight for the rig"},
        {"a corner",
         [](LittleWorld& w) {
             // The road turns through 90 degrees within 8 m each way, and the destination moves
             // onto the stretch after the corner.
             w.main = "[[-250, 0, 0], [100, 0, 0], [108, 0, 8], [108, 0, 250]]";
             w.destination = "[108, 0, 200]";
         },
         "Level4: a curve of"},
        {"a wall to climb",
         [](LittleWorld& w) { w.main = "[[-250, 0, 0], [0, 0, 0], [60, 12, 0], [250, 12, 0]]"; },
         "Level4: a grade of"},
        {"a road the ground is not levelled to",
         [](LittleWorld& w) {
             w.terrain = R"({"size": 600, "resolution": 151, "max_height": 0, "roads": []})";
         },
         "world: the ground under road 'Main' at"},
        {"a crate on a road no level drives",
         [](LittleWorld& w) {
             // Lane ends at x = -140, z = 0, on Main, unlike the Yard of the sound world, which
             // meets no road and whose crate is accepted.
             w.extra_roads = R"(, {"name": "Lane", "components": [{"type": "Road",
                 "fields": {"points": [[-100, 0, -100], [-140, 0, 0]]}}]})";
             w.terrain = R"({"size": 600, "resolution": 151, "max_height": 0,
                             "roads": ["Main", "Lane"]})";
             // Halfway along Lane: x is midway between -100 and -140, z between -100 and 0. Level
             // 4 keeps to Main, so the report is filed under "world".
             w.props = "[[-120, -50, 0]]";
         },
         "world: 'Props' stands on road 'Lane' at"},
        {"level 4 without a climb",
         [](LittleWorld& w) {
             w.main = "[[-250, 0, 0], [250, 0, 0]]";
             w.destination = "[200, 0, 0]";
         },
         "Level4: no climb of 0.5 m over 7.0 m on the route (the most is 0.0 m)"},
    };
    // Every case starts from a fresh sound world, so faults do not add up.
    for (const Case& c : cases) {
        LittleWorld world;
        c.change(world);
        const std::vector<std::string> problems = problems_of(world);
        bool found = false;
        // Searching backwards from position 0 can match only at the start of the line. One
        // matching line is enough; a change may cause other reports too.
        for (const std::string& p : problems)
            found |= p.rfind(c.line, 0) == 0;
        EXPECT_TRUE(found) << c.fault << ": expected a line starting\n  " << c.line
                           << "\nbut the report is\n"
                           << joined(problems);
    }
}

// The same flat road that fails as level 4 passes here with nothing but the level's name changed.
TEST(LevelCheck, LevelsBeforeTheFourthNeedNoClimb) {
    LittleWorld world;
    world.main = "[[-250, 0, 0], [250, 0, 0]]";
    world.destination = "[200, 0, 0]";
    world.level = "Level3";
    EXPECT_EQ(joined(problems_of(world)), "");
}

TEST(RouteSummary, MeasuresLengthClimbGradeAndCurves) {
    // A quarter circle of 30 m radius, then a straight that climbs 1 m in 10 m.
    Route r;
    r.found = true;
    // Steps of 3 degrees from 0 to 90: the arc leaves the origin heading along +x and ends at x =
    // 30, z = 30, heading along +z.
    for (int i = 0; i <= 30; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 60.0f;
        r.points.push_back({30.0f * std::sin(a), 0.0f, 30.0f - 30.0f * std::cos(a)});
    }
    // Starts at 1 because the arc's last point already is the foot of the straight; 0 would repeat
    // it.
    for (int i = 1; i <= 20; ++i)
        r.points.push_back({30.0f, static_cast<float>(i) * 0.3f, 30.0f + 3.0f * i});
    const RouteSummary s = summarize(r);
    // Length is measured on the flat: 47.1 m of arc and 60 m of straight. Along the slope the
    // straight would be 60.3 m, outside the tolerance.
    EXPECT_NEAR(s.length_m, 30.0f * 3.14159265f / 2.0f + 60.0f, 0.2f);
    // The climb is the most gained over 7 m, here 7 x 0.1; the ascent below is the whole rise, 20
    // steps of 0.3 m.
    EXPECT_NEAR(s.climb_m, 0.7f, 0.01f);
    EXPECT_NEAR(s.steepest_grade, 0.1f, 0.001f);
    EXPECT_NEAR(s.tightest_radius_m, 30.0f, 0.5f);
    EXPECT_NEAR(s.ascent_m, 6.0f, 0.01f);
}

}  // namespace
}  // namespace hr::test
