// The UI's input rules: which button a point hits, how the focus walks, and which widgets fingers
// and the QA console hold down.
#include "engine/ui_input.hpp"

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "support/test_world.hpp"

namespace hr {
namespace {

constexpr const char* kGrid = R"({"objects": [
    {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "TL", "ui": {"type": "button", "pos": [-300, -200], "size": [200, 100], "handler": "ping", "target": "A"}},
    {"name": "TR", "ui": {"type": "button", "pos": [300, -200], "size": [200, 100], "handler": "ping", "target": "A"}},
    {"name": "BL", "ui": {"type": "button", "pos": [-300, 200], "size": [200, 100], "handler": "ping", "target": "A"}},
    {"name": "Cover", "ui": {"type": "button", "pos": [-300, 200], "size": [100, 50], "handler": "ping", "target": "A"}},
    {"name": "Off", "hidden": true, "ui": {"type": "button", "pos": [0, 0], "size": [100, 100], "handler": "ping", "target": "A"}}]})";

TEST(UiInput, HitTestsTakeTheTopmostShownButton) {
    test::TestWorld w({{"G", kGrid}});
    ASSERT_TRUE(w.engine->open("G"));
    Scene& s = w.scene();
    EXPECT_EQ(button_at(s, {660, 340}), s.find("TL"));
    EXPECT_EQ(button_at(s, {660, 740}), s.find("Cover")) << "drawn later, so on top";
    EXPECT_EQ(button_at(s, {600, 700}), s.find("BL"));
    EXPECT_EQ(button_at(s, {960, 540}), nullptr) << "hidden buttons take no touches";
}

TEST(UiInput, FocusWalksTheGridByDirection) {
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

// A horn button (held: down and up handlers, no tap) on the right, a pedal on the left, free
// screen between them.
constexpr const char* kHorn = R"({"objects": [
    {"name": "Horn", "components": [{"type": "Horn"}]},
    {"name": "HornBtn", "ui": {"type": "button", "pos": [600, 300], "size": [200, 200],
                               "down": "horn_pointer_down", "up": "horn_pointer_up"}},
    {"name": "Gas", "ui": {"type": "image", "pos": [-600, 300], "size": [200, 300]}}]})";

enum class Op { Finger, Move, Lift, ConsoleDown, ConsoleUp, Hide, Show };
enum class Spot { Horn, Gas, Free };

struct Step {
    Op op;
    int finger = 1;
    Spot at = Spot::Free;
    // After the step and one frame:
    bool horn_held, gas_held;
    int presses, releases;
};

struct Scenario {
    const char* what;
    std::vector<Step> steps;
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }
};

class Holds : public ::testing::TestWithParam<Scenario> {};

TEST_P(Holds, FingersAndTheConsoleHoldAndLetGoAsAPlayerWould) {
    test::TestWorld w({{"H", kHorn}});
    ASSERT_TRUE(w.engine->open("H"));
    Scene& s = w.scene();
    s.find("Gas")->widget()->pedal = true;  // what a PedalButton makes of its widget
    w.frames(1);
    const auto spot = [](Spot at) -> glm::vec2 {
        switch (at) {
            case Spot::Horn:
                return {1560, 840};
            case Spot::Gas:
                return {360, 840};
            case Spot::Free:
                break;
        }
        return {960, 840};
    };
    const auto& horn = *s.find("Horn")->get_component<test::Horn>();
    int n = 0;
    for (const Step& st : GetParam().steps) {
        auto& touches = w.input.touches;
        auto finger = std::find_if(touches.begin(), touches.end(),
                                   [&](const Touch& t) { return t.id == st.finger; });
        switch (st.op) {
            case Op::Finger:
                touches.push_back({st.finger, spot(st.at), true});
                break;
            case Op::Move:
                ASSERT_NE(finger, touches.end());
                finger->position = spot(st.at);
                break;
            case Op::Lift:
                ASSERT_NE(finger, touches.end());
                touches.erase(finger);
                break;
            case Op::ConsoleDown:
            case Op::ConsoleUp:
                EXPECT_TRUE(w.engine->hold("horn_pointer_down", st.op == Op::ConsoleDown));
                break;
            case Op::Hide:
                s.find("HornBtn")->hide();
                break;
            case Op::Show:
                s.find("HornBtn")->show();
                break;
        }
        w.frames(1);
        w.input.end_frame();
        ++n;
        EXPECT_EQ(s.find("HornBtn")->widget()->held, st.horn_held) << "step " << n;
        EXPECT_EQ(horn.sounding, st.horn_held) << "step " << n;
        EXPECT_EQ(s.find("Gas")->widget()->held, st.gas_held) << "step " << n;
        EXPECT_EQ(horn.presses, st.presses) << "step " << n;
        EXPECT_EQ(horn.releases, st.releases) << "step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Holds,
    ::testing::Values(
        Scenario{"a finger holds the horn while it is on it",
                 {{Op::Finger, 1, Spot::Horn, true, false, 1, 0},
                  {Op::Lift, 1, Spot::Horn, false, false, 1, 1}}},
        Scenario{"sliding off lets go, sliding back holds again, sliding onto it does not",
                 {{Op::Finger, 1, Spot::Horn, true, false, 1, 0},
                  {Op::Move, 1, Spot::Free, false, false, 1, 1},
                  {Op::Move, 1, Spot::Horn, true, false, 2, 1},
                  {Op::Lift, 1, Spot::Horn, false, false, 2, 2},
                  {Op::Finger, 2, Spot::Free, false, false, 2, 2},
                  {Op::Move, 2, Spot::Horn, false, false, 2, 2}}},
        Scenario{"held by a finger, let go by the console",
                 {{Op::Finger, 1, Spot::Horn, true, false, 1, 0},
                  {Op::ConsoleUp, 1, Spot::Horn, false, false, 1, 1},
                  {Op::Move, 1, Spot::Horn, false, false, 1, 1},
                  {Op::Lift, 1, Spot::Horn, false, false, 1, 1},
                  {Op::Finger, 1, Spot::Horn, true, false, 2, 1}}},
        Scenario{"held by the console, let go by a finger",
                 {{Op::ConsoleDown, 1, Spot::Free, true, false, 1, 0},
                  {Op::ConsoleDown, 1, Spot::Free, true, false, 1, 0},
                  {Op::Finger, 1, Spot::Horn, true, false, 1, 0},
                  {Op::Lift, 1, Spot::Horn, false, false, 1, 1}}},
        Scenario{"a pedal stays held until its last finger lifts, and takes a sliding finger",
                 {{Op::Finger, 1, Spot::Gas, false, true, 0, 0},
                  {Op::Finger, 2, Spot::Gas, false, true, 0, 0},
                  {Op::Lift, 1, Spot::Gas, false, true, 0, 0},
                  {Op::Move, 2, Spot::Free, false, false, 0, 0},
                  {Op::Move, 2, Spot::Gas, false, true, 0, 0},
                  {Op::Lift, 2, Spot::Gas, false, false, 0, 0}}},
        Scenario{"the horn and the pedal held by two fingers at once",
                 {{Op::Finger, 1, Spot::Gas, false, true, 0, 0},
                  {Op::Finger, 2, Spot::Horn, true, true, 1, 0},
                  {Op::Lift, 1, Spot::Gas, true, false, 1, 0},
                  {Op::Lift, 2, Spot::Horn, false, false, 1, 1}}},
        Scenario{"a hidden button is let go and not held again by the finger left on it",
                 {{Op::Finger, 1, Spot::Horn, true, false, 1, 0},
                  {Op::Hide, 1, Spot::Horn, false, false, 1, 1},
                  {Op::Show, 1, Spot::Horn, false, false, 1, 1},
                  {Op::Lift, 1, Spot::Horn, false, false, 1, 1}}}));

TEST(Holds, TheConsoleHoldsOnlyAShownButtonAndASceneLoadDropsHeldOnes) {
    test::TestWorld w({{"H", kHorn}, {"Other", kHorn}});
    ASSERT_TRUE(w.engine->open("H"));
    w.frames(1);
    w.scene().find("HornBtn")->hide();
    EXPECT_FALSE(w.engine->hold("horn_pointer_down", true)) << "hidden";
    EXPECT_FALSE(w.engine->hold("no_such_handler", true));
    w.scene().find("HornBtn")->show();
    EXPECT_TRUE(w.engine->hold("horn_pointer_up", true)) << "found by any of its handlers";
    w.input.touches.push_back({1, {1560, 840}, true});
    w.frames(1);
    w.input.end_frame();
    w.engine->load("Other");
    w.frames(1);
    w.input.touches.clear();
    w.frames(2);  // the old scene's widgets are gone: nothing may touch them
    EXPECT_FALSE(w.scene().find("HornBtn")->widget()->held);
    EXPECT_EQ(w.scene().find("Horn")->get_component<test::Horn>()->presses, 0);
}

}  // namespace
}  // namespace hr
