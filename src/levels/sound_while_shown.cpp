/*
 * Finds the source once at load, where a missing one raises an error, and sets it looping, so
 * showing the object only has to start playback.
 */
#include "levels/sound_while_shown.hpp"

#include "engine/audio.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void SoundWhileShown::reflect(Reflect<SoundWhileShown>&) {}

void SoundWhileShown::loaded() {
    source_ = object().get_component<AudioSource>();
    if (!source_) throw FieldError("SoundWhileShown needs an AudioSource on its own object");
    source_->loop = true;
}

// Hidden, the AudioSource stops itself.
void SoundWhileShown::on_shown() {
    if (source_) source_->play();
}

}  // namespace hr
