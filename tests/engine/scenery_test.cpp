// Props placed by the hundred: where their copies stand and what of them is solid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/scenery.hpp"
#include "engine/terrain.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// A pine: a solid trunk and a crown one can see but not hit, on rolling ground.
std::string pines(const std::string& placements, const std::string& extra = "") {
    return R"({"materials": {"Bark": {"color": [0.4, 0.3, 0.2, 1]}, "Leaves": {"color": [0, 0.5, 0, 1]}},
      "objects": [
        {"name": "Ground", "components": [{"type": "Terrain", "fields": {
            "size": 400, "resolution": 101, "max_height": 30, "seed": 5, "roads": []}}]},
        {"name": "Pines", "position": [10, 50, -20], "components": [{"type": "Scenery", "fields": {
            "parts": [
              {"shape": "cylinder", "size_m": [0.6, 4, 0.6], "position_m": [0, 2, 0],
               "material": "Bark", "collider": true},
              {"shape": "cone", "size_m": [4, 7, 4], "position_m": [1, 7, 0], "material": "Leaves"}],
            "placements": )" +
           placements + extra + "}}]}]}";
}

struct PinesWorld {
    TestWorld w;
    const Scenery* scenery = nullptr;
    const Terrain* terrain = nullptr;
    explicit PinesWorld(const std::string& text) : w({{"S", text}}) {
        if (!w.engine->open("S")) throw std::runtime_error(w.engine->last_load_error());
        scenery = w.scene().find("Pines")->get_component<Scenery>();
        terrain = w.scene().find("Ground")->get_component<Terrain>();
    }
};

TEST(Scenery, CopiesStandOnTheGroundUnderThemTurnedByTheirYaw) {
    PinesWorld p(pines("[[0, 0, 0], [35, -60, 90], [-120, 80, 45], [0, 400, 0]]"));
    const std::vector<glm::mat4>& copies = p.scenery->copies();
    ASSERT_EQ(copies.size(), 4u);
    // The object's place moves the copies across the ground, not up: they stand on it.
    const glm::vec3 expected[] = {{10, 0, -20}, {45, 0, -80}, {-110, 0, 60}};
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 at(copies[static_cast<std::size_t>(i)][3]);
        EXPECT_NEAR(at.x, expected[i].x, 1e-4f);
        EXPECT_NEAR(at.z, expected[i].z, 1e-4f);
        EXPECT_NEAR(at.y, p.terrain->height_at(at.x, at.z), 1e-4f) << i;
    }
    // Off the terrain's square, a copy stands at the object's height.
    EXPECT_NEAR(copies[3][3].y, 50.0f, 1e-4f);
    // The second copy is turned a quarter to the left: its crown, 1 m along its x, lies 1 m
    // towards -z of its trunk.
    const glm::vec3 crown(copies[1] * glm::vec4(1, 7, 0, 1));
    EXPECT_NEAR(crown.x, 45.0f, 1e-4f);
    EXPECT_NEAR(crown.z, -81.0f, 1e-4f);
}

TEST(Scenery, OnlyColliderPartsAreSolidAndTheyFollowTheirCopies) {
    PinesWorld p(pines("[[0, 0, 0], [35, -60, 90]]"));
    const std::vector<Scenery::Collider> colliders = p.scenery->colliders();
    ASSERT_EQ(colliders.size(), 2u) << "the trunks, not the crowns";
    for (std::size_t i = 0; i < 2; ++i) {
        const glm::vec3 base(p.scenery->copies()[i][3]);
        EXPECT_EQ(colliders[i].shape, "cylinder");
        EXPECT_LT(glm::distance(colliders[i].size, glm::vec3(0.6f, 4, 0.6f)), 1e-5f);
        EXPECT_NEAR(glm::distance(colliders[i].centre, base + glm::vec3(0, 2, 0)), 0.0f, 1e-4f);
    }
}

TEST(Scenery, JitteredCopiesKeepTheirSizesFromRunToRunWithinTheJitter) {
    std::string many = "[";
    for (int i = 0; i < 40; ++i)
        many += (i ? ", [" : "[") + std::to_string(i * 5 - 100) + ", 0, 0]";
    many += "]";
    PinesWorld a(pines(many, R"(, "scale_jitter": 0.2)"));
    PinesWorld b(pines(many, R"(, "scale_jitter": 0.2)"));
    float lo = 9.0f, hi = 0.0f;
    for (std::size_t i = 0; i < 40; ++i) {
        const float scale = glm::length(glm::vec3(a.scenery->copies()[i][0]));
        lo = std::min(lo, scale);
        hi = std::max(hi, scale);
        EXPECT_EQ(a.scenery->copies()[i], b.scenery->copies()[i]);
        EXPECT_NEAR(a.scenery->colliders()[i].size.y, 4.0f * scale, 1e-4f);
    }
    EXPECT_GE(lo, 0.8f - 1e-5f);
    EXPECT_LE(hi, 1.2f + 1e-5f);
    EXPECT_GT(hi - lo, 0.2f) << "copies differ in size";
}

TEST(Scenery, BadPartsAreRefusedNamingThePartAndItsField) {
    struct Case {
        const char* part;
        const char* names;
    };
    const Case cases[] = {
        {R"({"shape": "blob", "size_m": [1, 1, 1], "material": "M"})", "parts[0].shape"},
        {R"({"shape": "box", "size_m": [1, 0, 1], "material": "M"})", "parts[0].size_m"},
        {R"({"shape": "box", "size_m": [1, 1, 1], "material": "Nope"})", "parts[0].material"},
        {R"({"shape": "box", "size_m": [1, 1, 1]})", "parts[0].material"},
        {R"({"shape": "box", "size_m": [1, 1, 1], "material": "M", "colider": true})",
         "parts[0].colider"},
        {R"({"shape": "box", "size_m": [1, 1, 1], "material": "M", "segments": 500})",
         "parts[0].segments"},
        {R"(7)", "parts[0]"},
    };
    for (const Case& c : cases) {
        TestWorld w({{"S", std::string(R"({"materials": {"M": {"color": [1, 1, 1, 1]}},
            "objects": [{"name": "Props", "components": [{"type": "Scenery", "fields": {
            "placements": [[0, 0, 0]], "parts": [)") +
                               c.part + "]}}]}]}"}});
        EXPECT_FALSE(w.engine->open("S")) << c.part;
        const std::string error = w.engine->last_load_error();
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
        EXPECT_NE(error.find("'Props'"), std::string::npos) << error;
    }
}

// The numbers of a scattered area are ranged as a field's are: a corner far off the map, or a
// count that only looks small once narrowed to an int, is refused naming the area and its field.
TEST(Scenery, ScatterAreasOutOfRangeAreRefusedNamingTheAreaAndItsField) {
    struct Case {
        const char* area;
        const char* names;
    } cases[] = {
        {R"({"area": [0, 0, 1e308, 10], "count": 5})", "scatter[0].area"},
        {R"({"area": [0, 0, 10, 10], "count": 4294967297})", "scatter[0].count"},
        {R"({"area": [0, 0, 10, 10], "count": 5, "seed": 4294967296})", "scatter[0].seed"},
    };
    for (const Case& c : cases) {
        TestWorld w({{"S", std::string(R"({"materials": {"M": {"color": [1, 1, 1, 1]}},
            "objects": [{"name": "Props", "components": [{"type": "Scenery", "fields": {
            "parts": [{"shape": "box", "size_m": [1, 1, 1], "material": "M"}], "scatter": [)") +
                               c.area + "]}}]}]}"}});
        EXPECT_FALSE(w.engine->open("S")) << c.area;
        EXPECT_NE(w.engine->last_load_error().find(c.names), std::string::npos)
            << w.engine->last_load_error();
    }
}

// A field of pines either side of a road, and a row of posts along it that a side road crosses.
const std::string kFieldAndRow = R"({"materials": {"M": {"color": [1, 1, 1, 1]}}, "objects": [
    {"name": "Main", "components": [{"type": "Road", "fields": {
        "points": [[-200, 0, 0], [200, 0, 0]], "width": 8}}]},
    {"name": "Side", "components": [{"type": "Road", "fields": {
        "points": [[45, 0, -100], [45, 0, 100]], "width": 6}}]},
    {"name": "Field", "position": [0, 0, 10], "components": [{"type": "Scenery", "fields": {
        "parts": [{"shape": "cone", "size_m": [3, 6, 3], "position_m": [0, 3, 0], "material": "M"}],
        "scatter": [{"area": [-100, -60, 100, 40], "count": 200, "seed": 7, "clear_m": 5}]}}]},
    {"name": "Posts", "components": [{"type": "Scenery", "fields": {
        "parts": [{"shape": "box", "size_m": [0.2, 1, 0.2], "position_m": [0, 0.5, 0],
                   "material": "M", "collider": true}],
        "along_road": "Main", "along_every_m": 10, "along_offset_m": 6, "along_from_m": 5,
        "along_to_m": 300}}]}]})";

TEST(Scenery, ScatteredCopiesSpreadEvenlyOverTheirAreaAndKeepClearOfRoads) {
    TestWorld w({{"S", kFieldAndRow}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const std::vector<glm::mat4>& copies =
        w.scene().find("Field")->get_component<Scenery>()->copies();
    // The area is the object's frame: z from -50 to 50 in the world, so the road runs through
    // it; the copies that would stand on it or its verges are left out.
    EXPECT_GT(copies.size(), 130u);
    EXPECT_LT(copies.size(), 200u);
    int quarters[4] = {0, 0, 0, 0};
    for (const glm::mat4& c : copies) {
        const glm::vec3 p(c[3]);
        EXPECT_GE(p.x, -100.0f);
        EXPECT_LE(p.x, 100.0f);
        EXPECT_GE(p.z, -50.0f);
        EXPECT_LE(p.z, 50.0f);
        EXPECT_GT(std::abs(p.z), 4.0f + 5.0f) << "clear of Main's edge";
        EXPECT_GT(std::abs(p.x - 45.0f), 3.0f + 5.0f) << "clear of Side's edge";
        ++quarters[(p.x > 0 ? 1 : 0) + (p.z > 0 ? 2 : 0)];
    }
    for (int q : quarters)
        EXPECT_GT(q, 25) << "evenly spread";
    TestWorld again({{"S", kFieldAndRow}});
    ASSERT_TRUE(again.engine->open("S"));
    EXPECT_EQ(again.scene().find("Field")->get_component<Scenery>()->copies(), copies);
}

TEST(Scenery, CopiesAlongARoadStandAtTheirOffsetFacingAlongItWithAGapAtAJunction) {
    TestWorld w({{"S", kFieldAndRow}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const std::vector<glm::mat4>& copies =
        w.scene().find("Posts")->get_component<Scenery>()->copies();
    // Every 10 m from 5 m along (x = -195) to 300 m along (x = 100), 6 m to its left (going +x,
    // the left is -z), but none on the side road at x = 45.
    std::vector<float> xs;
    for (const glm::mat4& c : copies) {
        const glm::vec3 p(c[3]);
        EXPECT_NEAR(p.z, -6.0f, 1e-3f);
        const glm::vec3 facing(c * glm::vec4(0, 0, 1, 0));
        EXPECT_NEAR(facing.x, 1.0f, 1e-4f) << "facing along the road";
        xs.push_back(p.x);
    }
    ASSERT_EQ(xs.size(), 29u);
    EXPECT_NEAR(xs.front(), -195.0f, 1e-3f);
    EXPECT_NEAR(xs.back(), 95.0f, 1e-3f);
    EXPECT_EQ(std::count_if(xs.begin(), xs.end(), [](float x) { return std::abs(x - 45.0f) < 1; }),
              0)
        << "the side road runs there";
    EXPECT_EQ(std::count_if(xs.begin(), xs.end(), [](float x) { return std::abs(x - 35.0f) < 1; }),
              1);
}

}  // namespace
}  // namespace hr::test
