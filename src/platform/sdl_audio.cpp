/*
 * Plays synthesized mono clips through one SDL audio device, mixing the voices in SDL's audio
 * callback. Each distinct recipe is rendered once on a background task; a voice asked for earlier
 * waits until frame() finds its clip done and puts it on a mixer channel. The game side and the
 * callback share the channels and the master gain, so both are changed under the device lock.
 * frame() has to be called regularly, since it starts waiting voices and drops finished ones.
 */
#include "platform/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/log.hpp"

namespace hr {

namespace {
constexpr int kRate = 44100;  // every clip is synthesized at it
}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.debug(std::string("audio: no audio device (") + SDL_GetError() + "); running silent");
        return nullptr;
    }
    std::unique_ptr<SdlAudio> audio(new SdlAudio(log));
    // Every sound is mono, so the device is too where it allows (half the samples to mix); the
    // rate and sample format stay ours, converted by SDL if the device runs at others.
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SdlAudio::callback;
    want.userdata = audio.get();
    SDL_AudioSpec have{};
    audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (audio->device_ == 0) {
        log.debug(std::string("audio: cannot open the device (") + SDL_GetError() +
                  "); running silent");
        // With no device open the destructor leaves the subsystem alone, so the init above is
        // undone here, exactly once.
        audio.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens a device paused, so the callback cannot run before the channel count it divides by
    // is set.
    audio->channels_ = std::max<int>(have.channels, 1);
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

SdlAudio::~SdlAudio() {
    // Closing waits for the callback to return; only then may the clips it reads go.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    // A clip whose result ready() has taken no longer has a valid future; the others are waited
    // for.
    for (auto& [key, clip] : clips_)
        if (clip->made.valid()) clip->made.wait();
    if (device_ != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL holds the device lock while this runs, so it takes none itself. `len` is in bytes: 2048
// bytes on a stereo device are 1024 samples, or 512 frames.
void SdlAudio::callback(void* self, Uint8* stream, int len) {
    auto& audio = *static_cast<SdlAudio*>(self);
    // SDL's buffers hold whole frames, and the mixer writes every one of them.
    const int frames = len / static_cast<int>(sizeof(std::int16_t)) / audio.channels_;
    mix_voices(audio.mix_, audio.mix_master_, reinterpret_cast<std::int16_t*>(stream), frames,
               audio.channels_);
}

// The serialized recipe is the key, so equal recipes share one clip. Clips stay until the
// destructor, each in its own allocation, which keeps the voices' Clip pointers and the channels'
// sample spans valid as the table grows.
SdlAudio::Clip& SdlAudio::clip_for(const nlohmann::json& recipe) {
    const std::string key = recipe.dump();
    auto it = clips_.find(key);
    if (it != clips_.end()) return *it->second;
    auto clip = std::make_unique<Clip>();
    clip->recipe = recipe;
    clip->made = std::async(std::launch::async, [recipe]() -> std::optional<SoundBuffer> {
        std::string error;
        return synth_from_recipe(recipe, error);
    });
    return *clips_.emplace(key, std::move(clip)).first->second;
}

void SdlAudio::prepare(const nlohmann::json& recipe) {
    clip_for(recipe);
}

// Never waits for the task. A future gives its result only once, so the outcome is kept in `ready`
// or `failed`, and both are checked before the future is touched.
bool SdlAudio::ready(Clip& clip) {
    if (clip.ready) return true;
    if (clip.failed) return false;
    if (clip.made.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    std::optional<SoundBuffer> sound = clip.made.get();  // moved out: no second copy
    // The synthesizer makes mono 44.1 kHz; anything else would play at the wrong pitch.
    if (!sound || sound->samples.empty() || sound->channels != 1 || sound->sample_rate != kRate) {
        clip.failed = true;
        // The task's error text stayed inside its lambda, so a clip without samples is synthesized
        // again just for the message.
        std::string error = "no samples";
        if (sound && !sound->samples.empty())
            error = "not mono at 44.1 kHz";
        else
            synth_from_recipe(clip.recipe, error);
        log_->error("sound " + clip.recipe.dump() + ": " + error);
        return false;
    }
    clip.pcm = std::move(sound->samples);
    clip.ready = true;
    return true;
}

int SdlAudio::play(const SoundClip& clip, float volume, bool loop) {
    Clip& c = clip_for(clip.recipe);
    if (c.failed) return -1;
    // A clip that has just turned out bad is refused here, before a voice id is given out.
    if (!c.ready && c.made.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        !ready(c))
        return -1;
    const int id = next_voice_++;
    Voice& v = voices_[id];
    v.clip = &c;
    v.volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    v.loop = loop;
    if (ready(c)) start(id, v);
    return id;
}

void SdlAudio::start(int id, Voice& v) {
    // Held to the end, so the callback never mixes a half-filled channel.
    const Lock lock(device_);
    int channel = -1;
    for (int i = 0; i < kMixChannels && channel < 0; ++i)
        if (!mix_[static_cast<std::size_t>(i)].active) channel = i;
    if (channel < 0) {
        // Every channel busy: the sound is dropped, as a mixer on a phone would.
        v.channel = -2;
        return;
    }
    const auto ch = static_cast<std::size_t>(channel);
    // A one-shot that ended on this channel leaves it to the newcomer.
    if (const int previous = channel_owner_[ch]; previous != 0 && previous != id)
        if (auto it = voices_.find(previous); it != voices_.end()) it->second.channel = -2;
    channel_owner_[ch] = id;
    MixVoice& m = mix_[ch];
    m.samples = v.clip->pcm;
    m.position = 0.0;
    m.rate = v.loop ? v.pitch : 1.0f;
    m.gain = v.volume;
    m.loop = v.loop;
    m.active = true;
    v.channel = channel;
}

// Call with the device locked, as the callback clears `active`. The owner check matters because a
// channel is reused: if voice 9 took channel 3 from voice 7, its activity says nothing about 7.
bool SdlAudio::sounding(const Voice& v, int id) const {
    if (v.channel < 0) return false;
    const auto ch = static_cast<std::size_t>(v.channel);
    return channel_owner_[ch] == id && mix_[ch].active;
}

void SdlAudio::frame() {
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        // Channel -1 means waiting for the clip, -2 over or dropped, and 0 upwards a mixer
        // channel.
        if (v.channel == -1 && v.clip->failed) {
            it = voices_.erase(it);
            continue;
        }
        if (v.channel == -1 && ready(*v.clip)) start(it->first, v);
        bool over = v.channel == -2;
        if (v.channel >= 0) {
            const Lock lock(device_);
            over = !sounding(v, it->first);
        }
        // Finished one-shots leave the table.
        if (over) {
            // Owner 0 marks a channel as nobody's.
            if (v.channel >= 0 && channel_owner_[static_cast<std::size_t>(v.channel)] == it->first)
                channel_owner_[static_cast<std::size_t>(v.channel)] = 0;
            it = voices_.erase(it);
            continue;
        }
        ++it;
    }
}

void SdlAudio::stop(int voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    const int channel = it->second.channel;
    if (channel >= 0 && channel_owner_[static_cast<std::size_t>(channel)] == voice) {
        const Lock lock(device_);
        mix_[static_cast<std::size_t>(channel)].active = false;
        channel_owner_[static_cast<std::size_t>(channel)] = 0;
    }
    voices_.erase(it);
}

bool SdlAudio::playing(int voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    const Voice& v = it->second;
    if (v.channel == -1) return true;  // about to start
    const Lock lock(device_);
    return sounding(v, voice);
}

void SdlAudio::set_master_volume(float volume) {
    master_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : master_;
    const Lock lock(device_);
    mix_master_ = master_;
}

void SdlAudio::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudio::set_pitch(int voice, float rate) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !std::isfinite(rate)) return;
    Voice& v = it->second;
    // The lower bound also keeps a loop alive: the mixer ends a voice whose rate is not above
    // zero. A voice still waiting gets this pitch in start(); one-shots play at 1 regardless.
    v.pitch = std::clamp(rate, 0.25f, 4.0f);
    if (v.channel < 0 || !v.loop) return;
    const Lock lock(device_);
    if (channel_owner_[static_cast<std::size_t>(v.channel)] == voice)
        mix_[static_cast<std::size_t>(v.channel)].rate = v.pitch;
}

}  // namespace hr
