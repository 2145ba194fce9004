// The vehicles' models as the renderer draws them: versions that take turns by distance on the
// screen, and what each costs (triangles handed to the rasterizer, draw calls).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/mesh.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "render/model_mesh.hpp"
#include "support/test_world.hpp"
#include "vehicle/trailer_model.hpp"
#include "vehicle/truck_catalog.hpp"
#include "vehicle/truck_model.hpp"

namespace hr::test {
namespace {

// A truck and one trailer of each kind, built as the game builds them, side by side in a scene.
struct Vehicles : ::testing::Test {
    TestWorld w{{{"S", R"({"objects": []})"}}};
    TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);
    TruckModel truck;
    TrailerModel trailers[kTrailerKinds];
    Material* paint = nullptr;

    void SetUp() override {
        ASSERT_TRUE(w.engine->open("S")) << w.engine->last_load_error();
        Material m;
        m.name = "Paint";
        paint = &w.scene().add_material(m);
        truck.build(w.scene().create_object("Truck"), *catalog.truck("truck0"), paint, paint);
        for (int k = 0; k < kTrailerKinds; ++k) {
            trailers[k].build(w.scene().create_object("Trailer" + std::to_string(k)),
                              *catalog.trailer_kind(k), k, paint, true);
        }
    }

    static bool under(const SceneObject& o, const SceneObject& root) {
        for (const SceneObject* p = &o; p; p = p->parent()) {
            if (p == &root) return true;
        }
        return false;
    }

    struct Cost {
        long triangles = 0;  ///< seen: each drawn in the colour passes
        int draws = 0;
        long shadow_triangles = 0;  ///< drawn into the shadow map
    };
    // What the renderer draws of the vehicle `root` when it is `distance_m` away, as
    // lod_distance measures it.
    Cost cost_at(const std::string& root, float distance_m) {
        const SceneObject& r = *w.scene().find(root);
        Cost cost;
        for (const auto& c : w.scene().components()) {
            const auto* mesh = dynamic_cast<const MeshRenderer*>(c.get());
            if (!mesh || !c->object().shown() || !under(c->object(), r)) continue;
            if (mesh->has_lod_band() && !mesh->in_lod_band(distance_m)) continue;
            const MeshData data = mesh->model
                                      ? build_model_mesh(*mesh->model)
                                      : make_named_shape(mesh->shape, mesh->size, mesh->segments);
            const auto triangles = static_cast<long>(data.indices.size() / 3);
            if (mesh->casts_shadow) cost.shadow_triangles += triangles;
            if (mesh->shadow_only) continue;
            cost.triangles += triangles;
            ++cost.draws;
        }
        return cost;
    }
};

TEST_F(Vehicles, AFarRigCostsAFractionOfANearOne) {
    std::vector<std::string> roots = {"Truck"};
    for (int k = 0; k < kTrailerKinds; ++k)
        roots.push_back("Trailer" + std::to_string(k));
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        const Cost near = cost_at(root, 10.0f);
        const Cost mid = cost_at(root, 25.0f);
        const Cost far = cost_at(root, 100.0f);
        std::printf(
            "%-9s near %5ld triangles in %2d draws, middle %5ld in %2d, far %4ld in %d; "
            "shadow near %4ld, far %4ld\n",
            root.c_str(), near.triangles, near.draws, mid.triangles, mid.draws, far.triangles,
            far.draws, near.shadow_triangles, far.shadow_triangles);
        EXPECT_GT(far.triangles, 0) << "something is drawn far away";
        EXPECT_LT(far.triangles * 5, near.triangles) << "under a fifth of the triangles";
        EXPECT_LE(far.draws * 3, near.draws) << "a third of the draw calls or fewer";
        EXPECT_LT(mid.triangles * 6, near.triangles * 5) << "the middle version a sixth less";
        // The shadow of a near rig is thrown by a stand-in hardly dearer than the far version.
        EXPECT_EQ(near.shadow_triangles, mid.shadow_triangles);
        EXPECT_LT(near.shadow_triangles, 2 * far.triangles);
        EXPECT_GT(near.shadow_triangles, 0);
        // Near, a rig stays within what a two-core phone can afford for it a frame.
        EXPECT_LT(near.triangles, 6000);
    }
}

TEST_F(Vehicles, AtEveryDistanceExactlyOneVersionOfEachPartShows) {
    // Each part shows in one version at a time: the near one up to kMidModelFromM, the middle
    // one up to kFarModelFromM, the far one from there on; never two, never none.
    const auto shown_at = [&](const std::string& name, float d) {
        const SceneObject* o = w.scene().find(name);
        const auto* mesh = o ? o->get_component<MeshRenderer>() : nullptr;
        return mesh && o->shown() && mesh->in_lod_band(d) ? 1 : 0;
    };
    for (const char* far : {"Truck.far.finishes", "Truck.far.cab", "Truck.shadow"})
        ASSERT_NE(w.scene().find(far), nullptr) << far;
    for (float d = 0.0f; d < 120.0f; d += 0.25f) {
        SCOPED_TRACE(testing::Message() << d << " m");
        EXPECT_EQ(shown_at("Truck.wheel0", d) + shown_at("Truck.wheel0.mid", d) +
                      shown_at("Truck.far.finishes", d),
                  1);
        EXPECT_EQ(
            shown_at("Truck.cab", d) + shown_at("Truck.mid.cab", d) + shown_at("Truck.far.cab", d),
            1);
        EXPECT_EQ(shown_at("Truck.glass", d) + shown_at("Truck.mid.glass", d), d < kFarModelFromM);
        EXPECT_EQ(shown_at("Truck.wheel0", d), d < kMidModelFromM);
        // Up to the far version, its stand-in throws the shadow; from there on, it itself.
        EXPECT_EQ(shown_at("Truck.shadow", d), d < kFarModelFromM);
    }
    const SceneObject& t = *w.scene().find("Truck");
    for (const char* name : {"Truck.far.finishes", "Truck.mid.cab", "Truck.wheel3.mid"}) {
        EXPECT_EQ(w.scene().find(name)->get_component<MeshRenderer>()->lod_anchor, &t)
            << name << " measures to the truck itself";
    }
}

// Two box faces in one plane, facing the same way and overlapping, fight over the depth buffer:
// the picture flickers between them in a staircase of triangles. Pieces that look the same are
// harmless; two looks (a crate and its dark batten, say) must not share a face.
struct Face {
    std::string piece;
    int axis;          // 0, 1, 2: x, y, z
    float side;        // +1 or -1: which way it faces
    float plane;       // its coordinate along the axis
    glm::vec2 lo, hi;  // its extent in the other two axes
    std::string look;
};

std::vector<Face> box_faces(const std::vector<ModelPiece>& pieces) {
    std::vector<Face> faces;
    for (const ModelPiece& p : pieces) {
        // The cab's inside is seen only from within, where faces turned outward are culled.
        if ((p.shape != "box" && p.shape != "bevel_box") || p.rotation_deg != glm::vec3(0.0f) ||
            p.inside)
            continue;
        // A look is the material and, where the piece has one, its own colour.
        const glm::vec4 tint = p.has_color ? p.color : glm::vec4(-1.0f);
        char look[96];
        std::snprintf(look, sizeof look, "%s %.3f %.3f %.3f", p.material.c_str(), tint.r, tint.g,
                      tint.b);
        char id[160];
        std::snprintf(id, sizeof id, "%s %.3fx%.3fx%.3f m at %.3f, %.3f, %.3f",
                      (p.name.empty() ? p.shape : p.name).c_str(), p.size_m.x, p.size_m.y,
                      p.size_m.z, p.position_m.x, p.position_m.y, p.position_m.z);
        for (const float mirror : {1.0f, -1.0f}) {
            if (mirror < 0.0f && !p.mirror_x) continue;
            const glm::vec3 c = p.position_m * glm::vec3(mirror, 1.0f, 1.0f);
            const glm::vec3 h = p.size_m * 0.5f;
            for (int axis = 0; axis < 3; ++axis) {
                const int u = (axis + 1) % 3;
                const int v = (axis + 2) % 3;
                for (const float side : {1.0f, -1.0f}) {
                    faces.push_back({id,
                                     axis,
                                     side,
                                     c[axis] + side * h[axis],
                                     {c[u] - h[u], c[v] - h[v]},
                                     {c[u] + h[u], c[v] + h[v]},
                                     look});
                }
            }
        }
    }
    return faces;
}

// The pairs of faces of different looks in one plane (within 0.2 mm) that overlap by more than
// a millimetre each way.
std::vector<std::string> fighting_faces(const std::vector<ModelPiece>& pieces) {
    const std::vector<Face> faces = box_faces(pieces);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        for (std::size_t j = i + 1; j < faces.size(); ++j) {
            const Face& a = faces[i];
            const Face& b = faces[j];
            if (a.axis != b.axis || a.side != b.side || a.look == b.look) continue;
            if (std::abs(a.plane - b.plane) > 2e-4f) continue;
            const glm::vec2 overlap = glm::min(a.hi, b.hi) - glm::max(a.lo, b.lo);
            if (overlap.x <= 1e-3f || overlap.y <= 1e-3f) continue;
            char what[600];
            std::snprintf(what, sizeof what, "%s (%s) and %s (%s) at %c = %.3f", a.piece.c_str(),
                          a.look.c_str(), b.piece.c_str(), b.look.c_str(), "xyz"[a.axis], a.plane);
            found.emplace_back(what);
        }
    }
    return found;
}

TEST(VehiclePieces, NoTwoLooksShareAFace) {
    const TruckCatalog catalog = TruckCatalog::from_folder(HR_ASSETS_DIR);
    const auto expect_none = [](const std::string& model, const std::vector<ModelPiece>& pieces) {
        for (const std::string& f : fighting_faces(pieces))
            ADD_FAILURE() << model << ": " << f;
    };
    expect_none("truck0", catalog.truck("truck0")->model);
    for (int k = 0; k < kTrailerKinds; ++k) {
        for (const bool legs_down : {true, false})
            expect_none("trailer kind " + std::to_string(k),
                        trailer_pieces(*catalog.trailer_kind(k), k, legs_down));
    }
    // The check itself: a crate and a batten flush with its top are found, a batten a
    // centimetre lower is not.
    ModelPiece crate;
    crate.shape = "box";
    crate.size_m = {2.0f, 1.0f, 2.0f};
    crate.material = "wood";
    ModelPiece batten = crate;
    batten.size_m = {2.1f, 0.1f, 2.1f};
    batten.position_m.y = 0.45f;
    batten.material = "dark";
    EXPECT_EQ(fighting_faces({crate, batten}).size(), 1u);
    batten.position_m.y -= 0.01f;
    EXPECT_TRUE(fighting_faces({crate, batten}).empty());
}

}  // namespace
}  // namespace hr::test
