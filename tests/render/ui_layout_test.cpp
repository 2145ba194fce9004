#include "render/ui_layout.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hr
