// Scenery as the renderer draws it: merged by patch of ground and material.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/scenery.hpp"
#include "render/scenery_mesh.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

TEST(SceneryBatches, OneMeshPerMaterialAndPatchHoldingEveryCopysParts) {
    // Houses of walls and a roof, four in one 128 m patch and two in another, on flat ground.
    TestWorld w(
        {{"S", R"({"materials": {"Wall": {"color": [1, 1, 1, 1]}, "Tile": {"color": [1, 0, 0, 1]}},
      "objects": [{"name": "Houses", "components": [{"type": "Scenery", "fields": {
        "on_ground": false,
        "parts": [
          {"shape": "box", "size_m": [8, 5, 10], "position_m": [0, 2.5, 0], "material": "Wall",
           "uv_scale": [2, 1]},
          {"shape": "roof", "size_m": [9, 3, 11], "position_m": [0, 6.5, 0], "material": "Tile"},
          {"shape": "box", "size_m": [1, 1, 1], "position_m": [3, 8, 0], "material": "Wall"}],
        "placements": [[10, 10, 0], [30, 10, 90], [50, 10, 0], [70, 10, 0],
                       [200, 10, 0], [220, 10, 0]]}}]}]})"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const Scenery& houses = *w.scene().find("Houses")->get_component<Scenery>();
    const std::vector<SceneryBatch> batches = scenery_batches(houses, 128.0f);
    ASSERT_EQ(batches.size(), 4u) << "two materials in two patches";
    const std::size_t box = 24, roof = 4 * 3 + 2 * 3;  // vertices of each shape
    std::set<std::string> seen;
    for (const SceneryBatch& b : batches) {
        const Bounds bb = bounds(b.mesh);
        const bool near = bb.max.x < 128.0f;
        EXPECT_TRUE(near || bb.min.x >= 128.0f) << "a batch keeps to its patch";
        const std::size_t copies = near ? 4 : 2;
        seen.insert(b.material->name + (near ? "/near" : "/far"));
        if (b.material->name == "Wall") {
            EXPECT_EQ(b.mesh.vertices.size(), copies * 2 * box);
            EXPECT_NEAR(bb.max.y, 8.5f, 1e-4f) << "the chimney stands on the roof";
            // The walls repeat their texture twice along, once up.
            float most_u = 0.0f, most_v = 0.0f;
            for (const Vertex& v : b.mesh.vertices) {
                most_u = std::max(most_u, v.uv.x);
                most_v = std::max(most_v, v.uv.y);
            }
            EXPECT_FLOAT_EQ(most_u, 2.0f);
            EXPECT_FLOAT_EQ(most_v, 1.0f);
        } else {
            EXPECT_EQ(b.mesh.vertices.size(), copies * roof);
            EXPECT_NEAR(bb.min.y, 5.0f, 1e-4f);
        }
    }
    EXPECT_EQ(seen.size(), 4u);
    // The house turned a quarter stands 10 m deep across x and 8 m along z.
    const std::vector<SceneryBatch> one = scenery_batches(houses, 1.0f);
    bool found = false;
    for (const SceneryBatch& b : one) {
        const Bounds bb = bounds(b.mesh);
        if (b.material->name != "Wall" || bb.min.x > 30.0f || bb.max.x < 30.0f) continue;
        found = true;
        EXPECT_NEAR(bb.max.x - bb.min.x, 10.0f, 1e-3f);
        EXPECT_NEAR(bb.max.z - bb.min.z, 8.0f, 1e-3f);
    }
    EXPECT_TRUE(found);
}

TEST(SceneryInstances, ThePropOnceAMaterialAndEachPatchsCopiesWithTheirBox) {
    // Pines of a trunk and a crown, with a small knot that the far version leaves out; three
    // copies in one 128 m patch, one in another.
    TestWorld w({{"S", R"({"materials": {"Bark": {"color": [1, 1, 1, 1]},
                                        "Needles": {"color": [0, 1, 0, 1]}},
      "objects": [{"name": "Pines", "components": [{"type": "Scenery", "fields": {
        "on_ground": false,
        "parts": [
          {"shape": "cylinder", "size_m": [0.5, 5, 0.5], "position_m": [0, 2.5, 0],
           "material": "Bark", "segments": 8},
          {"shape": "box", "size_m": [0.2, 0.2, 0.2], "position_m": [0.3, 2, 0], "material": "Bark"},
          {"shape": "cone", "size_m": [4, 6, 4], "position_m": [0, 6, 0], "material": "Needles",
           "segments": 12, "uv_scale": [2, 3]}],
        "placements": [[10, 10, 0], [30, 10, 90], [50, 20, 0], [200, 10, 45]]}}]}]})"}});
    ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
    const Scenery& pines = *w.scene().find("Pines")->get_component<Scenery>();
    const SceneryInstances in = scenery_instances(pines, 128.0f);
    ASSERT_EQ(in.shapes.size(), 2u) << "one shape a material";
    ASSERT_EQ(in.patches.size(), 2u);
    const MeshData trunk = make_named_shape("cylinder", {0.5f, 5, 0.5f}, 8);
    const MeshData knot = make_named_shape("box", {0.2f, 0.2f, 0.2f}, 0);
    const MeshData crown = make_named_shape("cone", {4, 6, 4}, 12);
    for (const SceneryShape& s : in.shapes) {
        SCOPED_TRACE(s.material->name);
        const bool bark = s.material->name == "Bark";
        EXPECT_EQ(s.near.vertices.size(),
                  bark ? trunk.vertices.size() + knot.vertices.size() : crown.vertices.size());
        // Far away: half the sides, and the knot left out.
        const MeshData far_round =
            make_named_shape(bark ? "cylinder" : "cone",
                             bark ? glm::vec3{0.5f, 5, 0.5f} : glm::vec3{4, 6, 4}, bark ? 4 : 6);
        EXPECT_EQ(s.far.vertices.size(), far_round.vertices.size());
        // In the prop's own frame: the crown's top at 9 m, its texture repeated as asked.
        const Bounds b = bounds(s.near);
        EXPECT_NEAR(b.max.y, bark ? 5.0f : 9.0f, 1e-4f);
        float most_v = 0.0f;
        for (const Vertex& v : s.near.vertices)
            most_v = std::max(most_v, v.uv.y);
        EXPECT_FLOAT_EQ(most_v, bark ? 1.0f : 3.0f);
    }
    std::size_t copies = 0;
    for (const SceneryPatch& p : in.patches) {
        copies += p.copies.size();
        for (const glm::mat4& c : p.copies) {
            // Every copy's crown tip lies in its patch's box.
            const glm::vec3 tip = glm::vec3(c * glm::vec4(0, 9, 0, 1));
            EXPECT_GE(tip.y, p.world.min.y - 1e-3f);
            EXPECT_LE(tip.y, p.world.max.y + 1e-3f);
            EXPECT_GE(tip.x, p.world.min.x);
            EXPECT_LE(tip.x, p.world.max.x);
        }
        const bool near_patch = p.world.max.x < 128.0f;
        EXPECT_EQ(p.copies.size(), near_patch ? 3u : 1u);
        if (near_patch) {
            EXPECT_NEAR(p.world.min.x, 8.0f, 1e-3f) << "the first crown's edge";
            EXPECT_NEAR(p.world.max.z, 22.0f, 1e-3f) << "the third crown's edge";
        }
    }
    EXPECT_EQ(copies, pines.copies().size());
}

}  // namespace
}  // namespace hr::test
