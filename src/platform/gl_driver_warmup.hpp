#pragma once

#include <thread>

namespace hr {

// Loads the display's OpenGL driver on a thread of its own while SDL starts its video system.
// On an X11 desktop the GL library loads its driver the first time it meets a display, which
// SDL does only when it makes the window: for Mesa that is the driver and LLVM, about 30 ms of
// mapping and linking libraries, which would otherwise follow SDL's own start-up instead of
// running beside it. The thread opens a display connection of its own and asks GLX for its
// framebuffer configurations; the window's GL start-up then finds the driver already loaded.
//
// `finish()` waits for the thread and closes its connection; call it once the window's context
// exists (closing the connection earlier would unload the driver again). Where SDL will not use
// X11 (no DISPLAY, or SDL_VIDEODRIVER names another driver) or the libraries are missing it does
// nothing, and the window loads the driver itself as before.
class GlDriverWarmup {
  public:
    GlDriverWarmup();
    ~GlDriverWarmup();
    GlDriverWarmup(const GlDriverWarmup&) = delete;
    GlDriverWarmup& operator=(const GlDriverWarmup&) = delete;

    void finish();
    // Whether GLX answered with framebuffer configurations, which loads the driver: valid after
    // finish().
    bool warmed() const { return warmed_; }

  private:
    std::thread thread_;
    void* display_ = nullptr;  // the thread's X display connection, open until finish()
    void* x11_ = nullptr;      // libX11, left loaded (SDL loads it next anyway): closes display_
    bool warmed_ = false;
};

}  // namespace hr
