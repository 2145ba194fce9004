// What scene files say about the world: cameras, meshes, terrain and roads.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera.hpp"
#include "engine/mesh.hpp"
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

}  // namespace
}  // namespace hr::test
