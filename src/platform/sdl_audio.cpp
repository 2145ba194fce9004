/*
 * Plays synthesized clips through SDL2_mixer, tracking each request as a voice in voices_. play()
 * finds or creates the clip and returns without waiting for its synthesis; frame() must keep
 * running, since it starts the voices that were waiting and removes the ended ones. A voice's
 * channel is -1 while it waits, 0 or more once started, and -2 when it got no channel or lost it
 * to another voice. The mixer reuses channels by itself, so channel_owner_ decides whether a voice
 * may still act on one.
 */
#include "platform/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/log.hpp"

namespace hr {

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 16;
}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.debug(std::string("audio: no audio device (") + SDL_GetError() + "); running silent");
        return nullptr;
    }
    // Every sound is mono, so the mixer is too where the device allows (half the samples to
    // mix and keep); the rate stays 44.1 kHz, converted by SDL if the device runs at another.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 1, 1024, nullptr,
                            SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        log.debug(std::string("audio: cannot open the device (") + Mix_GetError() +
                  "); running silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // From here the destructor closes the mixer and the subsystem; the failures above had to undo
    // their own part.
    std::unique_ptr<SdlAudio> audio(new SdlAudio(log));
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The device may run with more channels than the one requested. ready() and the pitch effect
    // lay samples out by this count, so a wrong one would play clips at the wrong speed.
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && channels > 0) audio->channels_ = channels;
    Mix_AllocateChannels(kChannels);
    for (int i = 0; i < kChannels; ++i)
        audio->effects_.push_back(std::make_unique<PitchEffect>());
    // 0 marks a channel without a voice, which is why voice ids start at 1.
    audio->channel_owner_.assign(kChannels, 0);
    Mix_MasterVolume(MIX_MAX_VOLUME);
    return audio;
}

SdlAudio::~SdlAudio() {
    // Playback and effects stop first, because the audio thread reads the clips' samples and the
    // PitchEffect objects. Workers still synthesizing are then waited for, and chunks are freed
    // while the mixer is still open.
    Mix_HaltChannel(-1);
    Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
    for (int i = 0; i < kChannels; ++i)
        Mix_UnregisterAllEffects(i);
    for (auto& [key, clip] : clips_) {
        if (clip->made.valid()) clip->made.wait();
        if (clip->chunk) Mix_FreeChunk(clip->chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SdlAudio::Clip& SdlAudio::clip_for(const nlohmann::json& recipe) {
    // The recipe's JSON text is the key, so equal recipes share one clip and are synthesized once.
    // Clips sit behind unique_ptr and are not erased before shutdown, which keeps the pointers
    // held by voices valid.
    const std::string key = recipe.dump();
    auto it = clips_.find(key);
    if (it != clips_.end()) return *it->second;
    auto clip = std::make_unique<Clip>();
    clip->recipe = recipe;
    // The worker gets its own copy of the recipe and touches no member, so it needs no lock.
    clip->made = std::async(std::launch::async, [recipe]() -> std::optional<SoundBuffer> {
                     std::string error;
                     return synth_from_recipe(recipe, error);
                 }).share();
    return *clips_.emplace(key, std::move(clip)).first->second;
}

void SdlAudio::prepare(const nlohmann::json& recipe) {
    clip_for(recipe);
}

// Turns a finished synthesis into a mixer chunk, without blocking while the worker is still busy.
// False means either not yet or failed; clip.failed tells the two apart.
bool SdlAudio::ready(Clip& clip) {
    if (clip.chunk) return true;
    if (clip.failed) return false;
    if (clip.made.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    const std::optional<SoundBuffer>& sound = clip.made.get();
    if (!sound || sound->samples.empty()) {
        clip.failed = true;
        // The worker's error text was lost with its lambda, so the recipe is run again here to get
        // the message. The failed flag keeps this to once per clip.
        std::string error = "no samples";
        synth_from_recipe(clip.recipe, error);
        log_->error("sound " + clip.recipe.dump() + ": " + error);
        return false;
    }
    // Mono 44.1 kHz, each sample on every channel of the mixer.
    const auto channels = static_cast<std::size_t>(channels_);
    // On a stereo mixer the samples 5, 7 become 5, 5, 7, 7.
    clip.pcm.resize(sound->samples.size() * channels);
    for (std::size_t i = 0; i < sound->samples.size(); ++i)
        std::fill_n(clip.pcm.begin() + static_cast<std::ptrdiff_t>(i * channels), channels,
                    sound->samples[i]);
    // The chunk points into clip.pcm rather than owning a copy, so pcm must not be resized while
    // the chunk exists.
    clip.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip.pcm.data()),
                                   static_cast<Uint32>(clip.pcm.size() * sizeof(std::int16_t)));
    // The mixer plays that copy; the synthesized samples (a music loop's megabytes) go.
    if (clip.chunk) clip.made = {};
    return clip.chunk != nullptr;
}

int SdlAudio::play(const SoundClip& clip, float volume, bool loop) {
    Clip& c = clip_for(clip.recipe);
    if (c.failed) return -1;
    // The chunk test has to come first: ready() empties the future once the chunk exists, and
    // waiting on an empty future is invalid.
    if (!c.chunk && c.made.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        !ready(c))
        return -1;
    const int id = next_voice_++;
    Voice& v = voices_[id];
    v.clip = &c;
    v.volume = std::clamp(volume, 0.0f, 1.0f);
    v.loop = loop;
    if (ready(c)) start(id, v);
    return id;
}

void SdlAudio::start(int id, Voice& v) {
    const int channel = Mix_PlayChannel(-1, v.clip->chunk, v.loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) {
        // Every channel busy: the sound is dropped, as a mixer on a phone would.
        v.channel = -2;
        return;
    }
    // A one-shot may have ended and its channel been reused before frame() noticed. The old voice
    // is marked -2 so that it cannot stop or alter the new sound.
    const int previous = channel_owner_[static_cast<std::size_t>(channel)];
    if (previous != 0 && previous != id) {
        if (auto it = voices_.find(previous); it != voices_.end()) it->second.channel = -2;
    }
    channel_owner_[static_cast<std::size_t>(channel)] = id;
    // Clears an effect left by the channel's last voice, which would otherwise write that voice's
    // clip over this one.
    Mix_UnregisterAllEffects(channel);
    v.channel = channel;
    v.effect = false;
    Mix_Volume(channel, static_cast<int>(std::lround(v.volume * MIX_MAX_VOLUME)));
    // Applies a rate that was set while the voice was still waiting for its clip.
    if (v.pitch != 1.0f && v.loop) set_pitch(id, v.pitch);
    // set_paused() acted on the channels of its own moment, so a voice started during a pause has
    // to be paused here.
    if (paused_) Mix_Pause(channel);
}

void SdlAudio::frame() {
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        if (v.channel == -1 && v.clip->failed) {
            it = voices_.erase(it);
            continue;
        }
        if (v.channel == -1 && ready(*v.clip)) start(it->first, v);
        // Finished one-shots leave the table.
        if (v.channel == -2 || (v.channel >= 0 && !Mix_Playing(v.channel) && !paused_)) {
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
    // Without the owner check, stopping a voice that has already ended could silence whichever one
    // took over its channel.
    if (channel >= 0 && channel_owner_[static_cast<std::size_t>(channel)] == voice) {
        Mix_HaltChannel(channel);
        Mix_UnregisterAllEffects(channel);
        channel_owner_[static_cast<std::size_t>(channel)] = 0;
    }
    voices_.erase(it);
}

bool SdlAudio::playing(int voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    const Voice& v = it->second;
    if (v.channel == -1) return true;  // about to start
    if (v.channel < 0) return false;
    return channel_owner_[static_cast<std::size_t>(v.channel)] == voice &&
           (Mix_Playing(v.channel) || Mix_Paused(v.channel));
}

void SdlAudio::set_master_volume(float volume) {
    // NaN or infinity leaves the volume as it was.
    master_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : master_;
    Mix_MasterVolume(static_cast<int>(std::lround(master_ * MIX_MAX_VOLUME)));
}

void SdlAudio::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

void SdlAudio::set_pitch(int voice, float rate) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !std::isfinite(rate)) return;
    Voice& v = it->second;
    // The rate is stored even for a waiting voice, so that start() can pick it up.
    v.pitch = std::clamp(rate, 0.25f, 4.0f);
    if (v.channel < 0 || !v.loop) return;
    PitchEffect& fx = *effects_[static_cast<std::size_t>(v.channel)];
    // The rate is atomic, so a running effect follows it without the audio lock. The other fields
    // are read by the audio thread as a group and are set under the lock, before the effect is
    // registered.
    fx.rate.store(v.pitch);
    if (!v.effect) {
        SDL_LockAudio();
        fx.pcm = &v.clip->pcm;
        fx.channels = channels_;
        fx.position = 0.0;
        SDL_UnlockAudio();
        Mix_RegisterEffect(v.channel, &SdlAudio::pitch_effect, &SdlAudio::pitch_done, &fx);
        v.effect = true;
    }
}

// Runs on the audio thread and overwrites the mixer's samples with the clip read at fx.rate. With
// 4 frames at rate 1.5 the positions go 0, 1.5, 3, 0.5; at 1.5 the output is half of frame 1 and
// half of frame 2.
void SdlAudio::pitch_effect(int /*channel*/, void* stream, int len, void* data) {
    auto& fx = *static_cast<PitchEffect*>(data);
    if (!fx.pcm || fx.pcm->empty() || fx.channels <= 0) return;
    const std::vector<std::int16_t>& src = *fx.pcm;
    const auto channels = static_cast<std::size_t>(fx.channels);
    const std::size_t frames = src.size() / channels;
    const double rate = fx.rate.load();
    auto* out = static_cast<std::int16_t*>(stream);
    // len counts bytes: 4096 bytes of 16-bit stereo are 1024 frames.
    const int out_frames = len / static_cast<int>(channels * sizeof(std::int16_t));
    double pos = fx.position;
    for (int i = 0; i < out_frames; ++i) {
        const auto a = static_cast<std::size_t>(pos);
        // The last frame blends into the first, so the loop has no click at its seam.
        const std::size_t b = (a + 1) % frames;
        const double t = pos - static_cast<double>(a);
        for (std::size_t ch = 0; ch < channels; ++ch) {
            const double s = (1.0 - t) * src[channels * a + ch] + t * src[channels * b + ch];
            out[channels * static_cast<std::size_t>(i) + ch] = static_cast<std::int16_t>(s);
        }
        // A high rate can pass the end of a very short clip more than once in a step, hence a loop
        // and not a single subtraction.
        pos += rate;
        // The loop wraps seamlessly, at whatever rate.
        while (pos >= static_cast<double>(frames))
            pos -= static_cast<double>(frames);
    }
    fx.position = pos;
}

// Nothing to free: effects_ owns the state and reuses it for the channel's next voice.
void SdlAudio::pitch_done(int /*channel*/, void* /*data*/) {}

}  // namespace hr
