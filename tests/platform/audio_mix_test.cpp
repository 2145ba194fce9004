/*
 * Checks the software mixer by feeding it short clips and comparing the 16-bit samples it writes
 * with values worked out by hand. Each test builds its voices and passes them through the mix
 * helper, which hands them to mix_voices by reference. The mixer updates the voices in place, so a
 * later call carries on where the previous one stopped, and the tests read active and position
 * afterwards.
 */
#include "platform/audio_mix.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace hr {
namespace {

// What the device would hear: `frames` frames of `channels` interleaved samples.
std::vector<std::int16_t> mix(std::vector<MixVoice>& voices, int frames, int channels = 1,
                              float master = 1.0f) {
    // Filled with 7 rather than 0, so a sample the mixer leaves unwritten shows up instead of
    // passing for silence.
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * channels), 7);
    mix_voices(voices, master, out.data(), frames, channels);
    return out;
}

TEST(AudioMix, AOneShotPlaysItsSamplesOnEveryChannelThenGoesQuiet) {
    const std::vector<std::int16_t> clip{100, -200, 300};
    std::vector<MixVoice> voices{{.samples = clip, .active = true}};
    EXPECT_EQ(mix(voices, 5, 2),
              (std::vector<std::int16_t>{100, 100, -200, -200, 300, 300, 0, 0, 0, 0}));
    EXPECT_FALSE(voices[0].active) << "over once its last sample is played";
    EXPECT_EQ(mix(voices, 2), (std::vector<std::int16_t>{0, 0}));
}

TEST(AudioMix, OneShotsEndingExactlyOnABufferStayOverAndLongBuffersMixWhole) {
    // A ramp longer than the mixer's own block, over buffers that split it in odd places.
    std::vector<std::int16_t> ramp(700);
    // The values run from 1 to 700, so none equals silence and a dropped or repeated sample at a
    // buffer boundary breaks the comparison.
    std::iota(ramp.begin(), ramp.end(), std::int16_t{1});
    std::vector<MixVoice> voices{{.samples = ramp, .active = true}};
    std::vector<std::int16_t> heard;
    // The second buffer ends on sample 700 exactly, and the voice must already be inactive then;
    // the third must be all silence.
    for (int frames : {300, 400, 1000}) {
        const std::vector<std::int16_t> part = mix(voices, frames);
        heard.insert(heard.end(), part.begin(), part.end());
        EXPECT_EQ(voices[0].active, heard.size() < ramp.size()) << "after " << heard.size();
    }
    ASSERT_EQ(heard.size(), 1700u);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), heard.begin()));
    EXPECT_TRUE(
        std::all_of(heard.begin() + 700, heard.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(AudioMix, LoopsWrapSeamlesslyAtAnyRate) {
    const std::vector<std::int16_t> clip{0, 100, 200, 300};
    struct Case {
        float rate;
        std::vector<std::int16_t> heard;
    };
    // At rate 1.5 the positions run 0, 1.5, 3, then 4.5, which wraps to 0.5 and gives 50, halfway
    // between 0 and 100.
    const Case cases[] = {
        {1.0f, {0, 100, 200, 300, 0, 100, 200, 300, 0}},
        {2.0f, {0, 200, 0, 200, 0, 200, 0, 200, 0}},
        // Between samples linearly, and across the seam from the last sample to the first.
        {0.5f, {0, 50, 100, 150, 200, 250, 300, 150, 0}},
        {1.5f, {0, 150, 300, 50, 200, 150, 100, 250, 0}},
    };
    for (const Case& c : cases) {
        std::vector<MixVoice> voices{
            {.samples = clip, .rate = c.rate, .loop = true, .active = true}};
        EXPECT_EQ(mix(voices, 9), c.heard) << "rate " << c.rate;
        EXPECT_TRUE(voices[0].active);
    }
}

TEST(AudioMix, VoicesSumScaledByTheirGainAndTheMasterAndClipAtSixteenBits) {
    const std::vector<std::int16_t> loud{30000, -30000, 1000};
    const std::vector<std::int16_t> quiet{400, 400, 400};
    std::vector<MixVoice> voices{{.samples = loud, .active = true},
                                 {.samples = loud, .active = true},
                                 {.samples = quiet, .gain = 0.5f, .active = true},
                                 {.samples = quiet, .active = false},
                                 {.samples = {}, .active = true}};
    // The sums are 60200, -59800 and 2200, with the half-gain voice adding 200 to each; the first
    // two clip. The inactive voice would have made the last 2600.
    EXPECT_EQ(mix(voices, 3), (std::vector<std::int16_t>{32767, -32768, 2200}));
    EXPECT_FALSE(voices[4].active) << "a voice with nothing to play is over";
    EXPECT_EQ(voices[3].position, 0.0) << "a silent channel does not advance";

    std::vector<MixVoice> halved{{.samples = quiet, .gain = 0.5f, .active = true}};
    // 400 * 0.5 * 0.25 = 50, so voice gain and master multiply.
    EXPECT_EQ(mix(halved, 2, 1, 0.25f), (std::vector<std::int16_t>{50, 50}));
}

}  // namespace
}  // namespace hr
