#pragma once

#include <SDL_mixer.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/sound_synth.hpp"
#include "engine/audio.hpp"

namespace hr {

class Log;

// The audio device through SDL2_mixer. Clips are synthesized from their recipes on a worker
// thread the first time they are played (the menu music takes a while to make), kept for the
// whole run, and start as soon as they are ready. The master volume is the mixer's own, so it
// governs every voice and outlives scene loads. Pausing pauses every channel (the app in the
// background).
//
// Pitch: SDL2_mixer has no playback-rate control, so a voice given a rate other than 1 is
// resampled by a channel effect that reads the clip at the rate (linear interpolation) in place
// of the mixer's own reading. Only looping voices follow pitch (the engine loop); a one-shot
// would end at its unpitched length.
class SdlAudio final : public AudioBackend {
  public:
    // Opens the default device; nullptr (with a line in the log) when there is none, so the
    // caller can fall back to SilentAudio.
    static std::unique_ptr<SdlAudio> open(Log& log);
    ~SdlAudio() override;

    int play(const SoundClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void set_master_volume(float volume) override;
    float master_volume() const override { return master_; }
    void set_paused(bool paused) override;
    void set_pitch(int voice, float rate) override;

    // Starts the voices whose clips have finished synthesizing. Once per frame.
    void frame() override;
    void prepare(const nlohmann::json& recipe) override;

  private:
    explicit SdlAudio(Log& log) : log_(&log) {}
    struct Clip {
        nlohmann::json recipe;
        std::shared_future<std::optional<SoundBuffer>> made;
        // The mixer's format: 44.1 kHz, its channels interleaved (one, where the device takes
        // mono: every sound is mono).
        std::vector<std::int16_t> pcm;
        Mix_Chunk* chunk = nullptr;
        bool failed = false;
    };
    struct Voice {
        Clip* clip = nullptr;
        float volume = 1.0f;
        bool loop = false;
        int channel = -1;  // -1: waiting for its clip
        float pitch = 1.0f;
        bool effect = false;
    };
    // The resampling effect's state, owned by the voice's channel while it is registered.
    struct PitchEffect {
        const std::vector<std::int16_t>* pcm = nullptr;
        int channels = 2;
        double position = 0.0;  // in frames
        std::atomic<float> rate{1.0f};
    };
    Clip& clip_for(const nlohmann::json& recipe);
    bool ready(Clip& clip);
    void start(int id, Voice& v);
    static void pitch_effect(int channel, void* stream, int len, void* data);
    static void pitch_done(int channel, void* data);

    Log* log_;
    int channels_ = 2;  // the mixer's
    float master_ = 1.0f;
    bool paused_ = false;
    int next_voice_ = 1;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    std::map<int, Voice> voices_;
    std::vector<std::unique_ptr<PitchEffect>> effects_;  // one per channel
    std::vector<int> channel_owner_;                     // the voice on each channel
};

}  // namespace hr
