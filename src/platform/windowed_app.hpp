#pragma once

#include <filesystem>

#include "app/options.hpp"

namespace hr {

// The windowed game: SDL2 window and GL context, the renderer and the UI drawing, the audio
// device (silent when there is none), input from touch, mouse, keyboard, gamepads and the
// accelerometer, and one frame loop capped at the display's rate (vsync) or 60 frames a second.
// When the window is minimised or loses focus the loop stops advancing and the audio pauses, as
// an app in a phone's background; it resumes where it was. Returns the process exit code.
int run_windowed(const Options& options, const std::filesystem::path& program);

}  // namespace hr
