#include "app/frame_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/game.hpp"

namespace hr {

namespace {

using WallClock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(16'666'667);
// A frame longer than this (a stall, a debugger) advances the game by this much only.
constexpr Nanos kMaxFrameNs = 100'000'000;

// `--bench`: the time of each frame, printed as a summary when the run ends. The first frames
// are left out: they compile shaders and upload textures, which the cold-start figure covers.
class FrameTimes {
  public:
    static constexpr int kWarmUpFrames = 30;

    void add(double ms) {
        if (++seen_ > kWarmUpFrames) ms_.push_back(ms);
    }
    void print() const {
        if (ms_.empty()) {
            std::printf("bench: fewer than %d frames, nothing measured\n", kWarmUpFrames + 1);
            return;
        }
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double q) {
            return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
        };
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
    const Frontend::Pumped p = frontend_->pump(game_->engine(), false);
    if (p.quit) return false;
    step(dt);
    frontend_->present(game_->engine(), false);
    return !game_->device().quit_requested();
}

int FrameLoop::run(const Options& options) {
    FrameTimes frame_times;
    bool paused = false;
    bool first_presented = false;
    int frames_done = 0;
    auto last = WallClock::now();
    for (;;) {
        const auto frame_start = WallClock::now();
        const Frontend::Pumped p = frontend_->pump(game_->engine(), paused);
        if (p.quit) break;
        paused = p.paused;
        game_->audio().set_paused(paused);
        if (paused) {
            last = WallClock::now();  // time in the background is not game time
            continue;
        }
        const auto now = WallClock::now();
        const Nanos real_ns = std::min<Nanos>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count(), kMaxFrameNs);
        last = now;
        step(first_presented ? real_ns : 0);
        const bool last_frame = options.frames > 0 && frames_done + 1 >= options.frames;
        if (frontend_->present(game_->engine(), last_frame)) first_presented = true;
        ++frames_done;
        const bool done = last_frame || game_->device().quit_requested();
        if (options.bench) {
            frame_times.add(
                std::chrono::duration<double, std::milli>(WallClock::now() - frame_start).count());
            if (done) break;
            continue;  // measured uncapped
        }
        if (done) break;
        // The frame cap: the swap waits for the display where vsync works; otherwise (or when
        // nothing was drawn) sleep out the rest of a 60 Hz frame.
        const auto spent = WallClock::now() - frame_start;
        if (spent < kFramePeriod - std::chrono::microseconds(500))
            std::this_thread::sleep_for(kFramePeriod - spent);
    }
    if (options.bench) frame_times.print();
    return frontend_->finish();
}

}  // namespace hr
