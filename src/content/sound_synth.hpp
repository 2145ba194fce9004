#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace hr {

// 16-bit PCM, interleaved when there is more than one channel. Every sound of the game is made
// by the synthesizers below at start-up, so nothing here depends on audio hardware.
struct SoundBuffer {
    int sample_rate = 44100;  // Hz
    int channels = 1;
    std::vector<std::int16_t> samples;
};

// Length in seconds.
double duration_seconds(const SoundBuffer& sound);

// UI button click, ~30 ms.
SoundBuffer synth_click();

// The truck horns the player can fit, each ~1 s with soft attack and release:
// 0: two-tone air horn, a minor third of detuned saw chords;
// 1: deep single ship-style horn;
// 2: bright "musical" horn sounding a major triad.
inline constexpr int kHornVariants = 3;
// Throws std::invalid_argument for a variant outside 0 .. kHornVariants - 1.
SoundBuffer synth_horn(int variant);

struct EngineSoundParams {
    float idle_rpm = 750.0f;  // crankshaft revolutions per minute
    int cylinders = 6;        // four-stroke: each cylinder fires every second revolution
    float seconds = 1.0f;     // wanted loop length; rounded to whole engine cycles
};

// A diesel idle that loops seamlessly: combustion pulses at the firing frequency
// (idle_rpm / 60 * cylinders / 2 Hz), injector clatter and a filtered-noise rumble. The loop is
// a whole number of engine cycles, so playing it back to back has no seam; the mixer can raise
// the playback rate for higher revs.
SoundBuffer synth_engine_loop(const EngineSoundParams& params = {});

// The menu theme: 8 bars at 100 bpm in C major (~19 s) with pad chords, arpeggio, bass, a lead
// melody and light drums. Loops seamlessly: notes still ringing at the end carry on at the start.
SoundBuffer synth_menu_music();

// ~2 s rising arpeggio into a major chord for a delivered load.
SoundBuffer synth_level_complete();

// The sound a scene's clip recipe names: {"synth": "click" | "horn1" | "horn2" | "horn3" |
// "engine" | "music" | "complete"}. Nothing, with `error` set, for any other recipe.
std::optional<SoundBuffer> synth_from_recipe(const nlohmann::json& recipe, std::string& error);

// Writes a canonical 16-bit PCM WAV; false when the file cannot be written.
bool save_wav(const SoundBuffer& sound, const std::filesystem::path& path);

}  // namespace hr
