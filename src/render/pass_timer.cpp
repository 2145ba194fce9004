#include "render/pass_timer.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace hr {

namespace {
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

PassTimer::~PassTimer() {
    if (!enabled_) return;
    for (Frame& f : frames_) {
        if (!finish_each_) glDeleteQueries(kPassCount, f.queries.data());
        if (count_fragments_) glDeleteQueries(kPassCount, f.fragment_queries.data());
    }
}

bool PassTimer::enable(bool software_renderer) {
    if (enabled_) return true;
    // The pixels each pass shades, where the driver counts them: a figure that other work on
    // the machine does not disturb, unlike the times.
    count_fragments_ =
        epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
    if (count_fragments_) {
        for (Frame& f : frames_)
            glGenQueries(kPassCount, f.fragment_queries.data());
    }
    if (software_renderer) {
        finish_each_ = enabled_ = true;
        return true;
    }
    // Timer queries are core from OpenGL 3.3; OpenGL ES has them only as an extension.
    if (!(epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_timer_query"))) return false;
    for (Frame& f : frames_)
        glGenQueries(kPassCount, f.queries.data());
    enabled_ = true;
    return true;
}

void PassTimer::collect(Frame& frame) {
    if (!frame.issued) return;
    const bool keep = ++collected_ > kWarmUpFrames;
    for (int p = 0; p < kPassCount; ++p) {
        GLuint64 ns = 0;
        // Finished passes hold their time in the query slot's place; a query four frames old
        // is ready, or as good as (waiting here is what the GPU owes anyway).
        if (frame.used[p] && finish_each_)
            ns = frame.finished_ns[p];
        else if (frame.used[p])
            glGetQueryObjectui64v(frame.queries[p], GL_QUERY_RESULT, &ns);
        if (keep) ms_[p].push_back(static_cast<double>(ns) / 1e6);
        GLuint64 fragments = 0;
        if (frame.used[p] && count_fragments_)
            glGetQueryObjectui64v(frame.fragment_queries[p], GL_QUERY_RESULT, &fragments);
        if (keep && count_fragments_) fragments_[p].push_back(static_cast<double>(fragments));
    }
    frame.used.fill(false);
    frame.issued = false;
}

void PassTimer::begin_frame() {
    if (!enabled_) return;
    if (open_ >= 0) end();
    current_ = (current_ + 1) % kFramesInFlight;
    collect(frames_[current_]);
    frames_[current_].issued = true;
}

void PassTimer::begin(Pass pass) {
    if (!enabled_ || pass < 0 || pass >= kPassCount) return;
    if (open_ >= 0) end();
    Frame& f = frames_[current_];
    // A pass drawn in pieces (between other passes) keeps only its last piece; callers keep
    // each pass in one piece.
    f.used[pass] = true;
    open_ = pass;
    if (count_fragments_)
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, f.fragment_queries[pass]);
    if (finish_each_) {
        glFinish();
        started_ns_ = now_ns();
        return;
    }
    glBeginQuery(GL_TIME_ELAPSED, f.queries[pass]);
}

void PassTimer::end() {
    if (!enabled_ || open_ < 0) return;
    if (count_fragments_) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    if (finish_each_) {
        glFinish();
        frames_[current_].finished_ns[open_] = static_cast<std::uint64_t>(now_ns() - started_ns_);
    } else {
        glEndQuery(GL_TIME_ELAPSED);
    }
    open_ = -1;
}

const char* PassTimer::name(Pass pass) {
    static constexpr const char* kNames[kPassCount] = {"shadow map", "shadowed", "models", "roads",
                                                       "terrain",    "sky",      "blit",   "ui"};
    return pass >= 0 && pass < kPassCount ? kNames[pass] : "?";
}

void PassTimer::note_cpu(CpuPart part, double ms) {
    if (part < 0 || part >= kCpuPartCount) return;
    if (++cpu_seen_[part] > kWarmUpFrames) cpu_ms_[part].push_back(ms);
}

namespace {
// The median and the 95th percentile of samples (not empty).
std::pair<double, double> median_p95(std::vector<double> sorted) {
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&sorted](double q) {
        return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    return {at(0.5), at(0.95)};
}
}  // namespace

void PassTimer::print(std::FILE* out) const {
    static constexpr const char* kCpuNames[kCpuPartCount] = {"issuing GL", "swap"};
    for (int c = 0; c < kCpuPartCount; ++c) {
        if (cpu_ms_[c].empty()) continue;
        const auto [median, p95] = median_p95(cpu_ms_[c]);
        std::fprintf(out, "bench: main thread %-10s median %6.2f ms, p95 %6.2f ms\n", kCpuNames[c],
                     median, p95);
    }
    if (!enabled_ || ms_[0].empty()) return;
    double median_sum = 0.0;
    for (int p = 0; p < kPassCount; ++p) {
        const auto [median, p95] = median_p95(ms_[p]);
        median_sum += median;
        std::fprintf(out, "bench: gpu %-10s median %6.2f ms, p95 %6.2f ms",
                     name(static_cast<Pass>(p)), median, p95);
        if (count_fragments_) {
            const auto [f_median, f_p95] = median_p95(fragments_[p]);
            std::fprintf(out, "; pixels shaded median %8.0f, p95 %8.0f", f_median, f_p95);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "bench: gpu passes' medians add up to %.2f ms over %zu frames\n", median_sum,
                 ms_[0].size());
}

}  // namespace hr
