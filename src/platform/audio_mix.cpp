#include "platform/audio_mix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace hr {

namespace {
// Frames mixed at a time: the sum is kept in floats on the stack, so the audio thread never
// allocates, whatever buffer size the device asks for.
constexpr int kBlock = 256;

// Adds `count` frames of the voice into `sum`; false once a one-shot is over.
bool add_voice(MixVoice& v, float* sum, int count) {
    const std::size_t n = v.samples.size();
    const auto end = static_cast<double>(n);
    double pos = v.position;
    for (int i = 0; i < count; ++i) {
        if (pos >= end) {
            if (!v.loop) break;
            pos = std::fmod(pos, end);
        }
        const auto a = static_cast<std::size_t>(pos);
        const double t = pos - static_cast<double>(a);
        float s = v.samples[a];
        if (t > 0.0) {
            // Between the last sample and the first, a loop reads across its seam.
            const std::size_t b = a + 1 < n ? a + 1 : (v.loop ? 0 : a);
            s += static_cast<float>(t) * (static_cast<float>(v.samples[b]) - s);
        }
        sum[i] += s * v.gain;
        pos += v.rate;
    }
    v.position = pos;
    return v.loop || pos < end;
}
}  // namespace

void mix_voices(std::span<MixVoice> voices, float master, std::int16_t* out, int frames,
                int channels) {
    if (!out || frames <= 0 || channels <= 0) return;
    std::array<float, kBlock> sum{};
    for (int done = 0; done < frames; done += kBlock) {
        const int count = std::min(kBlock, frames - done);
        std::fill_n(sum.begin(), count, 0.0f);
        for (MixVoice& v : voices) {
            if (!v.active) continue;
            if (v.samples.empty() || !(v.rate > 0.0f) || !add_voice(v, sum.data(), count))
                v.active = false;
        }
        std::int16_t* frame = out + static_cast<std::ptrdiff_t>(done) * channels;
        for (int i = 0; i < count; ++i) {
            const float s = std::clamp(std::nearbyint(sum[static_cast<std::size_t>(i)] * master),
                                       -32768.0f, 32767.0f);
            std::fill_n(frame, channels, static_cast<std::int16_t>(s));
            frame += channels;
        }
    }
}

}  // namespace hr
