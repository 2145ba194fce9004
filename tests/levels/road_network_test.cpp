// The roads as a network a truck drives: where roads meet, the shortest way, the points a level
// adds to its way, and what cannot be reached.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <memory>
#include <string>

#include "engine/road.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "levels/level_route.hpp"
#include "levels/levels_components.hpp"
#include "levels/road_network.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// A little road map (x east, z north), all at height 0 but the bridge:
//   Main    a straight road along z = 0 from x = -300 to x = 300;
//   Detour  leaves Main at x = -120 at a slant, bulges to z = 60, rejoins it at x = 120;
//   Cross   crosses Main square on at x = 50 (and the detour near z = 55);
//   Bridge  passes over Main at x = 150, 6 m up;
//   Spur    ends on Main square on at x = -50, from the south;
//   Ring    a roundabout of 30 m radius at (0, 300), not joined to the rest.
struct RoadMap {
    std::vector<std::unique_ptr<Road>> roads;
    const Road& add(std::vector<glm::vec3> points, bool closed = false) {
        auto r = std::make_unique<Road>();
        r->points = std::move(points);
        r->closed = closed;
        roads.push_back(std::move(r));
        return *roads.back();
    }
    RoadMap() {
        add({{-300, 0, 0}, {300, 0, 0}});
        add({{-120, 0, 0}, {-80, 0, 10}, {-40, 0, 60}, {40, 0, 60}, {80, 0, 10}, {120, 0, 0}});
        add({{50, 0, -100}, {50, 0, 100}});
        add({{150, 6, -100}, {150, 6, 100}});
        add({{-50, 0, -150}, {-50, 0, 0}});
        std::vector<glm::vec3> ring;
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 6.0f;
            ring.push_back({30.0f * std::cos(a), 0.0f, 300.0f + 30.0f * std::sin(a)});
        }
        add(ring, true);
    }
    RoadNetwork network() const {
        std::vector<const Road*> list;
        for (const auto& r : roads)
            list.push_back(r.get());
        return RoadNetwork(list);
    }
};

RouteStop stop(const char* name, glm::vec3 p) {
    return {name, p, {}};
}
RouteStop heading(const char* name, glm::vec3 p, glm::vec2 dir) {
    return {name, p, glm::normalize(dir)};
}

float length(const Route& r) {
    float sum = 0.0f;
    for (std::size_t i = 1; i < r.points.size(); ++i)
        sum += glm::distance(r.points[i - 1], r.points[i]);
    return sum;
}

// What every route found must be: points on the centre lines at the roads' heights, evenly
// spaced, the start first and the pick-up where it is.
void expect_on_the_roads(const RoadMap& map, const Route& r, glm::vec3 start, glm::vec3 pickup) {
    ASSERT_TRUE(r.found);
    ASSERT_GE(r.points.size(), 2u);
    EXPECT_LT(glm::distance(r.points.front(), start), 0.05f);
    ASSERT_LT(r.pickup, r.points.size());
    EXPECT_LT(glm::distance(r.points[r.pickup], pickup), 0.05f);
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        const glm::vec3& p = r.points[i];
        float best = 1e9f, height = 0.0f;
        for (const auto& road : map.roads) {
            const Road::Nearest n = road->nearest(p.x, p.z);
            if (n.distance < best) best = n.distance, height = n.height;
        }
        EXPECT_LT(best, 0.05f) << i;
        EXPECT_NEAR(p.y, height, 0.05f) << i;
        if (i > 0) {
            EXPECT_LE(glm::distance(r.points[i - 1], p), kRouteStepM + 1e-3f) << i;
            EXPECT_GT(glm::distance(r.points[i - 1], p), 0.5f) << "no repeated points, " << i;
        }
    }
}

TEST(RoadNetwork, RoadsMeetWhereAnEndLiesOnAnotherAndWhereTheyCrossAtOneHeight) {
    const RoadMap map;
    const std::vector<glm::vec3> junctions = map.network().junctions();
    const auto has = [&](glm::vec3 p, float within) {
        for (const glm::vec3& j : junctions) {
            if (glm::distance(j, p) < within) return true;
        }
        return false;
    };
    EXPECT_TRUE(has({-120, 0, 0}, 0.5f)) << "the detour leaves Main";
    EXPECT_TRUE(has({120, 0, 0}, 0.5f)) << "and rejoins it";
    EXPECT_TRUE(has({50, 0, 0}, 0.5f)) << "Cross crosses Main";
    EXPECT_TRUE(has({50, 0, 55}, 5.0f)) << "and the detour";
    EXPECT_TRUE(has({-50, 0, 0}, 0.5f)) << "the spur ends on Main";
    EXPECT_FALSE(has({150, 0, 0}, 10.0f)) << "the bridge passes over";
    EXPECT_EQ(junctions.size(), 5u);
}

TEST(RoadNetwork, TheShortestWayIsTakenAndTheViasOfALevelAreHonoured) {
    const RoadMap map;
    const RoadNetwork net = map.network();
    const glm::vec3 start{-250, 0, 0}, end{250, 0, 0};
    // Straight along Main.
    std::string why;
    const Route direct =
        net.route({heading("start", start, {1, 0}), stop("destination", end)}, 1, &why);
    expect_on_the_roads(map, direct, start, end);
    EXPECT_NEAR(length(direct), 500.0f, 1.0f) << why;
    // Through a point by the detour's crest: longer, and it passes the point (put on the road).
    const glm::vec3 via{0, 0, 60};
    const glm::vec3 crest = net.nearest(via.x, via.z)->point;
    EXPECT_GT(crest.z, 60.0f) << "the spline bulges past its points";
    const Route round = net.route(
        {heading("start", start, {1, 0}), stop("via", via), stop("destination", end)}, 1, &why);
    expect_on_the_roads(map, round, start, crest);
    EXPECT_GT(length(round), 540.0f);
    EXPECT_LT(length(round), 600.0f);
    // Through the detour to a pick-up past its far end, the pick-up passed going east.
    const Route looped =
        net.route({heading("start", start, {1, 0}), stop("via", via),
                   heading("pickup", {200, 0, 0}, {1, 0}), stop("destination", {250, 0, 0})},
                  2, &why);
    expect_on_the_roads(map, looped, start, {200, 0, 0});
}

TEST(RoadNetwork, ATruckNeverTurnsBackNorTurnsSquareOntoAnotherRoad) {
    const RoadMap map;
    const RoadNetwork net = map.network();
    std::string why;
    // Heading west from the start leads to Main's dead end.
    const Route west = net.route(
        {heading("start", {-250, 0, 0}, {-1, 0}), stop("destination", {250, 0, 0})}, 1, &why);
    EXPECT_FALSE(west.found);
    EXPECT_TRUE(west.points.empty());
    EXPECT_EQ(why, "no way from start to destination");
    // Up the spur, Main can only be crossed, not turned onto.
    const Route turn = net.route(
        {heading("start", {-50, 0, -140}, {0, 1}), stop("destination", {250, 0, 0})}, 1, &why);
    EXPECT_FALSE(turn.found);
    // Straight over a crossing is fine.
    const Route over = net.route(
        {heading("start", {50, 0, -90}, {0, 1}), stop("destination", {50, 0, 90})}, 1, &why);
    expect_on_the_roads(map, over, {50, 0, -90}, {50, 0, 90});
    EXPECT_NEAR(length(over), 180.0f, 0.5f);
    // A pick-up that the way passes only going the wrong way.
    const Route wrong =
        net.route({heading("start", {-250, 0, 0}, {1, 0}), heading("pickup", {0, 0, 0}, {-1, 0}),
                   stop("destination", {250, 0, 0})},
                  1, &why);
    EXPECT_FALSE(wrong.found);
    EXPECT_EQ(why, "no way from start to pickup (it is reached only going the wrong way)");
}

TEST(RoadNetwork, UnreachableAndOffRoadPointsAreReportedByName) {
    const RoadMap map;
    const RoadNetwork net = map.network();
    std::string why;
    const Route island = net.route(
        {heading("start", {-250, 0, 0}, {1, 0}), stop("destination", {30, 0, 300})}, 1, &why);
    EXPECT_FALSE(island.found);
    EXPECT_EQ(why, "no way from start to destination");
    const Route field =
        net.route({heading("start", {-250, 0, 0}, {1, 0}), stop("via_to_pickup[0]", {0, 0, -60}),
                   stop("destination", {250, 0, 0})},
                  1, &why);
    EXPECT_FALSE(field.found);
    EXPECT_EQ(why, "via_to_pickup[0] is not near any road");
}

TEST(RoadNetwork, ARingIsDrivenRoundToAPointJustBehindTheStart) {
    const RoadMap map;
    const RoadNetwork net = map.network();
    // On the ring's east side heading north (anticlockwise seen from above), to a point 10 m
    // back: all the way round.
    std::string why;
    const glm::vec3 start{30, 0, 300};
    const float back = 10.0f / 30.0f;
    const glm::vec3 end{30.0f * std::cos(back), 0.0f, 300.0f - 30.0f * std::sin(back)};
    const Route round =
        net.route({heading("start", start, {0, 1}), stop("destination", end)}, 1, &why);
    ASSERT_TRUE(round.found) << why;
    EXPECT_NEAR(length(round), 2.0f * 3.14159265f * 30.0f - 10.0f, 3.0f);
}

// The level's component: its points are scene objects, the truck faces their +Z, and the way is
// worked out once.
TEST(LevelRouteComponent, WorksTheWayOutFromTheScenesRoadsOnceAndKeepsIt) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "Main", "components": [{"type": "Road", "fields": {
            "points": [[-300, 2, 0], [0, 2, 0], [300, 8, 0]]}}]},
        {"name": "Level", "components": [{"type": "LevelRoute", "fields": {
            "start": "Start", "pickup": "Pickup", "destination": "Destination",
            "via_to_destination": [[200, 0, 3]]}}],
         "children": [
            {"name": "Start", "position": [-250, 2, 0], "rotation": [0, 90, 0]},
            {"name": "Pickup", "position": [-100, 2, 0.5], "rotation": [0, 90, 0]},
            {"name": "Destination", "position": [250, 7, 0]}]}]})"}});
    register_levels_components(w.registry);
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const LevelRoute& level = *w.scene().find("Level")->get_component<LevelRoute>();
    ASSERT_EQ(level.stops().size(), 4u);
    EXPECT_EQ(level.pickup_stop(), 1u);
    const Route& route = level.route();
    ASSERT_TRUE(route.found) << level.problem();
    EXPECT_TRUE(level.problem().empty());
    EXPECT_NEAR(route.points.front().x, -250.0f, 0.05f);
    EXPECT_NEAR(route.points.back().x, 250.0f, 0.05f);
    EXPECT_NEAR(route.points[route.pickup].x, -100.0f, 0.05f);
    EXPECT_NEAR(route.points[route.pickup].z, 0.0f, 0.05f) << "put on the centre line";
    // Asked again, the same route, even once the pick-up has moved.
    w.scene().find("Pickup")->set_local_position({-50, 2, 0});
    EXPECT_EQ(&level.route(), &route);
    EXPECT_NEAR(level.route().points[level.route().pickup].x, -100.0f, 0.05f);

    // Facing the other way (yaw -90: the truck's +Z points west), the start leads nowhere.
    TestWorld back({{"S", R"({"objects": [
        {"name": "Main", "components": [{"type": "Road", "fields": {
            "points": [[-300, 2, 0], [300, 2, 0]]}}]},
        {"name": "Level", "components": [{"type": "LevelRoute", "fields": {
            "start": "Start", "pickup": "Pickup", "destination": "Destination"}}],
         "children": [
            {"name": "Start", "position": [-250, 2, 0], "rotation": [0, -90, 0]},
            {"name": "Pickup", "position": [-100, 2, 0], "rotation": [0, 90, 0]},
            {"name": "Destination", "position": [250, 2, 0]}]}]})"}});
    register_levels_components(back.registry);
    ASSERT_TRUE(back.engine->open("S")) << back.engine->last_load_error();
    const LevelRoute& wrong = *back.scene().find("Level")->get_component<LevelRoute>();
    EXPECT_FALSE(wrong.route().found);
    EXPECT_EQ(wrong.problem(), "no way from start to pickup");
}

}  // namespace
}  // namespace hr::test
