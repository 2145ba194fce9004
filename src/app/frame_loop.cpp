#include "app/frame_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/frame_schedule.hpp"
#include "app/game.hpp"
#include "app/options.hpp"

namespace hr {

namespace {

using WallClock = std::chrono::steady_clock;
// A frame longer than this (a stall, a debugger) advances the game by this much only.
constexpr Nanos kMaxFrameNs = 100'000'000;
// How long an idle frame waits for input: twelve periods, within a frame's longest advance.
constexpr int kIdleWaitMs = 200;

// `--bench`: the time of each frame, printed as a summary when the run ends. The first frames
// are left out: they compile shaders and upload textures, which the cold-start figure covers.
class FrameTimes {
  public:
    static constexpr int kWarmUpFrames = 30;

    void add(double ms) {
        if (++seen_ > kWarmUpFrames) ms_.push_back(ms);
    }
    // `what` names the figure; without it the line is the frame times' summary.
    void print(const char* what = nullptr) const {
        if (ms_.empty()) {
            if (!what)
                std::printf("bench: fewer than %d frames, nothing measured\n", kWarmUpFrames + 1);
            return;
        }
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double q) {
            return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
        };
        if (what) {
            std::printf("bench: %s median %.2f ms, p95 %.2f ms, max %.2f ms\n", what, at(0.5),
                        at(0.95), sorted.back());
            return;
        }
        std::printf("bench: %zu frames, min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    sorted.size(), sorted.front(), at(0.5), at(0.95), sorted.back());
    }

  private:
    int seen_ = 0;
    std::vector<double> ms_;
};

}  // namespace

void FrameLoop::step(Nanos dt) {
    game_->engine().frame(dt);
    game_->input().end_frame();
    game_->audio().frame();
}

bool FrameLoop::frame(Nanos dt) {
    const Frontend::Pumped p = frontend_->pump(game_->engine(), 0);
    if (p.quit) return false;
    step(dt);
    frontend_->present(game_->engine(), false);
    return !game_->device().quit_requested();
}

namespace {
Nanos since(WallClock::time_point from, WallClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}
}  // namespace

int FrameLoop::run(const Options& options) {
    FrameTimes frame_times;
    // The game's own CPU time (controllers, physics, audio), apart from drawing.
    FrameTimes game_times;
    bool paused = false;
    bool first_presented = false;
    bool idle = false;
    int frames_done = 0;
    const auto epoch = WallClock::now();
    const auto wall_ns = [epoch] { return since(epoch, WallClock::now()); };
    FrameSchedule schedule(wall_ns());
    const bool capped = !options.bench || options.bench_capped;
    // A run of a fixed number of frames (screenshots, tests) keeps 60 frames a second even on an
    // idle menu, so that its length in time stays what its frame count says.
    const bool idle_waits = capped && options.frames == 0;
    auto last = WallClock::now();
    WallClock::time_point previous_start{};
    bool have_previous = false;
    for (;;) {
        const auto frame_start = WallClock::now();
        // In the background, wait for the window to come back; after a frame that drew nothing
        // (an idle menu), wait for input, but no longer than twelve periods, so that timers and
        // the ad network's answers are still seen within 200 ms and each frame advances the game
        // by whole periods.
        const int wait_ms = paused ? 100 : (idle && idle_waits ? kIdleWaitMs : 0);
        const Frontend::Pumped p = frontend_->pump(game_->engine(), wait_ms);
        if (p.quit) break;
        paused = p.paused;
        game_->audio().set_paused(paused);
        if (paused) {
            // Time in the background is not game time.
            last = WallClock::now();
            schedule.restart(wall_ns());
            have_previous = false;
            continue;
        }
        const auto now = WallClock::now();
        // Capped, the game advances by whole frame periods of the schedule; uncapped (--bench),
        // by what the frame took.
        const Nanos real_ns =
            capped ? schedule.begin(since(epoch, now)) : std::min(since(last, now), kMaxFrameNs);
        last = now;
        step(first_presented ? real_ns : 0);
        if (options.bench) game_times.add(static_cast<double>(since(now, WallClock::now())) / 1e6);
        const bool last_frame = options.frames > 0 && frames_done + 1 >= options.frames;
        const bool drew = frontend_->present(game_->engine(), last_frame);
        if (drew) first_presented = true;
        idle = !drew && first_presented;
        ++frames_done;
        const bool done = last_frame || game_->device().quit_requested();
        if (options.bench) {
            // Uncapped: how long each frame's work took. Capped: the time from one frame's start
            // to the next, which is what a player sees.
            if (!capped)
                frame_times.add(static_cast<double>(since(frame_start, WallClock::now())) / 1e6);
            else if (have_previous)
                frame_times.add(static_cast<double>(since(previous_start, frame_start)) / 1e6);
            previous_start = frame_start;
            have_previous = true;
        }
        if (done) break;
        if (!capped || (idle && idle_waits)) continue;  // an idle frame waits for input instead
        // The frame cap: sleep to the next deadline (where vsync works, the swap has already
        // waited for the display and this sleep is short or nothing).
        const Nanos wait_ns = schedule.next_due() - wall_ns();
        if (wait_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait_ns));
    }
    if (options.bench) {
        frame_times.print();
        game_times.print("game's own CPU per frame (controllers, physics, audio):");
    }
    return frontend_->finish();
}

}  // namespace hr
