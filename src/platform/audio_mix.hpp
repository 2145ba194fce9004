#pragma once

#include <cstdint>
#include <span>

namespace hr {

// One voice of the game's software mixer: a mono clip at the device's rate, read from
// `position` onwards at `rate` clip samples per output frame and scaled by `gain`.
struct MixVoice {
    std::span<const std::int16_t> samples;
    double position = 0.0;  ///< in samples of the clip
    float rate = 1.0f;      ///< 1 = as recorded, 2 = an octave up
    float gain = 1.0f;      ///< 0..1
    bool loop = false;
    bool active = false;  ///< cleared by the mixer once a one-shot has played to its end
};

// Mixes the active voices into `out`: `frames` frames of `channels` interleaved 16-bit samples,
// each mono sample on every channel, scaled by `master` and clipped to 16 bits. Each voice
// advances by what it played; a loop wraps seamlessly at any rate, reading between samples
// linearly. Real-time safe: no allocation, no lock.
void mix_voices(std::span<MixVoice> voices, float master, std::int16_t* out, int frames,
                int channels);

}  // namespace hr
