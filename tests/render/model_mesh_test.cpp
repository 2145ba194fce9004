// Merged model meshes and distance bands, as the renderer draws them: each part keeps its place
// and colour, equal recipes share one mesh, and a model's distance is measured as it looks on
// the screen.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/mesh.hpp"
#include "render/model_mesh.hpp"
#include "render/renderer.hpp"

namespace hr {
namespace {

TEST(LodDistance, IsTheDistanceAsItLooksOnTheReferenceScreen) {
    struct Case {
        float distance_m, fov_deg;
        int rows;
        float expected;
    };
    const Case cases[] = {
        {40.0f, 60.0f, 720, 40.0f},     // the reference screen
        {40.0f, 60.0f, 1080, 26.667f},  // more rows: it looks nearer
        {40.0f, 60.0f, 360, 80.0f},
        // A wider lens shows it smaller: tan 35 / tan 30 = 1.2128.
        {40.0f, 70.0f, 720, 48.51f},
        {0.0f, 60.0f, 720, 0.0f},
        {-5.0f, 60.0f, 720, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.distance_m << " m, " << c.fov_deg << " deg, " << c.rows << " rows");
        EXPECT_NEAR(lod_distance(c.distance_m, c.fov_deg, c.rows), c.expected, 0.01f);
    }
}

TEST(ModelMeshes, KeepEachPartsPlaceAndColourAndShareEqualRecipes) {
    const glm::mat4 there = glm::translate(glm::mat4(1.0f), {3.0f, 0.0f, 0.0f});
    const std::vector<ModelMesh::Part> parts = {
        {"box", {1, 1, 1}, 0, glm::mat4(1.0f), {1.0f, 0.0f, 0.0f, 1.0f}},
        {"box", {1, 1, 1}, 0, there, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"nothing", {1, 1, 1}, 0, there, {1.0f, 1.0f, 1.0f, 1.0f}},  // no shape: nothing drawn
    };
    const MeshData m = build_model_mesh(*make_model_mesh(parts));
    ASSERT_EQ(m.vertices.size(), 48u);
    ASSERT_EQ(m.colors.size(), m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const bool moved = m.vertices[i].position.x > 1.0f;
        EXPECT_EQ(m.colors[i], moved ? glm::u8vec4(0, 0, 255, 255) : glm::u8vec4(255, 0, 0, 255));
    }
    EXPECT_EQ(make_model_mesh(parts)->key, make_model_mesh(parts)->key);
    std::vector<ModelMesh::Part> other = parts;
    other[1].color.g = 0.5f;
    EXPECT_NE(make_model_mesh(other)->key, make_model_mesh(parts)->key);
    other = parts;
    other[0].transform = there;
    EXPECT_NE(make_model_mesh(other)->key, make_model_mesh(parts)->key);
}

}  // namespace
}  // namespace hr
