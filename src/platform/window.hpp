#pragma once

#include <SDL.h>

#include <filesystem>
#include <glm/vec2.hpp>
#include <string>

namespace hr {

// The game's window and its OpenGL context: desktop OpenGL 3.3 core where there is one, else
// OpenGL ES 3.0 (phones). Resizable and HiDPI aware: the drawable size is in real pixels, the
// window size in the desktop's coordinates.
class Window {
  public:
    struct Settings {
        glm::ivec2 size{1280, 720};
        bool fullscreen = false;
        std::string title = "Haul Road";
    };

    // Creates the window and context and makes it current. Empty `error` on success.
    bool open(const Settings& settings, std::string& error);
    ~Window();
    // Destroys the context and the window (before SDL itself shuts down).
    void close();

    glm::ivec2 drawable_size() const;
    glm::ivec2 window_size() const;
    void swap();
    // Fullscreen on the desktop's own resolution, or back to the window.
    void set_fullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // Whether the swap waits for the display (vsync); if not, the caller caps the frame rate.
    bool vsync() const { return vsync_; }
    // Saves what the back buffer holds now as a PNG (call after drawing, before swap()).
    bool save_screenshot(const std::filesystem::path& path) const;

    SDL_Window* handle() const { return window_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool fullscreen_ = false;
    bool vsync_ = false;
};

}  // namespace hr
