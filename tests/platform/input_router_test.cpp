#include "platform/input_router.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "support/test_world.hpp"

namespace hr {
namespace {

using test::Journal;
using test::TestWorld;

// Two buttons side by side (the left one at x 520..920, the right one at 960..1360, both at
// y 440..640 of the reference layout) pinging their own objects, over free screen space.
constexpr const char* kMenu = R"({"objects": [
    {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "B", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "Left", "ui": {"type": "button", "pos": [-240, 0], "size": [400, 200],
                            "handler": "ping", "target": "A"}},
    {"name": "Right", "ui": {"type": "button", "pos": [200, 0], "size": [400, 200],
                             "handler": "ping", "target": "B"}}]})";

int pings(const char* object) {
    int n = 0;
    for (const std::string& line : Journal::lines)
        n += line.rfind(std::string("ping:") + object, 0) == 0;
    return n;
}

SDL_Event mouse_button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouse_move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// A finger at a reference-layout point, for a 1920x1080 window.
SDL_Event finger(Uint32 type, SDL_FingerID id, glm::vec2 ref) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = ref.x / 1920.0f;
    e.tfinger.y = ref.y / 1080.0f;
    return e;
}

SDL_Event key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    return e;
}

struct Fixture {
    TestWorld world{{{"Menu", kMenu}}};
    Input& input = world.input;
    InputRouter router{input};
    Fixture() {
        Journal::clear();
        EXPECT_TRUE(world.engine->open("Menu"));
        // A 1280x720 window, so mouse coordinates are two thirds of reference pixels.
        router.set_view(letterbox({1280, 720}), 1.0f, {1280, 720});
        world.frames(1);
    }
    // One frame as the windowed game runs it: the events, then the engine's frame (whose input
    // step turns the fingers into held widgets).
    void feed(std::initializer_list<SDL_Event> events) {
        router.begin_frame(*world.engine);
        for (const SDL_Event& e : events)
            router.handle(e, *world.engine);
        router.finish_frame(*world.engine);
        world.frames(1);
    }
    Widget& widget(const char* name) { return *world.scene().find(name)->widget(); }
};

TEST(InputRouterPointer, APressCountsWhereTheButtonIsLetGo) {
    struct Case {
        const char* what;
        glm::ivec2 down, up;  // window pixels of a 1280x720 window
        int left, right;
    };
    const Case cases[] = {
        {"click on the left button", {500, 360}, {505, 362}, 1, 0},
        {"click on the right button", {800, 360}, {800, 360}, 0, 1},
        {"slide off the button", {500, 360}, {500, 650}, 0, 0},
        {"slide from free space onto a button", {100, 100}, {500, 360}, 0, 0},
        {"between the buttons", {627, 360}, {627, 360}, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.feed({mouse_button(true, c.down.x, c.down.y)});
        f.feed({mouse_move(c.up.x, c.up.y), mouse_button(false, c.up.x, c.up.y)});
        EXPECT_EQ(pings("A"), c.left) << c.what;
        EXPECT_EQ(pings("B"), c.right) << c.what;
    }
}

TEST(InputRouterPointer, MouseIsFingerMinusOneInReferencePixelsAndDragsFreeSpace) {
    Fixture f;
    f.feed({mouse_button(true, 100, 100)});
    ASSERT_EQ(f.input.touches.size(), 1u);
    EXPECT_EQ(f.input.touches[0].id, -1);
    EXPECT_TRUE(f.input.touches[0].began);
    EXPECT_NEAR(f.input.touches[0].position.x, 150.0f, 0.01f);
    EXPECT_NEAR(f.input.touches[0].position.y, 150.0f, 0.01f);
    f.input.end_frame();
    f.feed({mouse_move(120, 90)});
    EXPECT_NEAR(f.input.view_drag.x, 30.0f, 0.01f);
    EXPECT_NEAR(f.input.view_drag.y, -15.0f, 0.01f);
    EXPECT_FALSE(f.input.touches[0].began);
    f.feed({mouse_button(false, 120, 90)});
    EXPECT_TRUE(f.input.touches.empty());

    // A drag that starts on a button is not a view drag.
    f.input.end_frame();
    f.feed({mouse_button(true, 500, 360), mouse_move(520, 370)});
    EXPECT_EQ(f.input.view_drag, glm::vec2(0.0f));
}

TEST(InputRouterPointer, OneFingerHoldsAButtonWhileAnotherMoves) {
    Fixture f;
    // The gas pedal held by one finger...
    f.feed({finger(SDL_FINGERDOWN, 1, {760, 540})});
    EXPECT_TRUE(f.widget("Left").held);
    // ...while another turns the wheel on free screen space.
    f.feed({finger(SDL_FINGERDOWN, 2, {1700, 900})});
    f.feed({finger(SDL_FINGERMOTION, 2, {1600, 880})});
    EXPECT_TRUE(f.widget("Left").held);
    EXPECT_FALSE(f.widget("Right").held);
    ASSERT_EQ(f.input.touches.size(), 2u);
    EXPECT_NEAR(f.input.touches[1].position.x, 1600.0f, 0.5f);
    f.feed({finger(SDL_FINGERUP, 2, {1600, 880})});
    EXPECT_TRUE(f.widget("Left").held) << "the other finger's release lets nothing go";
    EXPECT_EQ(pings("A"), 0) << "held, not yet pressed";
    // Sliding off releases the hold without a press.
    f.feed({finger(SDL_FINGERMOTION, 1, {760, 900})});
    EXPECT_FALSE(f.widget("Left").held);
    f.feed({finger(SDL_FINGERUP, 1, {760, 900})});
    EXPECT_EQ(pings("A"), 0);
    EXPECT_TRUE(f.input.touches.empty());
}

TEST(InputRouterPointer, ASceneLoadDropsItsHeldButtons) {
    TestWorld world({{"Menu", kMenu}, {"Other", kMenu}});
    Journal::clear();
    ASSERT_TRUE(world.engine->open("Menu"));
    InputRouter router(world.input);
    router.set_view(letterbox({1920, 1080}), 1.0f, {1920, 1080});
    router.begin_frame(*world.engine);
    router.handle(finger(SDL_FINGERDOWN, 1, {760, 540}), *world.engine);
    router.finish_frame(*world.engine);
    world.engine->load("Other");
    world.frames(1);
    // The old scene's button is gone: releasing over the same spot presses nothing.
    router.begin_frame(*world.engine);
    router.handle(finger(SDL_FINGERUP, 1, {760, 540}), *world.engine);
    router.finish_frame(*world.engine);
    EXPECT_EQ(pings("A"), 0);
    EXPECT_FALSE(world.scene().find("Left")->widget()->held);
}

TEST(InputRouterKeys, MenuFocusMovesAndConfirms) {
    Fixture f;
    // The first arrow shows the focus on the first button; the next moves it right.
    f.feed({key(SDL_SCANCODE_RIGHT, true), key(SDL_SCANCODE_RIGHT, false)});
    EXPECT_EQ(f.world.engine->focused_button(), f.world.scene().find("Left"));
    EXPECT_NE(f.world.engine->focused_button(), nullptr);
    f.feed({key(SDL_SCANCODE_RIGHT, true), key(SDL_SCANCODE_RIGHT, false)});
    EXPECT_EQ(f.world.engine->focused_button(), f.world.scene().find("Right"));
    f.feed({key(SDL_SCANCODE_RIGHT, true), key(SDL_SCANCODE_RIGHT, false)});
    EXPECT_EQ(f.world.engine->focused_button(), f.world.scene().find("Right"))
        << "nothing further right";
    f.feed({key(SDL_SCANCODE_RETURN, true), key(SDL_SCANCODE_RETURN, false)});
    EXPECT_EQ(pings("B"), 1);
    EXPECT_EQ(pings("A"), 0);
}

TEST(InputRouterKeys, EscapeAPhonesBackButtonAndBPressTheWayBackAndCoversTakeClicks) {
    TestWorld world({{"Menu", R"({"objects": [
        {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
        {"name": "B", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
        {"name": "Play", "ui": {"type": "button", "size": [400, 200], "handler": "ping",
                                "target": "A"}},
        {"name": "Lock", "ui": {"type": "panel", "size": [400, 200], "color": [0, 0, 0, 0.9]}},
        {"name": "Back", "ui": {"type": "button", "anchor": "bottom_left", "pos": [40, -40],
                                "size": [300, 130], "handler": "ping", "target": "B",
                                "back": true}}]})"}});
    Journal::clear();
    ASSERT_TRUE(world.engine->open("Menu"));
    InputRouter router(world.input);
    router.set_view(letterbox({1920, 1080}), 1.0f, {1920, 1080});
    auto feed = [&](const SDL_Event& e) {
        router.begin_frame(*world.engine);
        router.handle(e, *world.engine);
        router.finish_frame(*world.engine);
        world.frames(1);
    };
    SDL_Event pad_b{};
    pad_b.type = SDL_CONTROLLERBUTTONDOWN;
    pad_b.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    feed(key(SDL_SCANCODE_ESCAPE, true));
    feed(key(SDL_SCANCODE_ESCAPE, false));
    feed(key(SDL_SCANCODE_AC_BACK, true));
    feed(key(SDL_SCANCODE_AC_BACK, false));
    feed(pad_b);
    EXPECT_EQ(pings("B"), 3);
    // A click on the lock presses nothing beneath it, and the focus skips what it covers.
    feed(mouse_button(true, 960, 540));
    feed(mouse_button(false, 960, 540));
    EXPECT_EQ(pings("A"), 0);
    feed(key(SDL_SCANCODE_RETURN, true));
    EXPECT_EQ(world.engine->focused_button(), world.scene().find("Back"));
}

TEST(InputRouterKeys, KeysFillTheDriveAndTheEdges) {
    Fixture f;
    f.feed({key(SDL_SCANCODE_W, true), key(SDL_SCANCODE_LEFT, true), key(SDL_SCANCODE_C, true)});
    EXPECT_EQ(f.input.keys.throttle, 1.0f);
    EXPECT_EQ(f.input.keys.steering, -1.0f);
    EXPECT_EQ(f.input.keys.brake, 0.0f);
    EXPECT_TRUE(f.input.camera_key);
    f.input.end_frame();
    // Held keys keep driving but the camera key fires once.
    f.feed({key(SDL_SCANCODE_C, true), key(SDL_SCANCODE_SPACE, true), key(SDL_SCANCODE_W, false)});
    EXPECT_FALSE(f.input.camera_key);
    EXPECT_EQ(f.input.keys.throttle, 0.0f);
    EXPECT_EQ(f.input.keys.brake, 1.0f);
    EXPECT_EQ(f.input.keys.steering, -1.0f);
}

TEST(InputRouterKeys, GamepadSticksAndTriggersAreDeadZonedAndKeysWinOverThem) {
    Fixture f;
    auto axis = [](SDL_GameControllerAxis a, Sint16 v) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = v;
        return e;
    };
    // A worn stick resting off centre reads as straight ahead.
    f.feed({axis(SDL_CONTROLLER_AXIS_LEFTX, 3000), axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767)});
    EXPECT_EQ(f.input.keys.steering, 0.0f);
    EXPECT_FLOAT_EQ(f.input.keys.throttle, 1.0f);
    f.feed({axis(SDL_CONTROLLER_AXIS_LEFTX, -32767), axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384)});
    EXPECT_FLOAT_EQ(f.input.keys.steering, -1.0f);
    EXPECT_NEAR(f.input.keys.brake, (0.5f - kTriggerDeadZone) / (1.0f - kTriggerDeadZone), 1e-3f);
    f.feed({key(SDL_SCANCODE_D, true)});
    EXPECT_EQ(f.input.keys.steering, 1.0f) << "a held key overrides the stick";
}

TEST(InputRouterMaths, DeadZoneAndTilt) {
    const struct {
        float in, out;
    } zones[] = {{0.0f, 0.0f}, {0.1f, 0.0f},   {-0.15f, 0.0f}, {0.575f, 0.5f},
                 {1.0f, 1.0f}, {-1.0f, -1.0f}, {3.0f, 1.0f}};
    for (const auto& z : zones)
        EXPECT_NEAR(apply_dead_zone(z.in, 0.15f), z.out, 1e-5f) << z.in;

    // A phone held in landscape, right side up (its top to the left), upright: SDL reads 9.81
    // along the device's +x, which is up the landscape screen; gravity points down it.
    const glm::vec3 upright = landscape_tilt({9.81f, 0, 0}, SDL_ORIENTATION_LANDSCAPE);
    EXPECT_NEAR(upright.y, -9.81f, 1e-4f);
    EXPECT_NEAR(upright.x, 0.0f, 1e-4f);
    const glm::vec3 flipped = landscape_tilt({-9.81f, 0, 0}, SDL_ORIENTATION_LANDSCAPE_FLIPPED);
    EXPECT_NEAR(flipped.y, -9.81f, 1e-4f);
    // Turned like a wheel 20 degrees to the right: the screen's top leans right, so SDL's "up"
    // reading gains the device's +y, and gravity in the landscape frame swings to +x, which the
    // tilt control reads as steering right.
    for (const auto orientation : {SDL_ORIENTATION_LANDSCAPE, SDL_ORIENTATION_LANDSCAPE_FLIPPED}) {
        const float a = 20.0f * 3.14159265f / 180.0f;
        const float s = orientation == SDL_ORIENTATION_LANDSCAPE ? 1.0f : -1.0f;
        const glm::vec3 g =
            landscape_tilt({s * 9.81f * std::cos(a), s * 9.81f * std::sin(a), 0}, orientation);
        EXPECT_NEAR(g.x, 9.81f * std::sin(a), 1e-3f) << orientation;
        EXPECT_NEAR(g.y, -9.81f * std::cos(a), 1e-3f) << orientation;
    }
}

}  // namespace
}  // namespace hr
