#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace hr {

// GPU time of each pass of a frame, for `--bench-passes`: where a frame's time goes on the GPU (on
// a software renderer, in its rasterizer threads). On a GPU each pass is bracketed by a
// GL_TIME_ELAPSED query, read a few frames later when it is ready. A software renderer's timer
// query cannot be used: llvmpipe draws every pass of a target together, tile by tile, and its
// query keeps only the last tile each thread drew. There each pass is finished on its own
// (glFinish before and after) and timed by the clock: the frame gets a little slower (each pass
// stores and reloads its tiles), so these figures tell where the time goes and the frame times
// come from runs without them. Off by default (no queries, no finishing).
class PassTimer {
  public:
    enum Pass { kShadowMap, kShadowed, kModels, kRoads, kTerrain, kSky, kBlit, kUi, kPassCount };

    PassTimer() = default;
    ~PassTimer();
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    // Turns measuring on (a current GL context is needed): by finishing each pass on a software
    // renderer, else by timer queries; false if a GPU context has no timer queries.
    bool enable(bool software_renderer);
    bool enabled() const { return enabled_; }
    // Once a frame, before its first pass: collects the oldest frame's results and reuses its
    // queries.
    void begin_frame();
    // Brackets one pass; a pass not begun this frame counts as 0 ms. Passes do not nest.
    void begin(Pass pass);
    void end();

    // The main thread's own time in a part of the frame, in any `--bench` run: issuing the
    // frame's GL calls (a software renderer shades vertices and sorts triangles into tiles
    // here, before its threads draw a pixel), and the swap (which waits for them, then copies
    // the picture out).
    enum CpuPart { kIssue, kSwap, kCpuPartCount };
    void note_cpu(CpuPart part, double ms);

    // Median and 95th percentile of each part and pass over the frames measured, one line each.
    void print(std::FILE* out) const;
    static const char* name(Pass pass);

  private:
    static constexpr int kFramesInFlight = 4;
    // The first frames compile shaders and upload textures; like the frame times, they are left
    // out.
    static constexpr int kWarmUpFrames = 30;
    struct Frame {
        std::array<GLuint, kPassCount> queries{};
        std::array<GLuint, kPassCount> fragment_queries{};
        std::array<bool, kPassCount> used{};
        std::array<std::uint64_t, kPassCount> finished_ns{};
        bool issued = false;
    };
    void collect(Frame& frame);

    bool enabled_ = false;
    bool finish_each_ = false;
    bool count_fragments_ = false;  // software renderer: time each pass by the clock
    std::int64_t started_ns_ = 0;
    std::array<Frame, kFramesInFlight> frames_{};
    int current_ = 0;
    int open_ = -1;  // the pass begun and not yet ended
    int collected_ = 0;
    std::array<std::vector<double>, kPassCount> ms_{};
    std::array<std::vector<double>, kCpuPartCount> cpu_ms_{};
    std::array<std::vector<double>, kPassCount> fragments_{};
    std::array<int, kCpuPartCount> cpu_seen_{};
};

}  // namespace hr
