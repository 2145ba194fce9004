// The windowed game's 60 Hz schedule: how far each frame advances the game, and when the next
// one is due, for frames on time, late, early and stalled.
#include "app/frame_schedule.hpp"

#include <gtest/gtest.h>

namespace hr::test {
namespace {

constexpr Nanos P = FrameSchedule::kPeriodNs;

TEST(FrameSchedule, EachFrameAdvancesByWholePeriodsAndTheNextIsDueWithinOnePeriod) {
    const struct {
        const char* what;
        Nanos begins_at;  // after the previous frame was due, in periods of ...
        Nanos advances;   // ... and how far this frame advances the game
        Nanos next_due;   // when the next frame is due, from the previous deadline
    } cases[] = {
        {"on time", 0, P, P},
        {"a little late (sleep overshoot)", 200'000, P, P},
        {"nearly a period late", P - 1, P, P},
        {"a period late: two periods pass", P, 2 * P, 2 * P},
        {"two and a half late", 2 * P + P / 2, 3 * P, 3 * P},
        {"early (the loop woke before its deadline)", -3'000'000, P, P},
        {"five periods late (an idle menu's wait)", 5 * P + 900'000, 6 * P, 6 * P},
    };
    for (const auto& c : cases) {
        const Nanos start = 1'000'000'000;
        FrameSchedule s(start);  // the frame in question is due at `start`
        EXPECT_EQ(s.begin(start + c.begins_at), c.advances) << c.what;
        EXPECT_EQ(s.next_due(), start + c.next_due) << c.what;
        EXPECT_GT(s.next_due(), start + c.begins_at) << c.what << ": the next deadline is ahead";
    }
}

TEST(FrameSchedule, SleepingToEachDeadlineNeverDriftsAndJitterDoesNotReachTheGame) {
    FrameSchedule s(0);
    Nanos game = 0;
    const Nanos jitter[] = {0, 400'000, 90'000, 1'200'000, 0, 700'000};
    for (int i = 0; i < 600; ++i)
        game += s.begin(s.next_due() + jitter[i % 6]);  // woken a little after each deadline
    EXPECT_EQ(game, 600 * P) << "every frame advanced exactly one period";
    EXPECT_EQ(s.next_due(), 600 * P) << "600 frames later the schedule has not drifted";
}

TEST(FrameSchedule, AStallAdvancesAtMostEightPeriodsAndTheScheduleStartsAfresh) {
    FrameSchedule s(0);
    EXPECT_EQ(s.begin(0), P);
    EXPECT_EQ(s.begin(P + 2'000'000'000), FrameSchedule::kMaxPeriods * P);
    EXPECT_EQ(s.next_due(), 2 * P + 2'000'000'000) << "one period after the late start";
    EXPECT_EQ(s.begin(s.next_due()), P) << "and on time again from there";
}

TEST(FrameSchedule, AfterAPauseTheNextFrameIsOnTime) {
    FrameSchedule s(0);
    s.begin(0);
    s.restart(50 * P);  // back from the background
    EXPECT_EQ(s.begin(50 * P), P) << "the time away is not game time";
    EXPECT_EQ(s.next_due(), 51 * P);
}

}  // namespace
}  // namespace hr::test
