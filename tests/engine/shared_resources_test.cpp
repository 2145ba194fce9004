// Resources that outlive their scene: a shared material repainted in one scene is worn, as it was
// left, by the next scene that defines it; what is not shared starts afresh with each scene.
#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "engine/shared_resources.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

// Both scenes define the same shared paints and material, and one material of their own.
const char* kPainted = R"({
  "textures": {"Red": {"kind": "solid", "color": [1, 0, 0], "shared": true},
               "Blue": {"kind": "solid", "color": [0, 0, 1], "shared": true},
               "Grey": {"kind": "solid", "color": [0.5, 0.5, 0.5]}},
  "materials": {"Cab": {"shared": true, "texture": "Red"},
                "Plain": {"texture": "Grey"}},
  "objects": [{"name": "Holder", "components": [{"type": "Refs", "fields": {"paint": "Cab"}}]},
              {"name": "Other", "components": [{"type": "Refs", "fields": {"paint": "Plain"}}]}]
})";

// Follows find and get_component without a check, so the object must exist in the active scene and
// carry a Refs. After a switch the same call answers from the new scene.
Material* paint_of(TestWorld& w, const char* object) {
    return w.scene().find(object)->get_component<Refs>()->paint;
}

TEST(SharedResources, AMaterialRepaintedInOneSceneIsWornAsLeftByTheNext) {
    TestWorld w({{"A", kPainted}, {"B", kPainted}});
    SharedResources shared;
    w.engine->services().put(shared);
    ASSERT_TRUE(w.engine->open("A"));
    w.frames(1);
    // Kept across the switch and compared again in B, which works only because a shared material
    // outlives the scene that made it.
    Material* cab = paint_of(w, "Holder");
    ASSERT_EQ(cab->main_texture->name, "Red");
    // B's own definition of Cab says Red, so finding Blue there shows that B took the material as
    // it was left and did not apply its definition again.
    cab->main_texture = w.scene().find_texture("Blue");
    Texture* blue = cab->main_texture;
    // The counterpart: Plain is not shared and its definition names no colour, so this green must
    // be gone in B, where white is expected.
    paint_of(w, "Other")->color = {0, 1, 0, 1};

    w.engine->load("B");
    w.frames(1);
    ASSERT_EQ(w.engine->active_name(), "B");
    EXPECT_EQ(paint_of(w, "Holder"), cab) << "one material for the run";
    EXPECT_EQ(paint_of(w, "Holder")->main_texture, blue) << "still the paint A gave it";
    EXPECT_EQ(w.scene().find_texture("Blue"), blue);
    EXPECT_EQ(paint_of(w, "Other")->color, glm::vec4(1.0f)) << "a scene's own starts afresh";
    EXPECT_FALSE(blue->recipe.contains("shared")) << "the recipe the renderer makes is as drawn";
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(w.errors().empty()) << w.errors().front();
}

TEST(SharedResources, WhatCannotBeSharedIsRefusedNamingTheResource) {
    // textures and cab are whole JSON objects pasted into the scene text below; why is a part the
    // load error must contain, not the whole of it.
    const struct {
        const char* textures;
        const char* cab;
        const char* why;
    } cases[] = {
        {R"({"Grey": {"kind": "solid"}})", R"({"shared": true, "texture": "Grey"})",
         "material 'Cab' is shared, so its texture 'Grey' must be shared too"},
        {R"({"Grey": {"kind": "solid", "shared": "yes"}})", R"({"texture": "Grey"})",
         "texture 'Grey', field 'shared' needs true or false"},
        {R"({"Grey": {"kind": "solid"}})", R"({"shared": 1})",
         "material 'Cab', field 'shared' needs true or false"},
    };
    for (const auto& c : cases) {
        const std::string scene = std::string(R"({"textures": )") + c.textures +
                                  R"(, "materials": {"Cab": )" + c.cab + R"(}, "objects": [
            {"name": "Holder", "components": [{"type": "Refs", "fields": {"paint": "Cab"}}]}]})";
        TestWorld w({{"A", scene}});
        // A new world and a new store for each case, so nothing shared by one case can reach the
        // next.
        SharedResources shared;
        w.engine->services().put(shared);
        EXPECT_FALSE(w.engine->open("A")) << c.why;
        const std::string why = w.engine->last_load_error();
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace hr::test
