#pragma once

#include "engine/time.hpp"

namespace hr {

class Engine;
class Game;
struct Options;

// What the platform does around the engine's frame: its events in, its picture out. Headless
// runs use this base class itself: no window, no events, nothing to draw.
class Frontend {
  public:
    virtual ~Frontend() = default;

    struct Pumped {
        bool quit = false;    ///< the player closed the window
        bool paused = false;  ///< minimised or in the background: no frame runs, sound pauses
    };
    // Takes the window's and the devices' events into the game's input (and presses buttons),
    // before the frame. With `wait_ms` above 0 it may sleep up to that long until an event comes
    // (in the background, or on an idle menu).
    virtual Pumped pump(Engine& engine, int wait_ms) {
        (void)engine;
        (void)wait_ms;
        return {};
    }
    // Draws and shows the frame that ran; `last` is the run's last frame (--frames). True when a
    // picture was presented (an idle menu that did not change draws nothing).
    virtual bool present(Engine& engine, bool last) {
        (void)engine;
        (void)last;
        return false;
    }
    // The run ended: what the frontend reports of it (--bench). Returns the process exit code
    // (not 0 when something asked of it failed, such as writing a screenshot).
    virtual int finish() { return 0; }
};

// The game's one frame loop, windowed and headless alike: pump the events, one engine frame
// (then the audio's per-frame call, and the input's per-frame edges cleared), present.
// docs/frame-order.md says what runs inside the engine's frame.
class FrameLoop {
  public:
    FrameLoop(Game& game, Frontend& frontend) : game_(&game), frontend_(&frontend) {}

    // One frame of `dt` of unscaled time, as headless runs step: events, frame, picture. False
    // once the game has asked to quit.
    bool frame(Nanos dt);

    // In real time, as the windowed game runs until the window closes or the game quits: 60
    // frames a second on a fixed schedule (`FrameSchedule`: each frame advances the game by the
    // whole periods it covered, 0 until the first picture is up), standing still while the
    // frontend is paused; after a frame that drew nothing (an idle menu) it waits for an event
    // instead, for up to twelve periods, so an idle menu runs five frames a second (not in a
    // `--frames` run). `--frames N` ends the run after N frames; `--bench` runs uncapped, each
    // frame as long as it took (at most 100 ms), and prints the frame times at the end;
    // `--bench-capped` keeps the cap and prints the intervals between frames. Returns the
    // process exit code.
    int run(const Options& options);

  private:
    void step(Nanos dt);

    Game* game_;
    Frontend* frontend_;
};

}  // namespace hr
