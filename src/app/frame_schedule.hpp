#pragma once

#include <algorithm>

#include "engine/time.hpp"

namespace hr {

// The windowed game's frames at 60 a second on a fixed schedule: frame k is due at start + k
// periods. A loop that sleeps "the rest of this frame" after each one makes a short frame follow
// every long one, which a player sees as judder; sleeping to the next deadline does not drift,
// and a frame that keeps its deadline advances the game by exactly one period, so with physics at
// 120 steps a second each picture lands on a physics step (two steps a frame, never one then
// three). A late frame advances by the whole periods that have begun; one far behind (a stall)
// starts the schedule afresh. Times are nanoseconds of a steady clock.
class FrameSchedule {
  public:
    static constexpr Nanos kPeriodNs = kHeadlessFrameNs;
    // Longest a frame advances the game (a debugger stop, a slow disk): fifteen periods, 250 ms,
    // more than an idle menu's wait for input (200 ms), so the game keeps time through it.
    static constexpr Nanos kMaxPeriods = 15;

    explicit FrameSchedule(Nanos now) : due_(now) {}

    // A frame begins at `now` (after sleeping to its deadline); returns how far it advances the
    // game: one period when it kept its deadline, else the periods that have begun since the
    // last deadline, so the next deadline is always within one period ahead.
    Nanos begin(Nanos now) {
        const Nanos late = std::max<Nanos>(now - due_, 0);
        const Nanos periods = 1 + late / kPeriodNs;
        if (periods > kMaxPeriods) {
            due_ = now + kPeriodNs;  // start afresh rather than racing to catch up
            return kMaxPeriods * kPeriodNs;
        }
        due_ += periods * kPeriodNs;
        return periods * kPeriodNs;
    }
    // When the next frame is due: sleep until then.
    Nanos next_due() const { return due_; }
    // After a pause (the game in the background) the schedule starts again at `now`.
    void restart(Nanos now) { due_ = now; }

  private:
    Nanos due_;  // when the next frame is due
};

}  // namespace hr
