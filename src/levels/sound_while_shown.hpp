#pragma once

#include "engine/component.hpp"

namespace hr {

class AudioSource;

// Sounds the AudioSource of its own object, looping, for as long as the object is shown: the
// driving scene's horns sound by being shown and fall silent by being hidden.
class SoundWhileShown : public Component {
  public:
    static void reflect(Reflect<SoundWhileShown>& r);
    void loaded() override;
    void on_shown() override;

  private:
    AudioSource* source_ = nullptr;
};

}  // namespace hr
