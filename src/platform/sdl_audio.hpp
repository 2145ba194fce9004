#pragma once

#include <SDL_audio.h>

#include <array>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/sound_synth.hpp"
#include "engine/audio.hpp"
#include "platform/audio_mix.hpp"

namespace hr {

class Log;

// The audio device through SDL, with the game's own mixer (`mix_voices`) in its callback: every
// sound is synthesized mono at 44.1 kHz, so the mixer needs no decoders and a pitched voice is
// only a different reading rate. Clips are synthesized from their recipes on a worker thread the
// first time they are played (the menu music takes a while to make), kept for the whole run, and
// start as soon as they are ready. The master volume governs every voice and outlives scene
// loads. Pausing pauses the device (the app in the background); voices hold where they were.
//
// Threading: the callback runs on SDL's audio thread; every change to the mixer's voices or
// master volume is made under the device's lock, which SDL holds around the callback.
class SdlAudio final : public AudioBackend {
  public:
    // Opens the default device; nullptr (with a line in the log) when there is none, so the
    // caller can fall back to SilentAudio.
    static std::unique_ptr<SdlAudio> open(Log& log);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int play(const SoundClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void set_master_volume(float volume) override;
    float master_volume() const override { return master_; }
    void set_paused(bool paused) override;
    // Only looping voices follow pitch (the engine loop); one-shots play as recorded.
    void set_pitch(int voice, float rate) override;

    // Starts the voices whose clips have finished synthesizing. Once per frame.
    void frame() override;
    void prepare(const nlohmann::json& recipe) override;

    static constexpr int kMixChannels = 16;  // voices that sound at once; more are dropped

  private:
    explicit SdlAudio(Log& log) : log_(&log) {}
    struct Clip {
        nlohmann::json recipe;
        std::future<std::optional<SoundBuffer>> made;  // until `pcm` is taken from it
        std::vector<std::int16_t> pcm;                 // mono, 44.1 kHz; what the mixer reads
        bool ready = false;
        bool failed = false;
    };
    struct Voice {
        Clip* clip = nullptr;
        float volume = 1.0f;
        bool loop = false;
        int channel = -1;  // -1: waiting for its clip; -2: dropped or over
        float pitch = 1.0f;
    };
    // Holds the device's lock, keeping the audio thread out of the mixer's voices.
    class Lock {
      public:
        explicit Lock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device); }
        ~Lock() { SDL_UnlockAudioDevice(device_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        SDL_AudioDeviceID device_;
    };
    Clip& clip_for(const nlohmann::json& recipe);
    bool ready(Clip& clip);
    void start(int id, Voice& v);
    bool sounding(const Voice& v, int id) const;  // under the lock
    static void callback(void* self, Uint8* stream, int len);

    Log* log_;
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 1;  // the device's
    float master_ = 1.0f;
    bool paused_ = false;
    int next_voice_ = 1;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    std::map<int, Voice> voices_;
    // The mixer's voices, one per channel, and the game's voice on each (0: none). The audio
    // thread reads and advances `mix_`; both change here only under the lock.
    std::array<MixVoice, kMixChannels> mix_{};
    std::array<int, kMixChannels> channel_owner_{};
    float mix_master_ = 1.0f;
};

}  // namespace hr
