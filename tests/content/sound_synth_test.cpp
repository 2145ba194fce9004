#include "content/sound_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hr {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0, so the thresholds
// below are fractions of full scale.
constexpr double kFullScale = 32768.0;

std::vector<double> to_unit(const SoundBuffer& s) {
    std::vector<double> out;
    out.reserve(s.samples.size());
    for (std::int16_t v : s.samples)
        out.push_back(v / kFullScale);
    return out;
}

// `to` is exclusive and clamped to the length, so the default means "to the end". An empty range
// gives 0.
double peak(const std::vector<double>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double p = 0.0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

// Unlike in peak, `to` is not clamped here: the caller passes from < to <= x.size(), which also
// keeps the divisor above zero.
double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// A stretch of the signal under a Hann window, ready for magnitude().
std::vector<double> windowed(const std::vector<double>& x, std::size_t from, std::size_t count) {
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The weight runs from 0 at both ends to 1 in the middle, so cutting a stretch out of a
        // longer sound adds no edges that would smear over the spectrum. It needs from + count <=
        // x.size() and a count of at least 2.
        out[i] = x[from + i] * (0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) /
                                                     static_cast<double>(count - 1)));
    }
    return out;
}

// Magnitude at `hz` of a windowed stretch, by the Goertzel recurrence.
double magnitude(const std::vector<double>& w, double hz, int rate) {
    // The recurrence works at a frequency of the caller's choice, not just at multiples of rate /
    // count, which lets the tests probe exact note pitches. The result is not divided by the
    // length, so compare magnitudes only between stretches of equal count.
    const double coeff = 2.0 * std::cos(kTwoPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : w) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // For a magnitude near zero, rounding can push the expression slightly negative; the clamp
    // keeps sqrt from returning NaN.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

struct Spectrum {
    double lo_hz, step_hz;
    std::vector<double> mag;
    // Must mirror the loop in spectrum(): entry i was measured at lo + i * step. With lo 40 and
    // step 2, entry 130 is 300 Hz.
    double hz(std::size_t i) const { return lo_hz + step_hz * static_cast<double>(i); }
};

Spectrum spectrum(const std::vector<double>& x, std::size_t from, std::size_t count, double lo,
                  double hi, double step, int rate) {
    Spectrum s{lo, step, {}};
    // The stretch is windowed once and reused for each frequency, so the cost is the number of
    // frequencies times count. From 40 to 2000 Hz in steps of 2 that is 981 passes.
    const auto w = windowed(x, from, count);
    for (double f = lo; f <= hi; f += step)
        s.mag.push_back(magnitude(w, f, rate));
    return s;
}

double dominant_hz(const Spectrum& s) {
    return s.hz(
        static_cast<std::size_t>(std::max_element(s.mag.begin(), s.mag.end()) - s.mag.begin()));
}

// Frequencies of the spectral peaks at least `share` of the strongest, lowest first; peaks
// closer than 3 % are one note (detuned voices).
std::vector<double> strong_peaks(const Spectrum& s, double share) {
    const double top = *std::max_element(s.mag.begin(), s.mag.end());
    std::vector<double> peaks;
    // The first and last entries are skipped because a peak needs a neighbour on both sides;
    // choose lo and hi with room around the notes of interest.
    for (std::size_t i = 1; i + 1 < s.mag.size(); ++i) {
        if (s.mag[i] < share * top || s.mag[i] < s.mag[i - 1] || s.mag[i] < s.mag[i + 1]) continue;
        // The comparison is with the last peak kept, and the lower one stays even if the higher is
        // stronger. After a peak at 300 Hz, one at 306 is merged (limit 309) while one at 312
        // counts as a new note.
        if (!peaks.empty() && s.hz(i) < peaks.back() * 1.03) continue;
        peaks.push_back(s.hz(i));
    }
    return peaks;
}

// A loop is seamless when the step from its last sample back to its first, in value and in
// slope, is no bigger than the steps inside it (a cut would jump by a sizeable part of the
// signal, while steps between neighbouring samples are small).
void expect_seamless(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<double> steps, bends;
    // Gathers the first and second differences inside the loop. At least three samples are needed,
    // or both lists stay empty and the percentile lookups below have nothing to read.
    for (std::size_t i = 0; i + 2 < n; ++i) {
        steps.push_back(std::abs(x[i + 1] - x[i]));
        bends.push_back(std::abs(x[i + 2] - 2.0 * x[i + 1] + x[i]));
    }
    std::sort(steps.begin(), steps.end());
    std::sort(bends.begin(), bends.end());
    // The 99th percentile, not the maximum, so a few steep places in the sound cannot raise the
    // limit for the seam. Of 1000 sorted steps this takes index 990.
    const double step99 = steps[steps.size() * 99 / 100];
    const double bend99 = bends[bends.size() * 99 / 100];
    EXPECT_LE(std::abs(x[0] - x[n - 1]), step99);
    // Two second differences straddle the seam, one centred on the first sample and one on the
    // last. Together they catch a kink where the values meet but the slopes do not.
    EXPECT_LE(std::abs(x[1] - 2.0 * x[0] + x[n - 1]), bend99);
    EXPECT_LE(std::abs(x[0] - 2.0 * x[n - 1] + x[n - 2]), bend99);
}

// --- Every sound -----------------------------------------------------------------------------

enum class Kind { OneShot, Loop };
struct SoundCase {
    const char* name;
    std::function<SoundBuffer()> make;
    // Accepted length in seconds, both bounds included.
    double min_s, max_s;
    Kind kind;
    double fade_in_s;  // one-shots: stays under half its peak this long
};

// The table that drives the shared test: a sound added here gets every check for its kind. The
// lambdas fix the horn variant and call the engine without parameters, so that all entries fit a
// function taking no arguments.
std::vector<SoundCase> all_sounds() {
    return {
        {"click", synth_click, 0.02, 0.05, Kind::OneShot, 0.00025},
        {"air horn", [] { return synth_horn(0); }, 0.8, 1.5, Kind::OneShot, 0.005},
        {"deep horn", [] { return synth_horn(1); }, 0.8, 1.5, Kind::OneShot, 0.005},
        {"triad horn", [] { return synth_horn(2); }, 0.8, 1.5, Kind::OneShot, 0.005},
        {"engine", [] { return synth_engine_loop(); }, 0.5, 2.0, Kind::Loop, 0.0},
        {"menu music", synth_menu_music, 16.0, 30.0, Kind::Loop, 0.0},
        {"level complete", synth_level_complete, 1.5, 2.5, Kind::OneShot, 0.001},
    };
}

TEST(SoundAll, EverySoundIsLoudCleanAndRepeatable) {
    for (const SoundCase& c : all_sounds()) {
        SCOPED_TRACE(c.name);
        const SoundBuffer s = c.make();
        EXPECT_EQ(s.sample_rate, 44100);
        EXPECT_EQ(s.channels, 1);
        const double seconds = duration_seconds(s);
        EXPECT_GE(seconds, c.min_s);
        EXPECT_LE(seconds, c.max_s);
        // Runs the synthesizer a second time and compares sample for sample, so unseeded
        // randomness or state kept between calls would show up here.
        EXPECT_EQ(s.samples, c.make().samples) << "synthesis must be deterministic";
        const auto x = to_unit(s);
        // Normalised: near full scale, with headroom so nothing clips.
        EXPECT_GT(peak(x), 0.5);
        EXPECT_LT(peak(x), 0.95);
        if (c.kind == Kind::OneShot) {
            // Fades in and out: no click when it starts or stops.
            const auto fade_in = static_cast<std::size_t>(c.fade_in_s * s.sample_rate);
            // The fade is counted in whole samples: at 44100 Hz, 0.00025 s becomes 11 samples and
            // 0.005 s becomes 220.
            EXPECT_LT(peak(x, 0, fade_in), 0.5 * peak(x)) << "start";
            EXPECT_LT(peak(x, x.size() - 44), 0.02) << "last millisecond";
            EXPECT_LT(std::abs(x.front()), 0.01);
            EXPECT_LT(std::abs(x.back()), 0.01);
        } else {
            // A loop has no fades, since silence at its ends would be heard on each repeat; what
            // matters is that the end runs into the start.
            expect_seamless(x);
        }
    }
}

// --- Horns -----------------------------------------------------------------------------------

TEST(SoundHorn, VariantsAreThreeDifferentHorns) {
    std::vector<Spectrum> spectra;
    std::vector<double> lowest;
    std::vector<std::vector<double>> peaks;
    for (int v = 0; v < kHornVariants; ++v) {
        SCOPED_TRACE(v);
        const SoundBuffer s = synth_horn(v);
        const auto x = to_unit(s);
        // The steady middle: 0.3 s from 0.3 s on, sampled every 2 Hz.
        const auto from = static_cast<std::size_t>(0.3 * s.sample_rate);
        // The window ends at 0.6 s, well inside the 0.8 s that the shared test demands of a horn
        // at least.
        const auto count = static_cast<std::size_t>(0.3 * s.sample_rate);
        spectra.push_back(spectrum(x, from, count, 40.0, 2000.0, 2.0, s.sample_rate));
        peaks.push_back(strong_peaks(spectra.back(), 0.5));
        // An ASSERT, because front() on an empty list is undefined.
        ASSERT_FALSE(peaks.back().empty());
        lowest.push_back(peaks.back().front());
        // Attack and release: quiet edges around a full middle.
        const double middle = rms(x, from, from + count);
        // 220 samples are about 5 ms at 44100 Hz.
        EXPECT_LT(rms(x, 0, 220), 0.5 * middle);
        EXPECT_LT(rms(x, x.size() - 220, x.size()), 0.5 * middle);
    }
    // Deep horn lowest, then the air horn, then the bright triad.
    EXPECT_LT(lowest[1], lowest[0]);
    EXPECT_LT(lowest[0], lowest[2]);
    EXPECT_LT(lowest[1], 150.0) << "a deep horn sits below the voice";

    // Two tones for the air horn: two strong notes below the octave of the lower one.
    const auto& air = peaks[0];
    // The limit is 1.9 and not 2 so that an overtone one octave up stays out even if it is
    // measured a little low. With a lower tone at 300 Hz, peaks under 570 count and the overtone
    // at 600 does not.
    EXPECT_EQ(
        std::count_if(air.begin(), air.end(), [&](double f) { return f < 1.9 * air.front(); }), 2);
    // A major triad: root, major third and fifth, frequency ratios 2^(4/12) and 2^(7/12).
    const auto& triad = peaks[2];
    ASSERT_GE(triad.size(), 3u);
    // The ratios are about 1.260 and 1.498. The tolerance leaves room for the 2 Hz grid on which
    // the peaks are found.
    EXPECT_NEAR(triad[1] / triad[0], std::pow(2.0, 4.0 / 12.0), 0.015);
    EXPECT_NEAR(triad[2] / triad[0], std::pow(2.0, 7.0 / 12.0), 0.015);

    // Clearly different timbres: their spectra point in different directions.
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        for (std::size_t j = i + 1; j < spectra.size(); ++j) {
            // Cosine similarity of the two spectra: 1 for the same shape at whatever loudness, 0
            // when they share no frequency. Magnitudes are not negative, so it stays between 0 and
            // 1.
            double dot = 0.0, ni = 0.0, nj = 0.0;
            for (std::size_t k = 0; k < spectra[i].mag.size(); ++k) {
                dot += spectra[i].mag[k] * spectra[j].mag[k];
                ni += spectra[i].mag[k] * spectra[i].mag[k];
                nj += spectra[j].mag[k] * spectra[j].mag[k];
            }
            EXPECT_LT(dot / std::sqrt(ni * nj), 0.5) << i << " vs " << j;
        }
    }
    // The two values just outside the valid range 0 to kHornVariants - 1.
    EXPECT_THROW(synth_horn(-1), std::invalid_argument);
    EXPECT_THROW(synth_horn(kHornVariants), std::invalid_argument);
}

// --- Engine ----------------------------------------------------------------------------------

// The pulse rate of a loop: the shortest lag (after the first dip) at which the loop matches
// itself almost as well as at its best lag, by circular autocorrelation at a quarter of the rate.
double pulse_rate_hz(const std::vector<double>& x, int rate) {
    // Summing four neighbours both lowers the rate, 44100 to 11025 Hz, and smooths out high
    // frequencies. With a quarter of the samples and a quarter of the lags, the autocorrelation
    // takes a sixteenth of the products.
    constexpr std::size_t kDecimate = 4;
    std::vector<double> d;
    // An incomplete last group is dropped, so the circle may be up to three samples shorter than
    // the loop.
    for (std::size_t i = 0; i + kDecimate <= x.size(); i += kDecimate) {
        double sum = 0.0;
        for (std::size_t k = 0; k < kDecimate; ++k)
            sum += x[i + k];
        d.push_back(sum);
    }
    const std::size_t n = d.size();
    const double low_rate = static_cast<double>(rate) / kDecimate;
    const auto max_lag = static_cast<std::size_t>(low_rate / 10.0);  // down to 10 Hz
    // One entry more than max_lag needs, so that a peak at max_lag itself still has a right
    // neighbour.
    std::vector<double> r(max_lag + 2);
    for (std::size_t lag = 0; lag < r.size(); ++lag) {
        // The index wraps, treating the sound as the endless loop it is played as; each lag
        // therefore sums the same number of products.
        for (std::size_t i = 0; i < n; ++i)
            r[lag] += d[i] * d[(i + lag) % n];
    }
    std::size_t dip = 1;
    // Near lag 0 a signal resembles itself whatever its period. Walking on until the correlation
    // is no longer positive keeps that hump from passing for the pulse. Starting at 1 also makes
    // r[lag - 1] valid below.
    while (dip < max_lag && r[dip] > 0.0)
        ++dip;
    const double best = *std::max_element(r.begin() + static_cast<std::ptrdiff_t>(dip), r.end());
    for (std::size_t lag = dip; lag + 1 < r.size(); ++lag) {
        // Multiples of the period match too, and may match slightly better, so the first peak
        // within 85 % of the best is taken instead of the best one. At 37.5 Hz the period is 294
        // lags, and 588 and 882 are in range as well.
        if (r[lag] >= 0.85 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // Parabolic interpolation between lags.
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            // The offset of the parabola's top from the middle lag, towards the larger neighbour:
            // values 8, 10, 9 give 0.5 * (8 - 9) / (8 - 20 + 9), about +0.17 lags.
            const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
            return low_rate / (static_cast<double>(lag) + shift);
        }
    }
    // No peak was found; 0 Hz then fails the caller's comparison.
    return 0.0;
}

TEST(SoundEngine, LoopPulsesAtTheFiringFrequencyOfWholeCycles) {
    // The firing rates come to 37.5, 20, 75 and 160 Hz, all above the 10 Hz floor of
    // pulse_rate_hz.
    const EngineSoundParams cases[] = {
        {750.0f, 6, 1.0f}, {600.0f, 4, 1.0f}, {1500.0f, 6, 0.5f}, {2400.0f, 8, 1.0f}};
    for (const EngineSoundParams& p : cases) {
        SCOPED_TRACE(testing::Message() << p.idle_rpm << " rpm, " << p.cylinders << " cylinders");
        const SoundBuffer s = synth_engine_loop(p);
        const auto x = to_unit(s);
        // A four-stroke fires each cylinder every second turn of the crank.
        const double firing_hz = p.idle_rpm / 60.0 * p.cylinders / 2.0;
        // One engine cycle is one firing of each cylinder. At 750 rpm with 6 cylinders, exactly 1
        // s would hold 37.5 / 6 = 6.25 cycles, so a loop of whole cycles cannot last precisely the
        // requested time; hence the wide tolerance on the duration.
        const double cycles = duration_seconds(s) * firing_hz / p.cylinders;
        EXPECT_NEAR(cycles, std::round(cycles), 0.01) << "whole engine cycles";
        EXPECT_GE(cycles, 1.0);
        EXPECT_NEAR(duration_seconds(s), p.seconds, 0.5 * p.seconds);
        EXPECT_NEAR(pulse_rate_hz(x, s.sample_rate), firing_hz, 0.02 * firing_hz);
        expect_seamless(x);
    }
    EXPECT_THROW(synth_engine_loop({0.0f, 6, 1.0f}), std::invalid_argument);
    EXPECT_THROW(synth_engine_loop({750.0f, 0, 1.0f}), std::invalid_argument);
}

// --- Music and jingles -----------------------------------------------------------------------

TEST(SoundMusic, MenuThemeStaysInCMajorWithBassAndMelody) {
    const SoundBuffer s = synth_menu_music();
    const auto x = to_unit(s);
    // Energy per pitch class from G3 to C7, over frames of 16384 samples (2.7 Hz apart, fine
    // enough to tell neighbouring semitones apart up there).
    constexpr std::size_t kFrame = 16384;
    std::array<double, 12> chroma{};
    // Frames do not overlap, and a last piece shorter than a frame is left out.
    for (std::size_t from = 0; from + kFrame <= x.size(); from += kFrame) {
        const auto w = windowed(x, from, kFrame);
        for (int midi = 55; midi <= 96; ++midi) {
            // Note 69 is A at 440 Hz and twelve notes make an octave. The remainder by 12 folds
            // octaves together, with C as 0: note 60 goes to entry 0 and note 69 to entry 9.
            const double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
            chroma[static_cast<std::size_t>(midi % 12)] +=
                std::pow(magnitude(w, hz, s.sample_rate), 2.0);
        }
    }
    const double total = std::accumulate(chroma.begin(), chroma.end(), 0.0);
    double in_scale = 0.0;
    // The white keys C, D, E, F, G, A, B as semitones above C.
    for (int pc : {0, 2, 4, 5, 7, 9, 11})
        in_scale += chroma[static_cast<std::size_t>(pc)];
    // Random pitches would give 7 / 12.
    EXPECT_GT(in_scale / total, 0.9);
    const auto strongest =
        static_cast<int>(std::max_element(chroma.begin(), chroma.end()) - chroma.begin());
    EXPECT_TRUE(strongest == 0 || strongest == 4 || strongest == 7)
        << "tonic triad, got " << strongest;

    // Bass under 160 Hz and a melody around 500 - 1000 Hz both carry real weight.
    const std::size_t mid = x.size() / 2;
    const Spectrum bands = spectrum(x, mid, kFrame * 2, 40.0, 1200.0, 4.0, s.sample_rate);
    double bass = 0.0, melody = 0.0, all = 0.0;
    for (std::size_t i = 0; i < bands.mag.size(); ++i) {
        const double e = bands.mag[i] * bands.mag[i];
        all += e;
        if (bands.hz(i) < 160.0) bass += e;
        // Energy between the two bands goes into `all` alone, so the two shares need not add up to
        // 1.
        if (bands.hz(i) > 480.0 && bands.hz(i) < 1000.0) melody += e;
    }
    EXPECT_GT(bass / all, 0.05);
    EXPECT_GT(melody / all, 0.05);
}

// The music is mixed as it plays, at a gain set in advance rather than measured afterwards as
// for the other sounds: it must still peak where they do (0.89 of full scale), neither clipped
// (a changed score would get louder) nor quieter than the rest.
TEST(SoundMusic, MenuThemePeaksWhereTheOtherSoundsDo) {
    const double music = peak(to_unit(synth_menu_music()));
    for (const SoundBuffer& other : {synth_horn(0), synth_level_complete()}) {
        EXPECT_NEAR(music, peak(to_unit(other)), 0.005);
    }
}

TEST(SoundMusic, LevelCompleteRisesAndClickIsShortAndSharp) {
    {
        const SoundBuffer s = synth_level_complete();
        const auto x = to_unit(s);
        // The first 0.1 s is set against the last 40 % of the sound. A factor of 1.2 is a little
        // over three semitones, so a slight drift in pitch would not pass as rising.
        const auto opening = spectrum(x, 0, 4410, 100.0, 3000.0, 5.0, s.sample_rate);
        const std::size_t tail = x.size() * 6 / 10;
        const auto ending = spectrum(x, tail, x.size() - tail, 100.0, 3000.0, 5.0, s.sample_rate);
        EXPECT_GT(dominant_hz(ending), 1.2 * dominant_hz(opening));
    }
    {
        const SoundBuffer s = synth_click();
        const auto x = to_unit(s);
        const std::size_t half = x.size() / 2;
        const double early = rms(x, 0, half);
        const double late = rms(x, half, x.size());
        // Three times the RMS over halves of nearly equal length means about nine times the energy
        // in the first half.
        EXPECT_GT(early, 3.0 * late) << "a click is over almost as soon as it starts";
    }
}

// --- Files -----------------------------------------------------------------------------------

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    // Builds the value from its highest byte down, whatever the byte order of the machine. The
    // bytes 0x22 0x56 give 0x56, then 0x5622, which is 22050. At most four bytes fit the result.
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

TEST(SoundFiles, WavHeaderAndSamplesReadBack) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        SoundBuffer s;
        s.sample_rate = 22050;
        s.channels = channels;
        // Holds both ends of the 16-bit range and small values of either sign. The count is even,
        // so it also forms four whole stereo frames.
        s.samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
        const auto path = std::filesystem::path(testing::TempDir()) / "hr_sound_roundtrip.wav";
        ASSERT_TRUE(save_wav(s, path));
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
        // Closed before the removal because some platforms refuse to delete an open file.
        in.close();
        std::filesystem::remove(path);
        // 44 header bytes plus 16 of samples make 60. It is an ASSERT because the reads below go
        // up to the last of them.
        ASSERT_EQ(b.size(), 44 + 2 * s.samples.size());
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size leaves out its own field and the tag before it, 8 bytes: 52 here.
        EXPECT_EQ(le(b, 4, 4), b.size() - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le(b, 16, 4), 16u);
        EXPECT_EQ(le(b, 20, 2), 1u);  // PCM
        EXPECT_EQ(le(b, 22, 2), static_cast<std::uint32_t>(channels));
        EXPECT_EQ(le(b, 24, 4), 22050u);
        EXPECT_EQ(le(b, 28, 4), 22050u * 2u * static_cast<std::uint32_t>(channels));
        EXPECT_EQ(le(b, 32, 2), 2u * static_cast<std::uint32_t>(channels));
        EXPECT_EQ(le(b, 34, 2), 16u);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(le(b, 40, 4), 2 * s.samples.size());
        for (std::size_t i = 0; i < s.samples.size(); ++i) {
            // The cast restores the sign: the bytes FF FF read as 65535 and become -1.
            EXPECT_EQ(static_cast<std::int16_t>(le(b, 44 + 2 * i, 2)), s.samples[i]);
        }
        // Samples are interleaved, so two channels halve the duration for the same eight samples.
        EXPECT_DOUBLE_EQ(duration_seconds(s), 8.0 / channels / 22050.0);
    }
    EXPECT_FALSE(save_wav(synth_click(), "/nonexistent/hr/dir/click.wav"));
}

}  // namespace
}  // namespace hr

namespace hr {
namespace {

TEST(SoundRecipes, SceneNamesPickTheirSynthesizersAndOthersAreRefused) {
    const struct {
        const char* synth;
        // A plain function pointer is enough, since the lambdas capture nothing. Recipe names
        // count the horns from 1 while synth_horn counts from 0.
        SoundBuffer (*make)();
    } named[] = {
        {"click", synth_click},
        {"horn1", [] { return synth_horn(0); }},
        {"horn2", [] { return synth_horn(1); }},
        {"horn3", [] { return synth_horn(2); }},
        {"engine", [] { return synth_engine_loop(); }},
        {"complete", synth_level_complete},
    };
    for (const auto& n : named) {
        std::string error;
        const std::optional<SoundBuffer> s = synth_from_recipe({{"synth", n.synth}}, error);
        ASSERT_TRUE(s.has_value()) << n.synth << ": " << error;
        EXPECT_EQ(s->samples, n.make().samples) << n.synth;
    }
    // In turn: an unknown name, a name that is not a string, an object without "synth", and JSON
    // that is no object. Each must give an empty result and a message, not an exception.
    for (const char* bad :
         {R"({"synth": "kazoo"})", R"({"synth": 3})", R"({"file": "a.wav"})", R"("click")"}) {
        std::string error;
        EXPECT_FALSE(synth_from_recipe(nlohmann::json::parse(bad), error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
}  // namespace hr
