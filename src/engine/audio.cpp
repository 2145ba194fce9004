/*
 * Passes a scene object's sound requests to the context's audio backend, each source holding at
 * most one voice id, with -1 for none. Replaying stops the old voice first, and the pitch outlasts
 * single plays.
 */
#include "engine/audio.hpp"

#include <algorithm>
#include <cmath>

#include "engine/context.hpp"
#include "engine/scene.hpp"

namespace hr {

void AudioSource::reflect(Reflect<AudioSource>& r) {
    r.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume, {0, 1})
        .field("loop", &AudioSource::loop)
        .field("play_on_start", &AudioSource::play_on_start)
        .handler("play", &AudioSource::play)
        .handler("stop", &AudioSource::stop);
}

void AudioSource::start() {
    if (play_on_start) play();
}

void AudioSource::play() {
    if (!clip) return;
    auto& audio = ctx().audio;
    if (voice_ >= 0) audio.stop(voice_);
    voice_ = audio.play(*clip, std::clamp(volume, 0.0f, 1.0f), loop);
    // The backend's play() takes no rate, so a remembered pitch is sent to each new voice.
    if (voice_ >= 0 && pitch_ != 1.0f) audio.set_pitch(voice_, pitch_);
    // Counts even when the backend returned -1, but not when the clip is null.
    ++play_count_;
}

void AudioSource::set_pitch(float rate) {
    // NaN would pass through std::clamp, so non-finite rates become 1; 8 becomes 4.
    pitch_ = std::isfinite(rate) ? std::clamp(rate, 0.25f, 4.0f) : 1.0f;
    if (voice_ >= 0) ctx().audio.set_pitch(voice_, pitch_);
}

void AudioSource::stop() {
    if (voice_ >= 0) ctx().audio.stop(voice_);
    voice_ = -1;
}

bool AudioSource::playing() const {
    return voice_ >= 0 && ctx().audio.playing(voice_);
}

AudioSource::~AudioSource() {
    // Otherwise a loop could play on with its id lost.
    if (voice_ >= 0) ctx().audio.stop(voice_);
}

int SilentAudio::play(const SoundClip& clip, float, bool) {
    const int v = next_voice_++;
    voices_[v] = clip.name;
    ++plays_[clip.name];
    return v;
}

void SilentAudio::set_master_volume(float volume) {
    master_ = std::clamp(volume, 0.0f, 1.0f);
}

int SilentAudio::plays_of(const std::string& clip) const {
    auto it = plays_.find(clip);
    return it == plays_.end() ? 0 : it->second;
}

}  // namespace hr
