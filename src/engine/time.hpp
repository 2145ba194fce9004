#pragma once

#include <cmath>
#include <cstdint>

namespace hr {

// Game time is kept in whole nanoseconds so that waits compare against exact deadlines: a float
// that adds 1/60 per frame drifts, and "wait 3 s" would resume a frame late.
using Nanos = std::int64_t;

inline constexpr Nanos kNanosPerSecond = 1'000'000'000;

// The headless frame: 1/60 s rounded up, so that 180 frames cover 3 s exactly (180 frames of the
// rounded-down value would fall 120 ns short and a 3 s wait would resume on frame 181).
inline constexpr Nanos kHeadlessFrameNs = 16'666'667;

inline Nanos seconds_to_nanos(double seconds) {
    return static_cast<Nanos>(std::llround(seconds * static_cast<double>(kNanosPerSecond)));
}

inline double nanos_to_seconds(Nanos ns) {
    return static_cast<double>(ns) / static_cast<double>(kNanosPerSecond);
}

// The game clock: game time, the time scale and the current frame's scaled step.
class Clock {
  public:
    Nanos now() const { return now_; }
    double now_seconds() const { return nanos_to_seconds(now_); }
    // Scaled length of the frame in progress, in seconds (what per-frame code integrates with).
    double delta_seconds() const { return nanos_to_seconds(delta_); }
    Nanos delta() const { return delta_; }
    std::int64_t frame() const { return frame_; }

    double time_scale() const { return scale_; }
    // 0 freezes game time (and with it every wait); negative values are treated as 0.
    void set_time_scale(double scale) { scale_ = scale > 0.0 ? scale : 0.0; }

    // Called by the frame loop: begins a frame of `real_ns` unscaled length.
    void begin_frame(Nanos real_ns) {
        delta_ = static_cast<Nanos>(std::llround(static_cast<double>(real_ns) * scale_));
    }
    // Called by the frame loop once the frame's work is done.
    void end_frame() {
        now_ += delta_;
        ++frame_;
    }

  private:
    Nanos now_ = 0;
    Nanos delta_ = 0;
    double scale_ = 1.0;
    std::int64_t frame_ = 0;
};

}  // namespace hr
