#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

namespace hr {

// A hidden window with a context of the given profile, on the X display if there is one, else
// on SDL's offscreen driver (EGL, no X server).
class GlContext {
  public:
    GlContext(int profile, int major, int minor, int width = 64, int height = 64) {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why_ = std::string("no video: ") + SDL_GetError();
            return;
        }
        // The GL driver stays loaded for the rest of the test process: unloaded, its lasting
        // allocations would look like leaks to the sanitizer, with no module to name them by.
        static const bool driver_kept = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)driver_kept;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        window_ =
            SDL_CreateWindow("gl test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) why_ = std::string("no GL context: ") + SDL_GetError();
    }
    ~GlContext() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }
    bool ok() const { return context_ != nullptr; }
    const std::string& why() const { return why_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string why_;
};

}  // namespace hr
