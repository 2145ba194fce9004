#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/frame_loop.hpp"
#include "app/options.hpp"
#include "engine/audio.hpp"
#include "platform/input_router.hpp"
#include "platform/window.hpp"

namespace hr {

class Game;
class Log;
class Renderer;
class UiDrawer;

// The windowed game's frontend for the frame loop: the SDL2 window and its GL context, the
// OpenGL renderer and the ImGui-drawn widgets, input from touch, mouse, keyboard, gamepads and
// the accelerometer (InputRouter), and the screen-sleep setting. When the window is minimised or
// loses the focus it reports the game paused, as an app in a phone's background; a run of a fixed
// number of frames (`--frames`, screenshots, tests) is unattended and never pauses.
class SdlFrontend final : public Frontend {
  public:
    // Starts SDL's video and opens the window; nullptr, with the reason on stderr, if it cannot.
    static std::unique_ptr<SdlFrontend> open(const Options& options);
    ~SdlFrontend() override;
    SdlFrontend(const SdlFrontend&) = delete;
    SdlFrontend& operator=(const SdlFrontend&) = delete;

    // The audio device to give the game: SDL's, with our own mixer, or none (the game then
    // plays silently).
    static std::unique_ptr<AudioBackend> open_audio(Log& log);
    // Makes the renderer and the UI drawing for `game`. False if OpenGL fails them.
    bool attach(Game& game);

    Pumped pump(Engine& engine, int wait_ms) override;
    bool present(Engine& engine, bool last) override;
    int finish() override;

  private:
    explicit SdlFrontend(const Options& options);
    void keep_screen_awake(bool on);
    bool draw(Engine& engine, bool last);

    using WallClock = std::chrono::steady_clock;
    Options options_;
    WallClock::time_point started_;
    Window window_;
    Game* game_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<UiDrawer> ui_;
    std::unique_ptr<InputRouter> router_;
    bool minimised_ = false;
    bool unfocused_ = false;
    bool force_redraw_ = true;
    bool first_presented_ = false;
    bool screen_kept_awake_ = false;
    bool screenshot_failed_ = false;
    std::uint64_t last_ui_ = 0;
};

}  // namespace hr
