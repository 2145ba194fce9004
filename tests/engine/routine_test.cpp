// Routines in game time: when waits resume, and what ends them.
#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "support/test_world.hpp"

namespace hr::test {
namespace {

std::string waiter_scene(double secs, double secs2 = 0.0) {
    return R"({"objects": [
      {"name": "W", "components": [{"type": "Waiter", "fields": {"secs": )" +
           std::to_string(secs) + R"(, "secs2": )" + std::to_string(secs2) + R"(}}]},
      {"name": "Buttons", "children": [
        {"name": "StopBtn", "ui": {"type": "button", "pos": [-300, 0], "handler": "stop_wait"}},
        {"name": "HideBtn", "ui": {"type": "button", "pos": [0, 0], "handler": "hide_self"}},
        {"name": "InvokeBtn", "ui": {"type": "button", "pos": [300, 0], "handler": "invoke_ping"}}
      ]}
    ]})";
}

// The frame a routine resumes on, counted from the frame it was started in, for waits whose
// answer follows from 60 frames a second: the smallest n with n / 60 s >= the wait.
struct WaitCase {
    double seconds;
    long long frames;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.seconds << " s"; }
};
class WaitResumesOnFrame : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitResumesOnFrame, ExactlyAtTheDeadline) {
    const WaitCase c = GetParam();
    TestWorld w({{"S", waiter_scene(c.seconds)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);  // frame 0: the waiter starts and begins its wait
    ASSERT_TRUE(Journal::has("wait-begin:W@0"));
    w.frames(static_cast<int>(c.frames) - 1);
    EXPECT_EQ(Journal::index_of("wait-end"), -1) << "resumed before frame " << c.frames;
    w.frames(1);
    EXPECT_TRUE(Journal::has("wait-end:W@" + std::to_string(c.frames)))
        << "journal ends with " << Journal::lines.back();
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitResumesOnFrame,
                         ::testing::Values(WaitCase{3.0, 180}, WaitCase{0.25, 15},
                                           WaitCase{1.0, 60}, WaitCase{7.25, 435},
                                           WaitCase{5.0, 300}));

TEST(Routine, ZeroWaitResumesNextFrameNotTheSameStep) {
    TestWorld w({{"S", waiter_scene(0.0)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(1);
    EXPECT_EQ(Journal::index_of("wait-end"), -1);
    w.frames(1);
    EXPECT_TRUE(Journal::has("wait-end:W@1"));
}

TEST(Routine, ChainedWaitsAddUpWithoutDrift) {
    // 1 s then 2 s: the second wait counts from the frame the first ended on (frame 60).
    TestWorld w({{"S", waiter_scene(1.0, 2.0)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(240);
    EXPECT_TRUE(Journal::has("wait-end:W@60"));
    EXPECT_TRUE(Journal::has("wait-end2:W@180"));
}

TEST(Routine, StoppedByNameDuringItsWaitNeverResumes) {
    TestWorld w({{"S", waiter_scene(3.0)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(100);
    ASSERT_TRUE(w.engine->press("stop_wait"));
    w.frames(400);
    EXPECT_EQ(Journal::index_of("wait-end"), -1);
    EXPECT_EQ(w.scene().routines().running_count(), 0u);
}

TEST(Routine, HidingTheObjectEndsItsRoutinesForGood) {
    TestWorld w({{"S", waiter_scene(3.0)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(100);
    ASSERT_TRUE(w.engine->press("hide_self"));
    EXPECT_EQ(w.scene().routines().running_count(), 0u);
    w.scene().find("W")->show();  // shown again: the ended routine does not come back
    w.frames(400);
    EXPECT_EQ(Journal::index_of("wait-end"), -1);
}

TEST(Routine, HidingAParentEndsTheRoutinesOfItsChildren) {
    TestWorld w({{"S", R"({"objects": [{"name": "P", "children": [
        {"name": "W", "components": [{"type": "Waiter", "fields": {"secs": 1}}]}]}]})"}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(10);
    w.scene().find("P")->hide();
    w.frames(100);
    EXPECT_EQ(Journal::index_of("wait-end"), -1);
}

TEST(Routine, TimeScaleZeroFreezesWaitsAndOneResumesThem) {
    TestWorld w({{"S", waiter_scene(3.0)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(60);  // 1 s of the wait has passed
    w.engine->clock().set_time_scale(0.0);
    w.frames(1000);
    EXPECT_EQ(Journal::index_of("wait-end"), -1);
    w.engine->clock().set_time_scale(1.0);
    // 2 s are left: 120 frames from frame 1060, the first one that runs at scale 1 again.
    w.frames(120);
    EXPECT_EQ(Journal::index_of("wait-end"), -1);
    w.frames(1);
    EXPECT_TRUE(Journal::has("wait-end:W@1180"));
}

TEST(Routine, DelayedCallRunsTheNamedMethodOnceAfterItsDelay) {
    TestWorld w({{"S", waiter_scene(100.0)}});
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(5);
    ASSERT_TRUE(w.engine->press("invoke_ping"));  // before frame 5: due 15 frames later
    w.frames(14);
    EXPECT_EQ(Journal::index_of("ping"), -1);
    w.frames(30);
    EXPECT_TRUE(Journal::has("ping:W@20"));
    EXPECT_EQ(std::count_if(Journal::lines.begin(), Journal::lines.end(),
                            [](auto& l) { return l.rfind("ping", 0) == 0; }),
              1);
}

TEST(Routine, AFailingRoutineIsLoggedAndEndsAlone) {
    // A routine that throws ends; the scene and its other routines go on.
    struct Thrower : Component {
        static void reflect(Reflect<Thrower>& r) { r.routine("Boom", &Thrower::Boom); }
        void start() override { start_routine("Boom"); }
        Routine Boom() {
            co_await seconds(0.5);
            throw std::runtime_error("flat tyre");
        }
    };
    TestWorld w({{"S", R"({"objects": [
        {"name": "T", "components": [{"type": "Thrower"}]},
        {"name": "W", "components": [{"type": "Waiter", "fields": {"secs": 1}}]}]})"}});
    w.registry.add<Thrower>("Thrower");
    ASSERT_TRUE(w.engine->open("S"));
    w.frames(70);
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_NE(w.errors()[0].find("routine 'Boom' failed: flat tyre"), std::string::npos);
    EXPECT_TRUE(Journal::has("wait-end:W@60"));
}

}  // namespace
}  // namespace hr::test
