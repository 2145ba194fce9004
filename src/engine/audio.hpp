#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/component.hpp"

namespace hr {

class AudioBackend;

// A sound source on an object: plays its clip once or in a loop. Every source is governed by
// the one master volume.
class AudioSource : public Component {
  public:
    SoundClip* clip = nullptr;
    float volume = 1.0f;  ///< 0..1, before the master volume
    bool loop = false;
    bool play_on_start = false;

    static void reflect(Reflect<AudioSource>& r);

    void play();
    void stop();
    bool playing() const;
    int play_count() const { return play_count_; }
    // Playback rate, 1 = as recorded, 2 = an octave up (the engine loop follows the engine's
    // speed with it). Applies at once to a playing loop and to later plays; clamped to 0.25..4.
    void set_pitch(float rate);
    float pitch() const { return pitch_; }

    void start() override;
    void on_hidden() override { stop(); }
    ~AudioSource() override;

  private:
    int voice_ = -1;
    int play_count_ = 0;
    float pitch_ = 1.0f;
};

// What the engine needs from an audio device. The master volume outlives scene loads.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // Starts the clip; returns a voice id, or -1 if nothing plays.
    virtual int play(const SoundClip& clip, float volume, bool loop) = 0;
    virtual void stop(int voice) = 0;
    virtual bool playing(int voice) const = 0;
    virtual void set_master_volume(float volume) = 0;  ///< 0..1
    virtual float master_volume() const = 0;
    // The app goes to the background or comes back.
    virtual void set_paused(bool paused) = 0;
    // Playback rate of a playing voice (1 = as recorded). Only looping voices follow it; a device
    // without pitch control ignores it.
    virtual void set_pitch(int voice, float rate) {
        (void)voice;
        (void)rate;
    }
    // Once per frame, after the engine's frame: a device starts the voices whose clips have got
    // ready and lets finished ones go.
    virtual void frame() {}
    // Starts making a clip ahead of its first play (the menu's click, so the first press sounds).
    virtual void prepare(const nlohmann::json& recipe) { (void)recipe; }
};

// No audio device: keeps the master volume and which voices would be playing. Headless runs and
// machines without a sound card use it. A one-shot counts as playing until stopped or replaced,
// since there is no clock of samples to end it.
class SilentAudio final : public AudioBackend {
  public:
    int play(const SoundClip& clip, float volume, bool loop) override;
    void stop(int voice) override { voices_.erase(voice); }
    bool playing(int voice) const override { return voices_.count(voice) != 0; }
    void set_master_volume(float volume) override;
    float master_volume() const override { return master_; }
    void set_paused(bool paused) override { paused_ = paused; }

    bool paused() const { return paused_; }
    int plays_of(const std::string& clip) const;

  private:
    float master_ = 1.0f;
    bool paused_ = false;
    int next_voice_ = 1;
    std::map<int, std::string> voices_;
    std::map<std::string, int> plays_;
};

}  // namespace hr
