#include "platform/sdl_audio.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/log.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace hr {
namespace {

// The device on SDL's dummy driver: it plays to nowhere at real-time speed, which is enough to see
// voices start, loop, change pitch and stop.
class SdlAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = SdlAudio::open(log);
        if (!audio) GTEST_SKIP() << "SDL's dummy audio driver is not available";
    }
    // Lets the worker finish synthesizing and the mixer start what waits for it.
    void settle(const std::function<bool()>& done, int max_ms = 2000) {
        for (int i = 0; i < max_ms / 5 && !done(); ++i) {
            audio->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Log log{false};
    std::unique_ptr<SdlAudio> audio;
};

TEST_F(SdlAudioTest, LoopsPlayUntilStoppedAndOneShotsEnd) {
    SoundClip engine{"engine", {{"synth", "engine"}}};
    SoundClip click{"click", {{"synth", "click"}}};
    const int loop = audio->play(engine, 0.5f, true);
    const int shot = audio->play(click, 1.0f, false);
    ASSERT_GT(loop, 0);
    ASSERT_GT(shot, 0);
    EXPECT_NE(loop, shot);
    // The ~30 ms click ends by itself; the loop keeps going, at any pitch.
    settle([&] { return !audio->playing(shot); });
    EXPECT_FALSE(audio->playing(shot));
    audio->set_pitch(loop, 1.8f);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    audio->frame();
    EXPECT_TRUE(audio->playing(loop));
    audio->stop(loop);
    EXPECT_FALSE(audio->playing(loop));
}

TEST_F(SdlAudioTest, MasterVolumeIsClampedAndPausingHoldsVoices) {
    audio->set_master_volume(0.25f);
    EXPECT_FLOAT_EQ(audio->master_volume(), 0.25f);
    audio->set_master_volume(7.0f);
    EXPECT_FLOAT_EQ(audio->master_volume(), 1.0f);
    audio->set_master_volume(-1.0f);
    EXPECT_FLOAT_EQ(audio->master_volume(), 0.0f);

    SoundClip click{"click", {{"synth", "click"}}};
    const int v = audio->play(click, 1.0f, false);
    audio->set_paused(true);
    settle([] { return false; }, 300);  // long past the click's own length
    EXPECT_TRUE(audio->playing(v)) << "a paused voice is kept, to resume where it was";
    audio->set_paused(false);
    settle([&] { return !audio->playing(v); });
    EXPECT_FALSE(audio->playing(v));
}

TEST_F(SdlAudioTest, UnknownRecipesPlayNothing) {
    SoundClip odd{"odd", {{"synth", "kazoo"}}};
    int v = audio->play(odd, 1.0f, false);
    settle([&] { return v < 0 || !audio->playing(v); });
    // Refused at once or dropped once the worker has said no; later plays are refused at once.
    EXPECT_FALSE(audio->playing(v));
    v = audio->play(odd, 1.0f, false);
    EXPECT_EQ(v, -1);
    bool logged = false;
    for (const Log::Line& l : log.peek())
        logged |= l.text.find("kazoo") != std::string::npos;
    EXPECT_TRUE(logged);
}

// What reaches a device: SDL's disk driver writes the mixed samples to a file, so the loudest
// sample heard can be held against the clip's own.
TEST(SdlAudioDevice, AClipReachesTheDeviceAtItsVolumeTimesTheMaster) {
    const SoundClip click{"click", {{"synth", "click"}}};
    std::string error;
    const std::optional<SoundBuffer> made = synth_from_recipe(click.recipe, error);
    ASSERT_TRUE(made) << error;
    const auto loudest = [](const std::vector<std::int16_t>& samples) {
        int most = 0;
        for (std::int16_t s : samples)
            most = std::max(most, std::abs(static_cast<int>(s)));
        return most;
    };
    const int peak = loudest(made->samples);
    ASSERT_GT(peak, 1000);

    struct Case {
        float volume;
        float master;
    };
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.5f, 1.0f}, Case{1.0f, 0.25f}, Case{1.0f, 0.0f}}) {
        test::TempDir dir;
        const std::filesystem::path file = dir.path / "heard.raw";
        {
            test::EnvGuard env;
            env.set("SDL_AUDIODRIVER", "disk");
            env.set("SDL_DISKAUDIOFILE", file.c_str());
            Log log{false};
            std::unique_ptr<SdlAudio> audio = SdlAudio::open(log);
            if (!audio) GTEST_SKIP() << "SDL's disk audio driver is not available";
            audio->set_master_volume(c.master);
            const int v = audio->play(click, c.volume, false);
            for (int i = 0; i < 400 && audio->playing(v); ++i) {
                audio->frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_FALSE(audio->playing(v)) << "the click ends";
        }
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GE(bytes.size(), made->samples.size() * sizeof(std::int16_t));
        std::vector<std::int16_t> heard(bytes.size() / sizeof(std::int16_t));
        std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(std::int16_t));
        EXPECT_NEAR(loudest(heard), peak * c.volume * c.master, 1.0)
            << "volume " << c.volume << ", master " << c.master;
    }
}

}  // namespace
}  // namespace hr
