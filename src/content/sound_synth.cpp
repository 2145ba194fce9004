#include "content/sound_synth.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace hr {
namespace {

constexpr int kRate = 44100;  // Hz
constexpr double kTwoPiRad = 2.0 * std::numbers::pi;
// Peak level after normalising: about -1 dBFS, headroom for the mixer's resampling.
constexpr float kPeak = 0.89f;
// The menu music's gain, which brings its loudest moment to kPeak: it is mixed as it plays, so
// its gain cannot wait for the whole loop (the music's test checks the level).
constexpr float kMusicGain = 0.773984671f;

std::size_t samples_for(double seconds) {
    return static_cast<std::size_t>(std::lround(std::max(seconds, 0.0) * kRate));
}

// Deterministic white noise in [-1, 1): the same sounds on every machine and every run.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 0x1234567U) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

  private:
    std::uint32_t state_;
};

// RBJ-cookbook biquad, transposed direct form II.
class Biquad {
  public:
    static Biquad low_pass(double hz, double q) { return make(hz, q, Kind::Low); }
    static Biquad high_pass(double hz, double q) { return make(hz, q, Kind::High); }
    static Biquad band_pass(double hz, double q) { return make(hz, q, Kind::Band); }

    float process(float x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return static_cast<float>(y);
    }

  private:
    enum class Kind { Low, High, Band };
    static Biquad make(double hz, double q, Kind kind) {
        const double w0 = kTwoPiRad * hz / kRate;
        const double c = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad f;
        switch (kind) {
            case Kind::Low:
                f.b0_ = (1.0 - c) / 2.0;
                f.b1_ = 1.0 - c;
                f.b2_ = f.b0_;
                break;
            case Kind::High:
                f.b0_ = (1.0 + c) / 2.0;
                f.b1_ = -(1.0 + c);
                f.b2_ = f.b0_;
                break;
            case Kind::Band:  // 0 dB at the centre
                f.b0_ = alpha;
                f.b1_ = 0.0;
                f.b2_ = -alpha;
                break;
        }
        f.b0_ /= a0;
        f.b1_ /= a0;
        f.b2_ /= a0;
        f.a1_ = -2.0 * c / a0;
        f.a2_ = (1.0 - alpha) / a0;
        return f;
    }
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

// Filters a loop as if it had been playing forever: a first pass only warms the filter up on
// the loop's own end, so the kept second pass flows from its last sample into its first.
void filter_loop(std::vector<float>& loop, Biquad filter) {
    for (float x : loop)
        filter.process(x);
    for (float& x : loop)
        x = filter.process(x);
}

// Band-limited sawtooth (polyBLEP), so high horn notes do not alias into a buzz.
class Saw {
  public:
    explicit Saw(double phase = 0.0) : phase_(phase) {}
    float next(double hz) {
        const double dt = hz / kRate;
        double t = phase_;
        double v = 2.0 * t - 1.0;
        if (t < dt) {
            t /= dt;
            v -= t + t - t * t - 1.0;
        } else if (t > 1.0 - dt) {
            t = (t - 1.0) / dt;
            v -= t * t + t + t + 1.0;
        }
        phase_ += dt;
        phase_ -= std::floor(phase_);
        return static_cast<float>(v);
    }

  private:
    double phase_;
};

// 0 -> 1 along half a cosine: starts and ends with zero slope, so envelopes do not click.
float ease(double x) {
    // Most of an envelope lies at either end, where the cosine is not needed.
    if (x <= 0.0) return 0.0f;
    if (x >= 1.0) return 1.0f;
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

// The sine and cosine of a phase that turns by the same step every sample, turned by rotation:
// working out a sine for every sample of every note was most of the music's making.
class Phasor {
  public:
    explicit Phasor(double step_rad)
        : cos_step_(std::cos(step_rad)), sin_step_(std::sin(step_rad)) {}
    double sin() const { return sin_; }
    double cos() const { return cos_; }
    void turn() {
        const double s = sin_ * cos_step_ + cos_ * sin_step_;
        cos_ = cos_ * cos_step_ - sin_ * sin_step_;
        sin_ = s;
    }

  private:
    double cos_step_;
    double sin_step_;
    double sin_ = 0.0;
    double cos_ = 1.0;
};

// The second and third harmonics from the first: sin 2p = 2 sin p cos p, sin 3p = sin p (3 - 4
// sin^2 p).
double second_harmonic(double sin_p, double cos_p) {
    return 2.0 * sin_p * cos_p;
}
double third_harmonic(double sin_p) {
    return sin_p * (3.0 - 4.0 * sin_p * sin_p);
}

// Attack / release gain of a one-shot lasting `length` seconds, 0 at both ends.
float attack_release(double t, double length, double attack, double release) {
    return ease(t / attack) * ease((length - t) / release);
}

double midi_hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A sample at `gain` in 16 bits, clipped at full scale.
std::int16_t to_16_bits(float x, float gain) {
    return static_cast<std::int16_t>(std::clamp(std::lround(x * gain * 32767.0f), -32767L, 32767L));
}

SoundBuffer finish(const std::vector<float>& mix) {
    float peak = 0.0f;
    for (float x : mix)
        peak = std::max(peak, std::abs(x));
    const float gain = peak > 0.0f ? kPeak / peak : 0.0f;
    SoundBuffer out;
    out.sample_rate = kRate;
    out.channels = 1;
    out.samples.reserve(mix.size());
    for (float x : mix) {
        out.samples.push_back(to_16_bits(x, gain));
    }
    return out;
}

// --- Horns -----------------------------------------------------------------------------------

// A stack of slightly detuned saws: several trumpets never sound exactly together, and the
// beating between them is what makes an air horn sound big.
float saw_chord(std::vector<Saw>& saws, const std::vector<double>& hz) {
    float v = 0.0f;
    for (std::size_t i = 0; i < saws.size(); ++i)
        v += saws[i].next(hz[i]);
    return v / static_cast<float>(saws.size());
}

std::vector<float> air_horn() {
    constexpr double kLength = 1.0;  // s
    const std::size_t n = samples_for(kLength);
    // Two trumpets a minor third apart (Eb4 and F#4), each voiced by three saws at -7, 0 and
    // +6 cents.
    std::vector<double> base;
    for (double note : {63.0, 66.0}) {
        for (double cents : {-7.0, 0.0, 6.0})
            base.push_back(midi_hz(note + cents / 100.0));
    }
    std::vector<Saw> saws;
    for (std::size_t i = 0; i < base.size(); ++i)
        saws.emplace_back(0.13 * static_cast<double>(i));
    std::vector<double> hz(base.size());
    Biquad tone = Biquad::low_pass(2400.0, 0.9);
    Biquad hiss = Biquad::band_pass(3000.0, 0.7);
    Noise noise(0xa1e0U);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The reeds start a little flat until the air pressure builds (~50 ms).
        const double bend = 1.0 - 0.035 * std::exp(-t / 0.05);
        for (std::size_t k = 0; k < hz.size(); ++k)
            hz[k] = base[k] * bend;
        const float v = tone.process(saw_chord(saws, hz)) + 0.04f * hiss.process(noise.next());
        out[i] = v * attack_release(t, kLength, 0.025, 0.12);
    }
    return out;
}

std::vector<float> deep_horn() {
    constexpr double kLength = 1.2;  // s
    const std::size_t n = samples_for(kLength);
    const double hz = midi_hz(43.0);  // G2, ~98 Hz
    Saw saw_a(0.0);
    Saw saw_b(0.5);
    Biquad body = Biquad::low_pass(650.0, 1.4);
    Biquad body2 = Biquad::low_pass(1200.0, 0.7);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double bend = 1.0 - 0.05 * std::exp(-t / 0.08);
        const double wobble = 1.0 + 0.002 * std::sin(kTwoPiRad * 4.5 * t);
        const float v =
            0.6f * saw_a.next(hz * bend * wobble) + 0.4f * saw_b.next(hz * 1.004 * bend);
        out[i] = body2.process(body.process(v)) * attack_release(t, kLength, 0.06, 0.2);
    }
    return out;
}

std::vector<float> triad_horn() {
    constexpr double kLength = 1.0;  // s
    const std::size_t n = samples_for(kLength);
    // A major: A4, C#5, E5. Each note is a 30 % pulse (two saws out of phase), reedier than a saw.
    const std::array<double, 3> notes{69.0, 73.0, 76.0};
    std::vector<Saw> saws;
    for (std::size_t i = 0; i < notes.size() * 2; ++i)
        saws.emplace_back(i % 2 == 0 ? 0.0 : 0.3);
    Biquad tone = Biquad::low_pass(3500.0, 0.8);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double vibrato = 1.0 + 0.003 * std::sin(kTwoPiRad * 5.5 * t) * ease((t - 0.15) / 0.2);
        float v = 0.0f;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            const double hz = midi_hz(notes[k]) * vibrato;
            v += saws[2 * k].next(hz) - saws[2 * k + 1].next(hz);
        }
        out[i] = tone.process(v) * attack_release(t, kLength, 0.015, 0.15);
    }
    return out;
}

// --- Music -----------------------------------------------------------------------------------

// Everything in a loop is written modulo its length, so what rings past the end sounds at the
// start, exactly as when the loop plays back to back.
class LoopMix {
  public:
    explicit LoopMix(std::size_t length) : samples_(length, 0.0f) {}
    void add(std::size_t at, float value) { samples_[at % samples_.size()] += value; }
    std::vector<float>& samples() { return samples_; }

  private:
    std::vector<float> samples_;
};

// The menu's music is mixed as it plays, in time order, a few seconds of it in floats at a time:
// a sample is turned to 16 bits once no note can reach it any more, at a gain fixed in advance.
// A whole loop of floats would be 3.4 MB on top of the 1.7 MB it comes to, while the menu's
// pictures are being made too. What rings past the loop's end sounds at its start, so the
// first `reach` samples stay floats until the end.
class StreamedLoop {
  public:
    // `reach`: the most samples one note or drum writes.
    StreamedLoop(std::size_t length, std::size_t reach, float gain)
        : length_(length),
          gain_(gain),
          head_(reach, 0.0f),
          ring_(std::bit_ceil(reach + 1), 0.0f),
          out_(length, 0) {
        if (reach == 0 || 2 * reach > length)
            throw std::invalid_argument("StreamedLoop: notes must be shorter than half the loop");
    }
    // Samples from the one that the latest note starts at onwards.
    void add(std::size_t at, float value) {
        if (at >= length_) {
            head_[at - length_] += value;
            return;
        }
        if (at < settled_ || at - settled_ >= ring_.size())
            throw std::logic_error("StreamedLoop: a note added out of order, or too long");
        ring_[at & (ring_.size() - 1)] += value;
    }
    // No note added from now on starts before `at`: the samples before it are final.
    void settle_before(std::size_t at) {
        for (at = std::min(at, length_); settled_ < at; ++settled_) {
            float& x = ring_[settled_ & (ring_.size() - 1)];
            if (settled_ < head_.size())
                head_[settled_] += x;
            else
                out_[settled_] = to_16_bits(x, gain_);
            x = 0.0f;
        }
    }
    SoundBuffer finish() && {
        settle_before(length_);
        for (std::size_t i = 0; i < head_.size(); ++i)
            out_[i] = to_16_bits(head_[i], gain_);
        SoundBuffer out;
        out.sample_rate = kRate;
        out.channels = 1;
        out.samples = std::move(out_);
        return out;
    }

  private:
    std::size_t length_;
    float gain_;
    std::size_t settled_ = 0;
    std::vector<float> head_;
    std::vector<float> ring_;  // sample i at i modulo its size, a power of two
    std::vector<std::int16_t> out_;
};

enum class Voice { Pad, Pluck, Bass, Lead };

double release_of(Voice voice) {
    return voice == Voice::Pad ? 0.4 : voice == Voice::Lead ? 0.12 : 0.08;
}
// How long a note held `held` seconds sounds.
double ring_of(Voice voice, double held) {
    return voice == Voice::Pluck ? std::max(held, 0.6) : held + release_of(voice);
}

// One note at MIDI pitch `note`, starting at sample `start` and held `held` seconds.
void add_note(StreamedLoop& mix, std::size_t start, double held, double note, float gain,
              Voice voice) {
    const double hz = midi_hz(note);
    const double release = release_of(voice);
    const double ring = ring_of(voice, held);
    const std::size_t n = samples_for(ring);
    // Every voice but the lead holds its pitch; the lead's vibrato turns its phase unevenly.
    Phasor steady(kTwoPiRad * hz / kRate);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double f = hz;
        float env = 1.0f;
        double tone = 0.0;
        const bool lead = voice == Voice::Lead;
        const double first = lead ? std::sin(phase) : steady.sin();
        const double cos_p = lead ? std::cos(phase) : steady.cos();
        switch (voice) {
            case Voice::Pad:
                // Slow swell and a soft, hollow timbre: fundamental with a little third harmonic.
                env = ease(t / 0.15) * ease((held + release - t) / release);
                tone = first + 0.12 * third_harmonic(first);
                break;
            case Voice::Pluck:
                env = ease(t / 0.003) * static_cast<float>(std::exp(-t / 0.22)) *
                      ease((ring - t) / 0.05);
                tone = first + 0.45 * second_harmonic(first, cos_p) * std::exp(-t / 0.08);
                break;
            case Voice::Bass:
                env = ease(t / 0.006) * static_cast<float>(0.55 + 0.45 * std::exp(-t / 0.25)) *
                      ease((held + release - t) / release);
                tone = first + 0.5 * second_harmonic(first, cos_p) + 0.15 * third_harmonic(first);
                break;
            case Voice::Lead:
                // A flute-like voice whose vibrato comes in once the note has settled.
                f *= 1.0 + 0.004 * std::sin(kTwoPiRad * 5.0 * t) * ease((t - 0.2) / 0.25);
                env = ease(t / 0.02) * ease((held + release - t) / release);
                tone = first + 0.3 * second_harmonic(first, cos_p) + 0.1 * third_harmonic(first);
                break;
        }
        mix.add(start + i, gain * env * static_cast<float>(tone));
        steady.turn();
        phase += kTwoPiRad * f / kRate;
        if (phase > kTwoPiRad) phase -= kTwoPiRad;
    }
}

enum class Drum { Kick, Snare, Hat };

double length_of(Drum drum) {
    return drum == Drum::Kick ? 0.35 : drum == Drum::Snare ? 0.2 : 0.07;
}

void add_drum(StreamedLoop& mix, std::size_t start, Drum drum, float gain, Noise& noise) {
    const double length = length_of(drum);
    const std::size_t n = samples_for(length);
    Biquad hat = Biquad::high_pass(7000.0, 0.7);
    Biquad snare = Biquad::band_pass(2500.0, 0.8);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const float tail = ease((length - t) / 0.02);
        float v = 0.0f;
        switch (drum) {
            case Drum::Kick: {
                // A sine swept from 130 Hz down to 48 Hz: the thump of a soft kick drum.
                const double f = 48.0 + 82.0 * std::exp(-t / 0.03);
                v = static_cast<float>(std::sin(phase) * std::exp(-t / 0.12));
                phase += kTwoPiRad * f / kRate;
                break;
            }
            case Drum::Snare:
                v = static_cast<float>(snare.process(noise.next()) * std::exp(-t / 0.06) +
                                       0.4 * std::sin(kTwoPiRad * 185.0 * t) * std::exp(-t / 0.04));
                break;
            case Drum::Hat:
                v = static_cast<float>(hat.process(noise.next()) * std::exp(-t / 0.02));
                break;
        }
        mix.add(start + i, gain * v * ease(t / 0.001) * tail);
    }
}

struct MelodyNote {
    double beat;
    double beats;
    int note;
};

}  // namespace

double duration_seconds(const SoundBuffer& sound) {
    if (sound.sample_rate <= 0 || sound.channels <= 0) return 0.0;
    return static_cast<double>(sound.samples.size()) / sound.channels / sound.sample_rate;
}

SoundBuffer synth_click() {
    constexpr double kLength = 0.03;  // s
    const std::size_t n = samples_for(kLength);
    Noise noise(0xc11cU);
    Biquad snap = Biquad::band_pass(4000.0, 1.5);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A short wooden tick: a 1.8 kHz ping with a snap of noise on top, both dying within
        // a few milliseconds.
        const double ping = std::sin(kTwoPiRad * 1800.0 * t) * std::exp(-t / 0.006);
        const double snap_v = snap.process(noise.next()) * std::exp(-t / 0.002);
        out[i] = static_cast<float>(ping + 0.6 * snap_v) * attack_release(t, kLength, 0.0008, 0.01);
    }
    return finish(out);
}

SoundBuffer synth_horn(int variant) {
    switch (variant) {
        case 0:
            return finish(air_horn());
        case 1:
            return finish(deep_horn());
        case 2:
            return finish(triad_horn());
        default:
            throw std::invalid_argument("synth_horn: no such horn variant");
    }
}

SoundBuffer synth_engine_loop(const EngineSoundParams& params) {
    if (params.idle_rpm <= 0.0f || params.cylinders <= 0 || params.seconds <= 0.0f) {
        throw std::invalid_argument(
            "synth_engine_loop: rpm, cylinders and length must be positive");
    }
    const double firing_hz = params.idle_rpm / 60.0 * params.cylinders / 2.0;
    // Whole engine cycles (every cylinder fired once), so per-cylinder differences line up too.
    const double cycles = std::max(1.0, std::round(params.seconds * firing_hz / params.cylinders));
    const auto firings =
        static_cast<std::size_t>(cycles) * static_cast<std::size_t>(params.cylinders);
    const std::size_t n = samples_for(static_cast<double>(firings) / firing_hz);
    const double period = static_cast<double>(n) / static_cast<double>(firings);  // samples

    // No two cylinders burn quite alike: a steady per-cylinder strength is the lope of an idle.
    Noise noise(0xd1e5e1U);
    std::vector<float> cylinder_gain(static_cast<std::size_t>(params.cylinders));
    for (float& g : cylinder_gain)
        g = 1.0f + 0.08f * noise.next();

    LoopMix mix(n);
    Biquad clatter_band = Biquad::band_pass(2600.0, 1.2);
    for (std::size_t k = 0; k < firings; ++k) {
        const double start = static_cast<double>(k) * period;
        const auto first = static_cast<std::size_t>(std::ceil(start));
        const float g = cylinder_gain[k % cylinder_gain.size()];
        // Each combustion: a smooth pressure pulse half a firing period long, the block ringing
        // at ~140 Hz after it, and the injector's knock as a short burst of band-passed noise.
        const auto length = static_cast<std::size_t>(period * 2.5);
        for (std::size_t i = 0; i < length; ++i) {
            const double t = (static_cast<double>(first + i) - start) / kRate;  // s
            const double pulse_s = 0.5 * period / kRate;
            double v = 0.0;
            if (t < pulse_s) v += std::sin(std::numbers::pi * t / pulse_s);
            v += 0.5 * std::sin(kTwoPiRad * 140.0 * t) * std::exp(-t / 0.012) * ease(t / 0.001);
            v += 0.35 * clatter_band.process(noise.next()) * std::exp(-t / 0.004);
            mix.add(first + i, g * static_cast<float>(v));
        }
    }
    // Exhaust and mechanical rumble under the pulses.
    std::vector<float> rumble(n);
    for (float& x : rumble)
        x = noise.next();
    filter_loop(rumble, Biquad::low_pass(220.0, 0.7));
    std::vector<float>& out = mix.samples();
    for (std::size_t i = 0; i < n; ++i)
        out[i] += 0.5f * rumble[i];
    // The pressure pulses carry DC; a high-pass at 20 Hz removes it without losing the thump.
    filter_loop(out, Biquad::high_pass(20.0, 0.7));
    filter_loop(out, Biquad::low_pass(3500.0, 0.7));
    return finish(out);
}

SoundBuffer synth_menu_music() {
    constexpr double kBeat = 60.0 / 100.0;  // s, 100 bpm
    constexpr int kBars = 8;
    const std::size_t n = samples_for(kBars * 4 * kBeat);
    const auto at_beat = [&](double beat) { return samples_for(beat * kBeat); };
    // The score, written part by part, is played in time order below.
    struct Event {
        std::size_t start;
        bool drum;
        double held;  // a note's
        double note;
        float gain;
        Voice voice;
        Drum kit;  // a drum's
    };
    std::vector<Event> score;
    const auto score_note = [&score](std::size_t start, double held, double note, float gain,
                                     Voice voice) {
        score.push_back({start, false, held, note, gain, voice, Drum::Kick});
    };
    const auto score_drum = [&score](std::size_t start, Drum kit, float gain) {
        score.push_back({start, true, 0.0, 0.0, gain, Voice::Pad, kit});
    };

    // I - V - vi - IV - I - V - IV - V in C major, voiced close around middle C. The final G
    // leads back into the opening C.
    constexpr std::array<std::array<int, 3>, kBars> kChords{{{60, 64, 67},
                                                             {59, 62, 67},
                                                             {57, 60, 64},
                                                             {57, 60, 65},
                                                             {60, 64, 67},
                                                             {59, 62, 67},
                                                             {57, 60, 65},
                                                             {59, 62, 67}}};
    constexpr std::array<int, kBars> kRoots{36, 43, 45, 41, 36, 43, 41, 43};
    constexpr MelodyNote kMelody[] = {
        {0, .5, 67},   {.5, .5, 72},   {1, 1, 76},  {2, 1, 79},   {3, 1, 76},     {4, 1.5, 74},
        {5.5, .5, 71}, {6, 1, 74},     {7, 1, 79},  {8, 1, 76},   {9, .5, 72},    {9.5, .5, 76},
        {10, 1.5, 81}, {11.5, .5, 79}, {12, 1, 77}, {13, .5, 76}, {13.5, .5, 74}, {14, 2, 72},
        {16, .5, 76},  {16.5, .5, 79}, {17, 1, 84}, {18, .5, 83}, {18.5, .5, 81}, {19, 1, 79},
        {20, 1, 71},   {21, 1, 74},    {22, 1, 79}, {23, 1, 77},  {24, 1.5, 81},  {25.5, .5, 79},
        {26, 1, 77},   {27, 1, 76},    {28, 2, 74}, {30, 1, 71},  {31, 1, 74},
    };
    // Levels chosen by ear: melody on top, bass and kick underneath, pad as glue.
    for (int bar = 0; bar < kBars; ++bar) {
        const double b0 = bar * 4.0;
        const auto& chord = kChords[static_cast<std::size_t>(bar)];
        for (int note : chord)
            score_note(at_beat(b0), 4.0 * kBeat - 0.05, note, 0.07f, Voice::Pad);
        constexpr std::array<int, 8> kArp{0, 1, 2, 1, 0, 1, 2, 1};
        for (std::size_t e = 0; e < kArp.size(); ++e) {
            score_note(at_beat(b0 + 0.5 * static_cast<double>(e)), 0.5 * kBeat,
                       chord[static_cast<std::size_t>(kArp[e])] + 12, 0.06f, Voice::Pluck);
        }
        const int root = kRoots[static_cast<std::size_t>(bar)];
        const struct {
            double beat, beats;
            int offset;
        } kBass[] = {{0, 1.5, 0}, {1.5, 0.5, 12}, {2, 1, 7}, {3, 1, 0}};
        for (const auto& b : kBass) {
            score_note(at_beat(b0 + b.beat), b.beats * kBeat - 0.04, root + b.offset, 0.28f,
                       Voice::Bass);
        }
    }
    for (const MelodyNote& m : kMelody) {
        score_note(at_beat(m.beat), m.beats * kBeat - 0.03, m.note, 0.2f, Voice::Lead);
    }
    for (int beat = 0; beat < kBars * 4; ++beat) {
        if (beat % 2 == 0) score_drum(at_beat(beat), Drum::Kick, 0.45f);
        if (beat % 2 == 1) score_drum(at_beat(beat), Drum::Snare, 0.1f);
        score_drum(at_beat(beat + 0.5), Drum::Hat, 0.08f);
    }

    // In time order (the drums keep theirs, so they draw the same noise), each sample final
    // once the next event starts after it.
    std::stable_sort(score.begin(), score.end(),
                     [](const Event& x, const Event& y) { return x.start < y.start; });
    std::size_t reach = 0;
    for (const Event& e : score)
        reach = std::max(reach, samples_for(e.drum ? length_of(e.kit) : ring_of(e.voice, e.held)));
    StreamedLoop mix(n, reach, kMusicGain);
    Noise noise(0xd2a115U);
    for (const Event& e : score) {
        mix.settle_before(e.start);
        if (e.drum)
            add_drum(mix, e.start, e.kit, e.gain, noise);
        else
            add_note(mix, e.start, e.held, e.note, e.gain, e.voice);
    }
    return std::move(mix).finish();
}

SoundBuffer synth_level_complete() {
    constexpr double kLength = 2.0;  // s
    const std::size_t n = samples_for(kLength);
    std::vector<float> out(n, 0.0f);
    // A bell-like voice: a few harmonics, the upper ones fading first.
    const auto bell = [&](double start, double note, float gain, double decay) {
        const double hz = midi_hz(note);
        for (std::size_t i = samples_for(start); i < n; ++i) {
            const double t = static_cast<double>(i) / kRate - start;
            const double p = kTwoPiRad * hz * t;
            const double v = std::sin(p) + 0.35 * std::sin(2.0 * p) * std::exp(-t / 0.15) +
                             0.12 * std::sin(3.0 * p) * std::exp(-t / 0.08);
            out[i] += gain * ease(t / 0.004) * static_cast<float>(v * std::exp(-t / decay));
        }
    };
    // Up G4 - C5 - E5 - G5 - C6, landing on a C major chord with a high E on top.
    const std::array<double, 5> run{67, 72, 76, 79, 84};
    for (std::size_t k = 0; k < run.size(); ++k) {
        bell(0.1 * static_cast<double>(k), run[k], 0.5f + 0.08f * static_cast<float>(k), 0.25);
    }
    for (double note : {72.0, 76.0, 79.0, 84.0})
        bell(0.55, note, 0.3f, 0.8);
    bell(0.7, 88.0, 0.18f, 0.6);
    // Fade the tail to silence before the buffer ends.
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        out[i] *= ease((kLength - t) / 0.4);
    }
    return finish(out);
}

bool save_wav(const SoundBuffer& sound, const std::filesystem::path& path) {
    if (sound.sample_rate <= 0 || sound.channels <= 0) return false;
    std::ofstream file(path, std::ios::binary);
    if (!file) return false;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto data_bytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
    const auto channels = static_cast<std::uint32_t>(sound.channels);
    const auto rate = static_cast<std::uint32_t>(sound.sample_rate);
    file.write("RIFF", 4);
    put(36 + data_bytes, 4);
    file.write("WAVEfmt ", 8);
    put(16, 4);  // fmt chunk size
    put(1, 2);   // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);  // bytes per second
    put(channels * 2, 2);         // bytes per frame
    put(16, 2);                   // bits per sample
    file.write("data", 4);
    put(data_bytes, 4);
    for (std::int16_t s : sound.samples)
        put(static_cast<std::uint16_t>(s), 2);
    return static_cast<bool>(file);
}

std::optional<SoundBuffer> synth_from_recipe(const nlohmann::json& recipe, std::string& error) {
    const auto it = recipe.is_object() ? recipe.find("synth") : recipe.end();
    if (!recipe.is_object() || it == recipe.end() || !it->is_string()) {
        error = "a sound recipe needs \"synth\": NAME";
        return std::nullopt;
    }
    const std::string name = it->get<std::string>();
    if (name == "click") return synth_click();
    if (name == "horn1") return synth_horn(0);
    if (name == "horn2") return synth_horn(1);
    if (name == "horn3") return synth_horn(2);
    if (name == "engine") return synth_engine_loop();
    if (name == "music") return synth_menu_music();
    if (name == "complete") return synth_level_complete();
    error = "unknown synth '" + name + "'";
    return std::nullopt;
}

}  // namespace hr
