#include "platform/gl_driver_warmup.hpp"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace hr {

namespace {

// Whether SDL will open its window on X11: it does when there is a display and no other video
// driver is asked for.
bool sdl_uses_x11() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || !*asked || std::strcmp(asked, "x11") == 0;
}

}  // namespace

GlDriverWarmup::GlDriverWarmup() {
#if defined(__linux__)
    if (!sdl_uses_x11()) return;
    thread_ = std::thread([this] {
        // The libraries SDL itself loads for a GLX window. They stay loaded (the driver they
        // load with them, too, once SDL's window holds it). libX11 1.8 and later make
        // themselves thread-safe as they load, so this connection and SDL's may be used at
        // once.
        x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!x11_ || !gl) return;
        using OpenDisplay = void* (*)(const char*);
        using GetFbConfigs = void* (*)(void*, int, int*);
        using Free = int (*)(void*);
        const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
        const auto get_configs = reinterpret_cast<GetFbConfigs>(dlsym(gl, "glXGetFBConfigs"));
        const auto x_free = reinterpret_cast<Free>(dlsym(x11_, "XFree"));
        if (!open_display || !get_configs || !x_free) return;
        display_ = open_display(nullptr);
        if (!display_) return;
        int count = 0;
        void* configs = get_configs(display_, 0, &count);
        if (configs) x_free(configs);
        warmed_ = count > 0;
    });
#endif
}

GlDriverWarmup::~GlDriverWarmup() {
    finish();
}

void GlDriverWarmup::finish() {
#if defined(__linux__)
    if (thread_.joinable()) thread_.join();
    if (display_) {
        using CloseDisplay = int (*)(void*);
        const auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
        if (close_display) close_display(display_);
        display_ = nullptr;
    }
#endif
}

}  // namespace hr
