// What scene files say about the world: cameras, meshes, terrain and roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <memory>
#include <string>

#include "engine/camera.hpp"
#include "engine/mesh.hpp"
#include "engine/road_index.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/terrain.hpp"
#include "engine/ui.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

SceneObject& find(Scene& scene, const std::string& name) {
    SceneObject* o = scene.find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
}

TEST(ActiveCamera, HighestPriorityShownCameraWinsAndHidingItFallsBack) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "Chase", "components": [{"type": "Camera", "fields": {"priority": 1}}]},
        {"name": "Cab", "hidden": true,
         "components": [{"type": "Camera", "fields": {"priority": 5, "fov_deg": 75}}]},
        {"name": "Plain", "components": [{"type": "Camera"}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);
    Scene& s = w.scene();
    ASSERT_NE(active_camera(s), nullptr);
    EXPECT_EQ(active_camera(s)->object().name(), "Chase");
    find(s, "Cab").show();
    EXPECT_EQ(active_camera(s)->object().name(), "Cab");
    EXPECT_FLOAT_EQ(active_camera(s)->fov_deg, 75.0f);
    find(s, "Cab").hide();
    find(s, "Chase").hide();
    EXPECT_EQ(active_camera(s)->object().name(), "Plain");
    find(s, "Plain").hide();
    EXPECT_EQ(active_camera(s), nullptr);
}

TEST(MeshRendererField, UnknownShapeIsLoggedWhenItStarts) {
    TestWorld w({{"S", R"({"materials": {"Red": {"color": [1, 0, 0, 1]}}, "objects": [
        {"name": "Crate", "components": [{"type": "MeshRenderer",
            "fields": {"shape": "box", "size": [2, 1, 3], "material": "Red"}}]},
        {"name": "Blob", "components": [{"type": "MeshRenderer", "fields": {"shape": "blob"}}]}]})"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    w.frames(1);
    const auto* crate = find(w.scene(), "Crate").get_component<MeshRenderer>();
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->size, glm::vec3(2, 1, 3));
    ASSERT_NE(crate->material, nullptr);
    EXPECT_EQ(crate->material->name, "Red");
    const auto errors = w.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'blob'"), std::string::npos) << errors[0];
}

TEST(RoadField, PointListsLoadAndBadOnesNameTheField) {
    struct Case {
        const char* points;
        bool loads;
    };
    const Case cases[] = {
        {"[[0, 1, 0], [10, 2, 0]]", true}, {"[]", true},         {"[[0, 1]]", false},
        {"[[0, 1, \"x\"]]", false},        {"[0, 1, 2]", false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"objects": [{"name": "R", "components": [
            {"type": "Road", "fields": {"points": )") +
                                 c.points + "}}]}]}";
        TestWorld w({{"S", text}});
        EXPECT_EQ(w.engine->open("S"), c.loads) << c.points;
        if (!c.loads) {
            EXPECT_NE(w.engine->last_load_error().find("'points'"), std::string::npos)
                << w.engine->last_load_error();
        }
    }
}

TEST(UiLayout, AnchorsPlaceWidgetsInsideTheirParentPanel) {
    // A 1000x500 panel centred on the screen holds one button per case.
    TestWorld w({{"S", R"({"objects": [
        {"name": "Panel", "ui": {"type": "panel", "anchor": "center", "size": [1000, 500]},
         "children": [
            {"name": "TL", "ui": {"type": "panel", "anchor": "top_left", "pos": [10, 20], "size": [100, 50]}},
            {"name": "BR", "ui": {"type": "panel", "anchor": "bottom_right", "pos": [-10, -20], "size": [100, 50]}},
            {"name": "C", "ui": {"type": "panel", "anchor": "center", "size": [100, 50]}},
            {"name": "All", "ui": {"type": "panel", "anchor": "stretch"}},
            {"name": "Plain"}]}]})"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    struct Case {
        const char* name;
        glm::vec2 min, size;
    };
    const Case cases[] = {
        {"Panel", {460, 290}, {1000, 500}}, {"TL", {470, 310}, {100, 50}},
        {"BR", {1350, 720}, {100, 50}},     {"C", {910, 515}, {100, 50}},
        {"All", {460, 290}, {1000, 500}},   {"Plain", {460, 290}, {1000, 500}},
    };
    for (const Case& c : cases) {
        const UiRect r = layout_rect(find(w.scene(), c.name));
        EXPECT_EQ(r.min, c.min) << c.name;
        EXPECT_EQ(r.size, c.size) << c.name;
    }
    EXPECT_TRUE(layout_rect(find(w.scene(), "TL")).contains({470, 310}));
    EXPECT_FALSE(layout_rect(find(w.scene(), "TL")).contains({570, 310}));
}

class TerrainTest : public ::testing::Test {
  protected:
    // A 200 m square with 20 m hills and a straight road at height 3 along x, through z = 0.
    TestWorld w{{{"S", R"({"objects": [
        {"name": "Ground", "position": [10, 0, 0], "components": [{"type": "Terrain", "fields": {
            "size": 200, "resolution": 101, "max_height": 20, "seed": 4, "shoulder": 10,
            "roads": ["Road"]}}]},
        {"name": "Road", "components": [{"type": "Road", "fields": {
            "points": [[-90, 3, 0], [110, 3, 0]], "width": 8}}]}]})"}}};
    const Terrain* terrain = nullptr;
    void SetUp() override {
        ASSERT_TRUE(w.engine->open("S"));
        w.frames(1);
        terrain = find(w.scene(), "Ground").get_component<Terrain>();
        ASSERT_NE(terrain, nullptr);
    }
};

TEST_F(TerrainTest, GroundIsLevelledUnderTheRoadAndHillyAwayFromIt) {
    // On the road (terrain at x = 10, so local x = world x - 10) the ground sits just below it.
    for (float x : {-60.0f, -10.0f, 0.0f, 37.5f, 80.0f}) {
        EXPECT_NEAR(terrain->height_at(x - 10.0f, 0.0f), 3.0f, 0.1f) << x;
        EXPECT_NEAR(terrain->height_at(x - 10.0f, 4.0f), 3.0f, 0.1f) << x;
    }
    // Away from it the hills vary.
    float lo = 1e9f, hi = -1e9f;
    for (float x = -90.0f; x <= 90.0f; x += 7.0f) {
        const float h = terrain->height_at(x, 70.0f);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    EXPECT_GT(hi - lo, 2.0f);
    EXPECT_LE(terrain->max_sample(), 20.0f);
    EXPECT_GE(terrain->min_height(), 0.0f);
}

TEST_F(TerrainTest, HeightsAreRepeatableAndInterpolateBetweenSamples) {
    const std::vector<float> first = terrain->heights();
    ASSERT_EQ(first.size(), 101u * 101u);
    TestWorld again{{{"S", R"({"objects": [
        {"name": "Ground", "position": [10, 0, 0], "components": [{"type": "Terrain", "fields": {
            "size": 200, "resolution": 101, "max_height": 20, "seed": 4, "shoulder": 10,
            "roads": ["Road"]}}]},
        {"name": "Road", "components": [{"type": "Road", "fields": {
            "points": [[-90, 3, 0], [110, 3, 0]], "width": 8}}]}]})"}}};
    ASSERT_TRUE(again.engine->open("S"));
    EXPECT_EQ(find(again.scene(), "Ground").get_component<Terrain>()->heights(), first);

    // At a grid point the height is the sample; halfway along a cell edge, the mean of its ends.
    const float step = terrain->spacing();
    EXPECT_FLOAT_EQ(step, 2.0f);
    const auto at = [&](int ix, int iz) { return first[static_cast<std::size_t>(iz * 101 + ix)]; };
    EXPECT_FLOAT_EQ(terrain->height_at(-100.0f + 30 * step, -100.0f + 80 * step), at(30, 80));
    EXPECT_NEAR(terrain->height_at(-100.0f + 30.5f * step, -100.0f + 80 * step),
                (at(30, 80) + at(31, 80)) / 2, 1e-4);
    // Outside the square: the nearest edge.
    EXPECT_FLOAT_EQ(terrain->height_at(-500.0f, -100.0f), at(0, 0));
}

// Whatever a body's position has become (physics blown up to infinity or not a number), reading
// the ground under it gives a height of the ground, never an index outside the samples.
TEST_F(TerrainTest, AnyPositionReadsAHeightOfTheGround) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> places[] = {
        {nan, 0.0f}, {0.0f, nan},     {nan, nan},          {inf, -inf},
        {-inf, inf}, {1e30f, -1e30f}, {-3.4e38f, 3.4e38f}, {nan, inf},
    };
    for (const auto& [x, z] : places) {
        const float h = terrain->height_at(x, z);
        EXPECT_GE(h, terrain->min_height()) << x << ", " << z;
        EXPECT_LE(h, terrain->max_sample()) << x << ", " << z;
    }
    EXPECT_FLOAT_EQ(terrain->height_at(inf, -inf), terrain->height_at(1e6f, -1e6f));
}

// A road that bends through three points: the ground and the road's nearest point follow the
// spline the ribbon is drawn along, not the straight lines between the points (which lie up to
// several metres off it in the bend).
TEST(RoadCentreLine, GroundIsLevelledUnderTheSplineOfABend) {
    TestWorld w({{"S", R"({"objects": [
        {"name": "Ground", "components": [{"type": "Terrain", "fields": {
            "size": 300, "resolution": 151, "max_height": 30, "seed": 9, "roads": ["Bend"]}}]},
        {"name": "Bend", "components": [{"type": "Road", "fields": {
            "points": [[-100, 5, -60], [0, 5, 40], [100, 5, -60]], "width": 8}}]}]})"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const Road& road = *find(w.scene(), "Bend").get_component<Road>();
    const Terrain& terrain = *find(w.scene(), "Ground").get_component<Terrain>();
    const std::vector<glm::vec3>& line = road.centre_line();
    ASSERT_GT(line.size(), 100u);
    EXPECT_EQ(line.front(), glm::vec3(-100, 5, -60));
    EXPECT_EQ(line.back(), glm::vec3(100, 5, -60));
    float furthest_from_polyline = 0.0f;
    for (std::size_t i = 1; i < line.size(); ++i) {
        EXPECT_LE(glm::distance(line[i - 1], line[i]), kCentreLineStepM * 1.05f);
        const glm::vec3& p = line[i];
        // The straight legs between the points: z = 40 - |x|.
        const float to_leg = std::abs(std::abs(p.x) + p.z - 40.0f) / std::sqrt(2.0f);
        furthest_from_polyline = std::max(furthest_from_polyline, to_leg);
        EXPECT_LT(road.nearest(p.x, p.z).distance, 1e-3f);
        // Across the road and a metre beyond its edge the ground lies just under it.
        const glm::vec2 dir = glm::normalize(glm::vec2(p.x - line[i - 1].x, p.z - line[i - 1].z));
        for (float across : {-5.0f, 0.0f, 5.0f}) {
            const float x = p.x - dir.y * across, z = p.z + dir.x * across;
            EXPECT_NEAR(terrain.height_at(x, z), 4.95f, 0.02f) << x << ", " << z;
        }
    }
    EXPECT_GT(furthest_from_polyline, 5.0f) << "the fixture's bend is round, not a corner";
}

TEST(RoadCentreLine, AClosedRoadIsARingWithoutAKinkAtItsSeam) {
    // Eight points on a circle of 30 m: a roundabout.
    std::string points;
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4.0;
        points += (i ? ", [" : "[") + std::to_string(30.0 * std::cos(a)) + ", 0, " +
                  std::to_string(30.0 * std::sin(a)) + "]";
    }
    TestWorld w({{"S", R"({"objects": [{"name": "Ring", "components": [{"type": "Road",
        "fields": {"closed": true, "points": [)" +
                           points + "]}}]}]}"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const std::vector<glm::vec3>& line =
        find(w.scene(), "Ring").get_component<Road>()->centre_line();
    ASSERT_GT(line.size(), 80u);
    EXPECT_LT(glm::distance(line.front(), line.back()), 1e-4f);
    // Every sample keeps to the circle, and the heading turns by the same small step everywhere,
    // across the seam too.
    float most_turn = 0.0f, least_turn = 1.0f;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        EXPECT_NEAR(std::hypot(line[i].x, line[i].z), 30.0f, 0.3f) << i;
        const glm::vec3 prev = i > 0 ? line[i - 1] : line[line.size() - 2];
        const glm::vec2 a = glm::normalize(glm::vec2(line[i].x - prev.x, line[i].z - prev.z));
        const glm::vec2 b =
            glm::normalize(glm::vec2(line[i + 1].x - line[i].x, line[i + 1].z - line[i].z));
        const float turn = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
        most_turn = std::max(most_turn, turn);
        least_turn = std::min(least_turn, turn);
    }
    EXPECT_LT(most_turn, 0.1f);
    EXPECT_LT(most_turn - least_turn, 0.04f);
}

// Many roads, levelled through the spatial index, give the heights that testing every road's
// whole centre line at every sample gives.
TEST(TerrainLevelling, TheIndexFindsTheRoadsThatTestingEveryRoadFinds) {
    std::string objects, names;
    for (int i = 0; i < 12; ++i) {
        const float x = -150.0f + 25.0f * static_cast<float>(i);
        const std::string name = "R" + std::to_string(i);
        names += (i ? ", \"" : "\"") + name + "\"";
        objects += R"(, {"name": ")" + name + R"(", "components": [{"type": "Road", "fields": {
            "width": )" +
                   std::to_string(6 + i % 3 * 2) + R"(, "points": [[)" + std::to_string(x) + ", " +
                   std::to_string(i % 4) + ", -150], [" + std::to_string(x + 60) + ", " +
                   std::to_string(i % 5) + ", 0], [" + std::to_string(x - 20) + ", 2, 150]]}}]}";
    }
    TestWorld w({{"S", R"({"objects": [{"name": "Ground", "position": [3, 0, -4], "components": [
        {"type": "Terrain", "fields": {"size": 320, "resolution": 81, "max_height": 12,
         "shoulder": 9, "roads": [)" +
                           names + "]}}]}" + objects + "]}"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const Terrain& terrain = *find(w.scene(), "Ground").get_component<Terrain>();
    const std::vector<float>& heights = terrain.heights();
    // The hills alone: the same terrain without its roads.
    TestWorld bare({{"S", R"({"objects": [{"name": "Ground", "position": [3, 0, -4], "components": [
        {"type": "Terrain", "fields": {"size": 320, "resolution": 81, "max_height": 12,
         "shoulder": 9, "roads": []}}]}]})"}});
    ASSERT_TRUE(bare.engine->open("S"));
    const std::vector<float>& hills =
        find(bare.scene(), "Ground").get_component<Terrain>()->heights();
    const std::vector<const Road*> roads = terrain.road_list();
    ASSERT_EQ(roads.size(), 12u);
    int levelled = 0;
    for (int iz = 0; iz < 81; ++iz) {
        for (int ix = 0; ix < 81; ++ix) {
            const float x = -160.0f + 4.0f * static_cast<float>(ix) + 3.0f;
            const float z = -160.0f + 4.0f * static_cast<float>(iz) - 4.0f;
            const auto i = static_cast<std::size_t>(iz * 81 + ix);
            float h = hills[i];
            for (const Road* road : roads) {
                const Road::Nearest n = road->nearest(x, z);
                const float flat = terrain.flat_m(*road);
                if (n.distance >= terrain.levelled_m(*road)) continue;
                const float s = std::clamp((n.distance - flat) / terrain.shoulder, 0.0f, 1.0f);
                const float t = n.distance <= flat ? 0.0f : s * s * (3.0f - 2.0f * s);
                h = n.height - 0.05f + (h - (n.height - 0.05f)) * t;
            }
            levelled += h != hills[i];
            ASSERT_NEAR(heights[i], h, 1e-4f) << ix << ", " << iz;
        }
    }
    EXPECT_GT(levelled, 1000) << "the roads cover a good part of the fixture";
}

// With relief the land rises with a road that climbs onto high ground, and hills still roll on
// top of it; without, the same road runs along an embankment through low hills.
TEST(TerrainRelief, TheLandFollowsTheHeightOfTheRoadsNearIt) {
    const auto scene = [](int relief_m) {
        return std::string(R"({"objects": [
        {"name": "Ground", "components": [{"type": "Terrain", "fields": {
            "size": 1600, "resolution": 201, "max_height": 10, "feature_m": 90, "seed": 2,
            "relief_m": )") +
               std::to_string(relief_m) + R"(, "roads": ["Climb"]}}]},
        {"name": "Climb", "components": [{"type": "Road", "fields": {
            "points": [[-700, 0, 0], [-200, 0, 0], [200, 40, 0], [700, 40, 0]]}}]}]})";
    };
    TestWorld flat({{"S", scene(0)}});
    TestWorld relief({{"S", scene(500)}});
    ASSERT_TRUE(flat.engine->open("S")) << flat.engine->last_load_error();
    ASSERT_TRUE(relief.engine->open("S")) << relief.engine->last_load_error();
    const Terrain& plain = *find(flat.scene(), "Ground").get_component<Terrain>();
    const Terrain& land = *find(relief.scene(), "Ground").get_component<Terrain>();
    // Beside the high end, beyond the levelled shoulder: the land is near the road's 40 m.
    float lo = 1e9f, hi = -1e9f;
    for (float x = 350.0f; x <= 650.0f; x += 20.0f) {
        for (float z : {-90.0f, 90.0f}) {
            lo = std::min(lo, land.height_at(x, z));
            hi = std::max(hi, land.height_at(x, z));
            EXPECT_LT(plain.height_at(x, z), 10.01f);
        }
    }
    EXPECT_GT(lo, 28.0f);
    EXPECT_LT(hi, 48.0f);
    EXPECT_GT(hi - lo, 2.0f) << "hills on the plateau";
    // Beside the low end the land is low, and on the road both grounds lie under it.
    EXPECT_LT(land.height_at(-500.0f, 90.0f), 12.0f);
    // Far from the road the land is its own: with a backdrop, hills rise there, while beside
    // the road nothing changes.
    TestWorld framed(
        {{"S", scene(500).replace(scene(500).find("\"relief_m\""), 0, "\"backdrop_m\": 60, ")}});
    ASSERT_TRUE(framed.engine->open("S")) << framed.engine->last_load_error();
    const Terrain& hilly = *find(framed.scene(), "Ground").get_component<Terrain>();
    float highest_far = 0.0f;
    for (float x = -700.0f; x <= 700.0f; x += 25.0f) {
        highest_far =
            std::max(highest_far, hilly.height_at(x, -750.0f) - land.height_at(x, -750.0f));
        EXPECT_NEAR(hilly.height_at(x, 60.0f), land.height_at(x, 60.0f), 1.0f) << x;
    }
    EXPECT_GT(highest_far, 15.0f);
    for (float x : {-600.0f, 0.0f, 600.0f}) {
        const float road_h =
            find(relief.scene(), "Climb").get_component<Road>()->nearest(x, 0).height;
        EXPECT_NEAR(land.height_at(x, 0.0f), road_h - 0.05f, 0.05f);
        EXPECT_NEAR(plain.height_at(x, 0.0f), road_h - 0.05f, 0.05f);
    }
}

TEST(WorldFields, SizesOutsideTheirRangesAreRefusedNamingTheField) {
    struct Case {
        const char* component;
        const char* field;
    };
    const Case cases[] = {
        {R"({"type": "Terrain", "fields": {"resolution": 5000}})", "'resolution'"},
        {R"({"type": "Terrain", "fields": {"size": -10}})", "'size'"},
        {R"({"type": "Terrain", "fields": {"relief_m": -1}})", "'relief_m'"},
        {R"({"type": "Road", "fields": {"width": 0.5, "points": [[0, 0, 0], [9, 0, 0]]}})",
         "'width'"},
        {R"({"type": "Road", "fields": {"closed": true, "points": [[0, 0, 0], [9, 0, 0]]}})",
         "'closed'"},
    };
    for (const Case& c : cases) {
        TestWorld w({{"S", std::string(R"({"objects": [{"name": "X", "components": [)") +
                               c.component + "]}]}"}});
        EXPECT_FALSE(w.engine->open("S")) << c.component;
        EXPECT_NE(w.engine->last_load_error().find(c.field), std::string::npos)
            << w.engine->last_load_error();
    }
}

// Which road lies on top where ribbons overlap: the one listed first, with as few layers as the
// overlaps need.
TEST(RoadLayers, EarlierRoadsLieOverTheLaterOnesTheyMeet) {
    const auto road = [](std::vector<glm::vec3> points) {
        auto r = std::make_unique<Road>();
        r->points = std::move(points);
        return r;
    };
    const auto main = road({{-100, 0, 0}, {100, 0, 0}});
    const auto branch = road({{0, 0, -80}, {0, 0, 0}});              // ends on Main
    const auto leg = road({{-30, 0, -80}, {-2, 0, -6}, {0, 0, 0}});  // meets Main and Branch
    const auto far = road({{-100, 0, 200}, {100, 0, 200}});          // meets nothing
    EXPECT_EQ(road_layers({main.get(), branch.get()}), (std::vector<int>{1, 0}));
    EXPECT_EQ(road_layers({branch.get(), main.get()}), (std::vector<int>{1, 0}));
    EXPECT_EQ(road_layers({main.get(), branch.get(), leg.get()}), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(road_layers({far.get(), main.get(), branch.get()}), (std::vector<int>{0, 1, 0}));
}

}  // namespace
}  // namespace hr::test
