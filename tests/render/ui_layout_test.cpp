#include "render/ui_layout.hpp"

#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "support/test_world.hpp"

namespace hr {
namespace {

TEST(UiLayout, LetterboxFitsTheReferenceLayoutInAnyAspect) {
    const struct {
        glm::vec2 window;
        float scale;
        glm::vec2 offset;
    } cases[] = {
        {{1920, 1080}, 1.0f, {0, 0}},        // 16:9
        {{1280, 720}, 2.0f / 3.0f, {0, 0}},  // 16:9, smaller
        {{1024, 768}, 1024.0f / 1920.0f, {0, (768 - 1080 * 1024.0f / 1920.0f) / 2}},  // 4:3
        {{2520, 1080}, 1.0f, {300, 0}},                                               // 21:9
    };
    for (const auto& c : cases) {
        const UiView v = letterbox(c.window);
        EXPECT_NEAR(v.scale, c.scale, 1e-5f) << c.window.x;
        EXPECT_NEAR(v.offset.x, c.offset.x, 1e-3f) << c.window.x;
        EXPECT_NEAR(v.offset.y, c.offset.y, 1e-3f) << c.window.x;
        // The layout's corners land inside the window, and back.
        const glm::vec2 far_corner = v.to_window(kReferenceScreen);
        EXPECT_LE(far_corner.x, c.window.x + 1e-3f);
        EXPECT_LE(far_corner.y, c.window.y + 1e-3f);
        const glm::vec2 back = v.to_reference(v.to_window({123, 456}));
        EXPECT_NEAR(back.x, 123.0f, 1e-3f);
        EXPECT_NEAR(back.y, 456.0f, 1e-3f);
    }
}

constexpr const char* kGrid = R"({"objects": [
    {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "TL", "ui": {"type": "button", "pos": [-300, -200], "size": [200, 100], "handler": "ping", "target": "A"}},
    {"name": "TR", "ui": {"type": "button", "pos": [300, -200], "size": [200, 100], "handler": "ping", "target": "A"}},
    {"name": "BL", "ui": {"type": "button", "pos": [-300, 200], "size": [200, 100], "handler": "ping", "target": "A"}},
    {"name": "Cover", "ui": {"type": "button", "pos": [-300, 200], "size": [100, 50], "handler": "ping", "target": "A"}},
    {"name": "Off", "hidden": true, "ui": {"type": "button", "pos": [0, 0], "size": [100, 100], "handler": "ping", "target": "A"}}]})";

TEST(UiLayout, HitTestsTakeTheTopmostShownButton) {
    test::TestWorld w({{"G", kGrid}});
    ASSERT_TRUE(w.engine->open("G"));
    Scene& s = w.scene();
    EXPECT_EQ(button_at(s, {660, 340}), s.find("TL"));
    EXPECT_EQ(button_at(s, {660, 740}), s.find("Cover")) << "drawn later, so on top";
    EXPECT_EQ(button_at(s, {600, 700}), s.find("BL"));
    EXPECT_EQ(button_at(s, {960, 540}), nullptr) << "hidden buttons take no touches";
}

TEST(UiLayout, FocusWalksTheGridByDirection) {
    test::TestWorld w({{"G", kGrid}});
    ASSERT_TRUE(w.engine->open("G"));
    Scene& s = w.scene();
    const std::vector<SceneObject*> buttons = focusable_buttons(s);
    ASSERT_EQ(buttons.size(), 4u) << "the hidden one is not focusable";
    EXPECT_EQ(move_focus(buttons, nullptr, {1, 0}), s.find("TL"));
    EXPECT_EQ(move_focus(buttons, s.find("TL"), {1, 0}), s.find("TR"));
    EXPECT_EQ(move_focus(buttons, s.find("TL"), {0, 1}), s.find("BL"));
    EXPECT_EQ(move_focus(buttons, s.find("TR"), {-1, 0}), s.find("TL"));
    EXPECT_EQ(move_focus(buttons, s.find("TR"), {1, 0}), s.find("TR")) << "nothing further";
    EXPECT_EQ(move_focus(buttons, s.find("TL"), {0, -1}), s.find("TL"));
}

}  // namespace
}  // namespace hr
