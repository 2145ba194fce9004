#include "render/ui_layout.hpp"

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_input.hpp"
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

// The HUD's kinds of placement, as hud.json and touch_controls.json use them: a wheel and pedals
// keeping to the bottom corners, a corner button, a guide centred at the top, a widget left in
// the box, and a group keeping to the left whose children move with it (one of them keeping to
// the right instead).
constexpr const char* kEdges = R"({"objects": [
    {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "Hud", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]}, "children": [
      {"name": "Wheel", "ui": {"type": "image", "anchor": "bottom_left", "edge": "bottom_left", "pos": [60, -60], "size": [380, 380]}},
      {"name": "Gas", "ui": {"type": "image", "anchor": "bottom_right", "edge": "bottom_right", "pos": [-60, -60], "size": [200, 320]}},
      {"name": "Pause", "ui": {"type": "button", "anchor": "top_right", "edge": "top_right", "pos": [-24, 20], "size": [150, 120], "handler": "ping", "target": "A"}},
      {"name": "Guide", "ui": {"type": "panel", "anchor": "top", "pos": [0, 16], "size": [420, 210], "color": [0, 0, 0, 0.5]}},
      {"name": "Boxed", "ui": {"type": "image", "anchor": "bottom_left", "pos": [60, -60], "size": [100, 100]}},
      {"name": "Group", "ui": {"type": "panel", "anchor": "left", "edge": "left", "pos": [40, 0], "size": [300, 300], "color": [0, 0, 0, 0]}, "children": [
        {"name": "Inner", "ui": {"type": "image", "size": [100, 100]}},
        {"name": "Across", "ui": {"type": "image", "anchor": "right", "edge": "right", "size": [100, 100]}}]}]}]})";

// Where each widget lands in the window, window pixels, worked out by hand from the window's
// scale (2/3 at 1280x720, 1 at 2400x1080, 0.5333 at 1024x768) and its bars (240 px beside the
// box at 2400x1080, 96 px above and below it at 1024x768).
struct Placed {
    const char* object;
    glm::vec2 window;
    glm::vec2 min;  ///< the widget's top-left corner in the window
};

TEST(UiLayout, WidgetsKeepToTheScreenEdgesTheyNameInEveryWindow) {
    const float s43 = 1024.0f / 1920.0f;
    const Placed cases[] = {
        // 16:9 at two sizes: the box is the screen, the edges change nothing.
        {"Wheel", {1920, 1080}, {60, 640}},
        {"Boxed", {1920, 1080}, {60, 920}},
        {"Wheel", {1280, 720}, {40, 720 - 440 * 2 / 3.0f}},
        {"Gas", {1280, 720}, {1280 - 260 * 2 / 3.0f, 720 - 380 * 2 / 3.0f}},
        {"Guide", {1280, 720}, {640 - 140, 16 * 2 / 3.0f}},
        // 20:9: the wheel, the pedal and the corner button move out to the sides; the guide and
        // the boxed widget stay in the box, centred.
        {"Wheel", {2400, 1080}, {60, 640}},
        {"Gas", {2400, 1080}, {2400 - 260, 700}},
        {"Pause", {2400, 1080}, {2400 - 174, 20}},
        {"Guide", {2400, 1080}, {1200 - 210, 16}},
        {"Boxed", {2400, 1080}, {240 + 60, 920}},
        {"Group", {2400, 1080}, {40, 390}},
        {"Inner", {2400, 1080}, {40 + 100, 490}},
        {"Across", {2400, 1080}, {2400 - 100 - (1920 - 340), 490}},
        // 4:3: bars above and below; the top corner button goes up, the wheel down, the left and
        // right edges are the box's own.
        {"Wheel", {1024, 768}, {60 * s43, 768 - 440 * s43}},
        {"Boxed", {1024, 768}, {60 * s43, 96 + 920 * s43}},
        {"Pause", {1024, 768}, {1024 - 174 * s43, 20 * s43}},
        {"Group", {1024, 768}, {40 * s43, 96 + 390 * s43}},
    };
    test::TestWorld w({{"S", kEdges}});
    ASSERT_TRUE(w.engine->open("S"));
    for (const Placed& c : cases) {
        const UiView view = letterbox(c.window);
        const UiRect r = layout_rect(*w.scene().find(c.object), view.screen());
        const glm::vec2 at = view.to_window(r.min);
        EXPECT_NEAR(at.x, c.min.x, 0.01f) << c.object << " in " << c.window.x << "x" << c.window.y;
        EXPECT_NEAR(at.y, c.min.y, 0.01f) << c.object << " in " << c.window.x << "x" << c.window.y;
    }
}

TEST(UiLayout, TheScreenInLayoutPixelsIsTheWholeWindow) {
    for (const glm::vec2 window : {glm::vec2(1920, 1080), glm::vec2(1280, 720),
                                   glm::vec2(2400, 1080), glm::vec2(1024, 768)}) {
        const UiView view = letterbox(window);
        const UiRect screen = screen_in_layout(window);
        const glm::vec2 lo = view.to_window(screen.min);
        const glm::vec2 hi = view.to_window(screen.min + screen.size);
        EXPECT_NEAR(lo.x, 0.0f, 0.01f) << window.x;
        EXPECT_NEAR(lo.y, 0.0f, 0.01f) << window.x;
        EXPECT_NEAR(hi.x, window.x, 0.01f) << window.x;
        EXPECT_NEAR(hi.y, window.y, 0.01f) << window.x;
        EXPECT_NEAR(view.screen().min.x, screen.min.x, 0.01f) << window.x;
        EXPECT_NEAR(view.screen().size.y, screen.size.y, 0.01f) << window.x;
    }
}

// The hit test asks the same layout as the drawing: a button moved out into the bar beside the
// box is pressed there, and a dialog's curtain covers the bars too, so the button cannot be
// tapped through it: a top-level stretched panel, or one inside a stretched panel (the driving
// HUD's pause curtain).
TEST(UiLayout, ButtonsInTheBarsAreReachedAndCoveredAsDrawn) {
    for (const char* curtain : {"Curtain", "NestedCurtain"}) {
        SCOPED_TRACE(curtain);
        test::TestWorld w({{"S", R"({"objects": [
        {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
        {"name": "Side", "ui": {"type": "button", "anchor": "right", "edge": "right", "pos": [-20, 0], "size": [200, 100], "handler": "ping", "target": "A"}},
        {"name": "Curtain", "hidden": true, "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0.5]}},
        {"name": "Hud", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]}, "children": [
          {"name": "NestedCurtain", "hidden": true, "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0.5]}}]}]})"}});
        ASSERT_TRUE(w.engine->open("S"));
        w.device.set_ui_screen(screen_in_layout({2400, 1080}));
        Scene& s = w.scene();
        SceneObject& side = *s.find("Side");
        const UiRect r = layout_rect(side);
        EXPECT_GE(r.min.x, kReferenceScreen.x) << "wholly in the bar on the right";
        EXPECT_EQ(w.engine->hit_test(r.center()).button, &side);
        const UiStack stack(&s, w.engine->overlay());
        ASSERT_TRUE(stack.press_point(side).has_value()) << "a finger reaches it on the screen";
        EXPECT_TRUE(w.engine->press("ping").pressed);

        s.find(curtain)->show();
        EXPECT_EQ(w.engine->hit_test(r.center()).top, s.find(curtain));
        EXPECT_FALSE(w.engine->press("ping").pressed);
        EXPECT_TRUE(UiStack(&s, w.engine->overlay()).focusable().empty());
    }
}

}  // namespace
}  // namespace hr
