// The UI's input rules: which button a point hits, how the focus walks, and which widgets fingers
// and the QA console hold down.
#include "engine/ui_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "support/test_world.hpp"

namespace hr {
namespace {

// Positions count from the screen centre, (960, 540), with y downwards, so TL is centred at (660,
// 340). Cover shares BL's centre, (660, 740), but is half as wide and half as high, which leaves a
// rim of BL showing. Off would be the only button at the screen centre.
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
    // BL spans 560 to 760 by 690 to 790 and Cover starts at (610, 715), so (600, 700) falls on the
    // rim that only BL has.
    EXPECT_EQ(button_at(s, {600, 700}), s.find("BL"));
    EXPECT_EQ(button_at(s, {960, 540}), nullptr) << "hidden buttons take no touches";
}

TEST(UiInput, FocusWalksTheGridByDirection) {
    test::TestWorld w({{"G", kGrid}});
    ASSERT_TRUE(w.engine->open("G"));
    Scene& s = w.scene();
    // BL counts although Cover lies over its middle: a button that still shows somewhere can take
    // the focus.
    const std::vector<SceneObject*> buttons = focusable_buttons(s);
    ASSERT_EQ(buttons.size(), 4u) << "the hidden one is not focusable";
    // With nothing focused there is no place to step from, so the first button of the list is
    // expected whatever the direction.
    EXPECT_EQ(move_focus(buttons, nullptr, {1, 0}), s.find("TL"));
    EXPECT_EQ(move_focus(buttons, s.find("TL"), {1, 0}), s.find("TR"));
    // BL and Cover have the same centre, 400 below TL, so this also fixes the tie: the earlier one
    // in the list wins.
    EXPECT_EQ(move_focus(buttons, s.find("TL"), {0, 1}), s.find("BL"));
    EXPECT_EQ(move_focus(buttons, s.find("TR"), {-1, 0}), s.find("TL"));
    // The walk does not wrap: with no button further that way, the focus stays where it is.
    EXPECT_EQ(move_focus(buttons, s.find("TR"), {1, 0}), s.find("TR")) << "nothing further";
    EXPECT_EQ(move_focus(buttons, s.find("TL"), {0, -1}), s.find("TL"));
}

// What lies over a button decides whether a finger, the focus and the console's press reach it:
// all three ask the one hit test what is on top.
struct OnTop {
    // Also the source of the test's name, so two cases must still differ once everything but
    // letters and digits is dropped.
    const char* what;
    const char* objects;  // after "A" (the button's target); "B" is the button, 400x200 centred
    bool curtain;         // a half-dark full-screen panel in the overlay, over the whole scene
    // Kept apart from reached because the two can disagree: a mark that is B's own child is on top
    // yet the press goes to B, and a lid over B's centre may leave another part of it free.
    const char* top;      // what is on top at B's centre
    bool reached;         // pressed by the console, focusable and hit by a tap somewhere on it
    // Compared only when reached is false, so the reachable cases leave it empty.
    const char* cover;    // what the console names when it is not
    // Googletest finds this friend through the argument's type and prints the case in words
    // instead of as raw bytes.
    friend void PrintTo(const OnTop& c, std::ostream* os) { *os << c.what; }
};

constexpr const char* kB =
    R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}})";

// The comma after A is already written, so c.objects must hold at least one object, with commas
// between several and none at the end.
std::string objects_of(const OnTop& c) {
    return std::string(
               R"({"objects": [{"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]}, )") +
           c.objects + "]}";
}

class WhatIsOnTop : public ::testing::TestWithParam<OnTop> {};

// Puts one layout to four questions: what is on top at B's centre, whether B can be focused, where
// it can be pressed, and whether the console's press goes through. The last three must all agree
// with c.reached, so a change to one rule for covering that misses the others fails here.
TEST_P(WhatIsOnTop, TakesTheTouchTheFocusAndThePress) {
    const OnTop& c = GetParam();
    // The journal is shared by all tests in the program, so a ping left by an earlier case would
    // satisfy the check at the end.
    test::Journal::clear();
    test::TestWorld w({{"S", objects_of(c)}});
    ASSERT_TRUE(w.engine->open("S"));
    if (c.curtain) {
        SceneObject& o = w.engine->overlay().create_object("Curtain");
        // Filled in first and then moved, because set_widget takes over the pointer and leaves
        // this one empty.
        auto curtain = std::make_unique<Widget>();
        curtain->anchor = Anchor::Stretch;
        // Half dark is enough to block. The panel that lets touches through in the cases below has
        // an alpha of 0.
        curtain->color = {0.0f, 0.0f, 0.0f, 0.5f};
        o.set_widget(std::move(curtain));
    }
    w.frames(1);
    Scene& s = w.scene();
    SceneObject& b = *s.find("B");
    const glm::vec2 centre = layout_rect(b).center();
    const UiHit hit = w.engine->hit_test(centre);
    ASSERT_NE(hit.top, nullptr);
    EXPECT_EQ(hit.top->name(), c.top);

    const UiStack stack(&s, w.engine->overlay());
    const auto& focusable = stack.focusable();
    EXPECT_EQ(std::find(focusable.begin(), focusable.end(), &b) != focusable.end(), c.reached)
        << "the focus asks what a finger would reach";
    // The point need not be the centre. B spans 760 to 1160 across; in the three quarters case the
    // lid spans 760 to 1060, so the point has to come from the strip between 1060 and 1160.
    const std::optional<glm::vec2> at = stack.press_point(b);
    ASSERT_EQ(at.has_value(), c.reached);
    if (at) {
        EXPECT_EQ(stack.at(*at).button, &b);
        EXPECT_TRUE(layout_rect(b).contains(*at));
    }

    const UiPress p = w.engine->press("ping");
    EXPECT_EQ(p.pressed, c.reached);
    // The button is reported even when the press is refused, so the caller learns both which
    // button was meant and what lies over it.
    EXPECT_EQ(p.button, &b);
    if (c.reached) {
        EXPECT_EQ(p.cover, nullptr);
    } else {
        ASSERT_NE(p.cover, nullptr);
        EXPECT_EQ(p.cover->name(), c.cover);
    }
    // The flag alone would not show that the handler ran; the journal does, and it also shows that
    // a refused press ran nothing.
    EXPECT_EQ(test::Journal::has("ping:A@1"), c.reached);
}

// Two cases turn on parentage. Padlock is on top but belongs to Lock, so Lock is named as the
// cover; Mark is on top but belongs to B, so it covers nothing. In the others drawing order
// decides, with the later object above the earlier and the overlay above the scene.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhatIsOnTop,
    ::testing::Values(
        OnTop{"nothing over it", kB, false, "B", true, ""},
        OnTop{
            "an opaque panel drawn after it",
            R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}},
                 {"name": "Lid", "ui": {"type": "panel", "size": [400, 200], "color": [0, 0, 0, 1]}})",
            false, "Lid", false, "Lid"},
        OnTop{
            "a panel drawn before it lies beneath",
            R"({"name": "Lid", "ui": {"type": "panel", "size": [400, 200], "color": [0, 0, 0, 1]}},
                 {"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}})",
            false, "B", true, ""},
        OnTop{
            "a see-through panel that only groups and a label let it through",
            R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}},
                 {"name": "Group", "ui": {"type": "panel", "anchor": "stretch", "color": [0, 0, 0, 0]},
                  "children": [{"name": "Words", "ui": {"type": "label", "size": [600, 300], "text": "Hi"}}]})",
            false, "B", true, ""},
        OnTop{
            "an image over it",
            R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}},
                 {"name": "Picture", "ui": {"type": "image", "size": [500, 300]}})",
            false, "Picture", false, "Picture"},
        OnTop{
            "a cover's icon is named by its cover",
            R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}},
                 {"name": "Lock", "ui": {"type": "panel", "size": [400, 200], "color": [0.2, 0.2, 0.2, 1]},
                  "children": [{"name": "Padlock", "ui": {"type": "image", "size": [100, 100]}}]})",
            false, "Padlock", false, "Lock"},
        OnTop{
            "a mark drawn on the button is part of it",
            R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"},
                  "children": [{"name": "Mark", "ui": {"type": "panel", "size": [100, 100], "color": [0, 1, 0, 1]}}]})",
            false, "Mark", true, ""},
        OnTop{
            "three quarters covered: reached where it shows",
            R"({"name": "B", "ui": {"type": "button", "size": [400, 200], "handler": "ping", "target": "A"}},
                 {"name": "Lid", "ui": {"type": "panel", "pos": [-50, 0], "size": [300, 200], "color": [0, 0, 0, 1]}})",
            false, "Lid", true, ""},
        OnTop{"the overlay is drawn over the scene", kB, true, "Curtain", false, "Curtain"}),
    [](const auto& i) {
        // Googletest takes only letters, digits and underscores in a name, so "nothing over it"
        // becomes "nothingoverit".
        std::string n;
        for (const char* p = i.param.what; *p; ++p) {
            // isalnum is undefined for negative values, which a plain char may hold, hence the
            // cast.
            if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        }
        return n;
    });

// A row of three buttons with a cover over the middle one, a dialog with its own way back that
// can come up over the row, and the screen's way back.
constexpr const char* kKeys = R"({"objects": [
    {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "L", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "R", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "D", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
    {"name": "Left", "ui": {"type": "button", "pos": [-500, 0], "size": [300, 150], "handler": "ping", "target": "L"}},
    {"name": "Middle", "ui": {"type": "button", "size": [300, 150], "handler": "ping", "target": "A"}},
    {"name": "Right", "ui": {"type": "button", "pos": [500, 0], "size": [300, 150], "handler": "ping", "target": "R"}},
    {"name": "Cover", "ui": {"type": "panel", "size": [320, 170], "color": [0.2, 0.2, 0.2, 1]}},
    {"name": "Back", "ui": {"type": "button", "anchor": "bottom_left", "pos": [40, -40], "size": [300, 130],
                            "handler": "ping", "target": "A", "back": true}},
    {"name": "Dialog", "hidden": true, "ui": {"type": "panel", "size": [1400, 500], "color": [0, 0, 0, 1]},
     "children": [{"name": "No", "ui": {"type": "button", "pos": [0, 100], "size": [300, 130],
                                        "handler": "ping", "target": "D", "back": true}}]}]})";

// Counts the journal lines that start with this object's ping. Searching backwards from position 0
// can match only at the start of the line, and the @ closes the name, so "A" does not count an
// object whose name merely begins with A.
int pings_of(const char* object) {
    int n = 0;
    for (const std::string& line : test::Journal::lines)
        n += line.rfind(std::string("ping:") + object + "@", 0) == 0;
    return n;
}

// The targets tell the presses apart: Left pings L, Right pings R and the dialog's No pings D.
// Middle and Back both ping A, so A must still be 0 before the Back key is used. Cover, 320 by
// 170, hides all of Middle's 300 by 150.
TEST(UiKeys, FocusSkipsWhatIsCoveredAndBackPressesTheFrontmostWayBack) {
    test::Journal::clear();
    test::TestWorld w({{"K", kKeys}});
    ASSERT_TRUE(w.engine->open("K"));
    w.frames(1);
    Scene& s = w.scene();
    EXPECT_EQ(w.engine->focused_button(), nullptr) << "hidden until a key is used";
    ASSERT_TRUE(w.engine->key(UiKey::Right));
    EXPECT_EQ(w.engine->focused_button(), s.find("Left")) << "the first key shows where it is";
    w.engine->key(UiKey::Right);
    EXPECT_EQ(w.engine->focused_button(), s.find("Right")) << "past the covered middle";
    w.engine->key(UiKey::Left);
    EXPECT_EQ(w.engine->focused_button(), s.find("Left"));
    w.engine->key(UiKey::Confirm);
    EXPECT_EQ(pings_of("L"), 1);
    EXPECT_EQ(pings_of("A"), 0) << "the covered middle never";

    w.engine->key(UiKey::Back);
    EXPECT_EQ(pings_of("A"), 1) << "the screen's way back, focus or not";
    // The dialog spans 260 to 1660 by 290 to 790, which hides the whole row, while Back sits in
    // the bottom left corner below it and can still be reached.
    s.find("Dialog")->show();
    EXPECT_EQ(w.engine->focused_button(), nullptr) << "the dialog covers the row";
    // Both ways back can be reached now, so drawing order has to choose: D gains a ping and A
    // stays at 1.
    w.engine->key(UiKey::Back);
    EXPECT_EQ(pings_of("D"), 1) << "the dialog's way back, drawn over the screen's";
    EXPECT_EQ(pings_of("A"), 1);
    // The row's focus is gone, so this key starts afresh from the first reachable button, and Back
    // comes before No in the scene.
    w.engine->key(UiKey::Right);
    EXPECT_EQ(w.engine->focused_button(), s.find("Back")) << "the first one not covered";

    // A finger hides the focus; the next key only shows it again.
    w.engine->tap({5.0f, 5.0f});
    EXPECT_EQ(w.engine->focused_button(), nullptr);
    // The focus was last on Back, which pings A, so a Confirm that pressed as well as showing the
    // focus would raise A to 2.
    w.engine->key(UiKey::Confirm);
    EXPECT_EQ(pings_of("A"), 1);
    EXPECT_NE(w.engine->focused_button(), nullptr);
}

TEST(UiKeys, KeysDriveWhereACameraShowsAndNothingOnTheOverlayTakesThem) {
    test::TestWorld w({{"Drive", R"({"objects": [
        {"name": "Eye", "components": [{"type": "Camera"}]},
        {"name": "A", "components": [{"type": "Waiter", "fields": {"secs": 100}}]},
        {"name": "Pause", "ui": {"type": "button", "size": [200, 100], "handler": "ping", "target": "A",
                                 "back": true}}]})"}});
    ASSERT_TRUE(w.engine->open("Drive"));
    w.frames(1);
    // Pause is shown and marked as the way back, yet even Back is turned down: key() returns false
    // when the UI does not take the key.
    for (const UiKey k : {UiKey::Right, UiKey::Confirm, UiKey::Back})
        EXPECT_FALSE(w.engine->key(k));
    EXPECT_EQ(w.engine->focused_button(), nullptr);
    // A full-screen ad on the overlay, with its close button, takes them.
    SceneObject& ad = w.engine->overlay().create_object("Ad");
    auto screen = std::make_unique<Widget>();
    screen->anchor = Anchor::Stretch;
    screen->color = {0.1f, 0.1f, 0.2f, 1.0f};
    ad.set_widget(std::move(screen));
    // Made a child of the ad, so it is drawn over the ad's opaque panel and not hidden by it.
    SceneObject& o = w.engine->overlay().create_object("Close", &ad);
    auto close = std::make_unique<Widget>();
    close->kind = WidgetKind::Button;
    close->size = {200.0f, 200.0f};
    close->anchor = Anchor::TopRight;
    close->handler = "ping";
    // A widget built in code needs its target and method set by hand. The method is looked up in
    // the target's class, so the target comes first; it may live in the scene although the button
    // is on the overlay.
    close->target = w.scene().find("A")->get_component<test::Waiter>();
    close->method = close->target->class_info().find_method("ping");
    o.set_widget(std::move(close));
    EXPECT_TRUE(w.engine->key(UiKey::Right));
    EXPECT_EQ(w.engine->focused_button(), &o) << "the scene's pause lies under the ad";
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

// The tables below fill this in by position, so reordering the fields changes their meaning. The
// console steps, Hide and Show use neither finger nor at, and Lift uses only finger.
struct Step {
    Op op;
    int finger = 1;
    Spot at = Spot::Free;
    // After the step and one frame:
    bool horn_held, gas_held;
    // Running totals since the scene opened, not changes made by the step: 2, 1 means a second
    // press with one release so far.
    int presses, releases;
};

struct Scenario {
    const char* what;
    std::vector<Step> steps;
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }
};

class Holds : public ::testing::TestWithParam<Scenario> {};

// Each step changes the touch list, calls the console's hold, or hides or shows the button; then
// one frame runs and the whole state is compared. The steps of a scenario build on each other, so
// a wrong one usually fails those after it too.
TEST_P(Holds, FingersAndTheConsoleHoldAndLetGoAsAPlayerWould) {
    test::TestWorld w({{"H", kHorn}});
    ASSERT_TRUE(w.engine->open("H"));
    Scene& s = w.scene();
    s.find("Gas")->widget()->pedal = true;  // what a PedalButton makes of its widget
    w.frames(1);
    // The centres of the two widgets: 960 + 600 and 540 + 300 give (1560, 840) for the horn, and
    // 960 - 600 gives (360, 840) for the pedal. Free lies midway on the same row, outside both.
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
        // Looked up afresh at each step, since adding or erasing a touch invalidates iterators. It
        // is end() for a finger not yet down, so only Move and Lift insist on finding one.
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
                // The handler name only says which button is meant and the flag says down or up,
                // so letting go passes the down handler's name too.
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
        // Checked apart from the widget's flag: clearing held without running the up handler would
        // leave the horn sounding.
        EXPECT_EQ(horn.sounding, st.horn_held) << "step " << n;
        EXPECT_EQ(s.find("Gas")->widget()->held, st.gas_held) << "step " << n;
        EXPECT_EQ(horn.presses, st.presses) << "step " << n;
        EXPECT_EQ(horn.releases, st.releases) << "step " << n;
    }
}

// In the sliding case finger 1 went down on the horn, so leaving gives 1, 1 and coming back 2, 1;
// finger 2 went down on free screen and never presses. After the console lets go, the finger still
// resting there does not press again until it is lifted and put down anew. The other way round, a
// second console press or a finger on a horn already held adds no press, and lifting that finger
// ends the console's hold.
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

// A plain test may share the fixture's name, because the parameterised ones run under Cases/Holds.
TEST(Holds, FingersAndTheConsoleReachNoButtonOrPedalUnderACover) {
    // The scene above with a dark lid that can come over all of it.
    test::TestWorld w({{"H", R"({"objects": [
        {"name": "Horn", "components": [{"type": "Horn"}]},
        {"name": "HornBtn", "ui": {"type": "button", "pos": [600, 300], "size": [200, 200],
                                   "down": "horn_pointer_down", "up": "horn_pointer_up"}},
        {"name": "Gas", "ui": {"type": "image", "pos": [-600, 300], "size": [200, 300]}},
        {"name": "Lid", "hidden": true, "ui": {"type": "panel", "anchor": "stretch",
                                               "color": [0, 0, 0, 0.6]}}]})"}});
    ASSERT_TRUE(w.engine->open("H"));
    Scene& s = w.scene();
    s.find("Gas")->widget()->pedal = true;
    w.frames(1);
    const auto& horn = *s.find("Horn")->get_component<test::Horn>();
    s.find("Lid")->show();
    // Both fingers go down while the lid is up, one on the horn's centre and one on the pedal's,
    // so neither has ever touched its widget uncovered.
    w.input.touches = {{1, {1560, 840}, true}, {2, {360, 840}, true}};
    w.frames(1);
    w.input.end_frame();
    EXPECT_FALSE(s.find("HornBtn")->widget()->held);
    EXPECT_FALSE(s.find("Gas")->widget()->held);
    EXPECT_EQ(horn.presses, 0);
    // The refusal names the lid, and the down handler must not have run, so presses stays at 0.
    const UiPress down = w.engine->hold("horn_pointer_down", true);
    EXPECT_FALSE(down.pressed);
    ASSERT_NE(down.cover, nullptr);
    EXPECT_EQ(down.cover->name(), "Lid");
    EXPECT_EQ(horn.presses, 0);

    // The lid gone, the fingers still there take the pedal (it takes a resting finger) but not
    // the horn (a finger must go down on it).
    s.find("Lid")->hide();
    w.frames(1);
    EXPECT_TRUE(s.find("Gas")->widget()->held);
    EXPECT_FALSE(s.find("HornBtn")->widget()->held);
    // The same call that was refused under the lid now goes through, so the lid was the only thing
    // in its way.
    EXPECT_TRUE(w.engine->hold("horn_pointer_down", true).pressed);
    EXPECT_EQ(horn.presses, 1);
}

TEST(Holds, TheConsoleHoldsOnlyAShownButtonAndASceneLoadDropsHeldOnes) {
    // Both scenes have the same layout, so after the switch the finger rests exactly where the new
    // scene's horn button is.
    test::TestWorld w({{"H", kHorn}, {"Other", kHorn}});
    ASSERT_TRUE(w.engine->open("H"));
    w.frames(1);
    w.scene().find("HornBtn")->hide();
    EXPECT_FALSE(w.engine->hold("horn_pointer_down", true)) << "hidden";
    EXPECT_FALSE(w.engine->hold("no_such_handler", true));
    w.scene().find("HornBtn")->show();
    // Although named by its up handler, the button is held down, because the flag decides.
    EXPECT_TRUE(w.engine->hold("horn_pointer_up", true)) << "found by any of its handlers";
    w.input.touches.push_back({1, {1560, 840}, true});
    w.frames(1);
    w.input.end_frame();
    // At this point the old button is held by the console and has a finger on it, so both kinds of
    // hold have to be dropped with the scene.
    w.engine->load("Other");
    w.frames(1);
    w.input.touches.clear();
    w.frames(2);  // the old scene's widgets are gone: nothing may touch them
    EXPECT_FALSE(w.scene().find("HornBtn")->widget()->held);
    // The finger was still down during the new scene's first frame, but it did not go down on this
    // button, so it counts as no press.
    EXPECT_EQ(w.scene().find("Horn")->get_component<test::Horn>()->presses, 0);
}

}  // namespace
}  // namespace hr
