/*
 * Owns the SDL window and its OpenGL context, and reads the finished picture back for screenshots.
 * open() has to succeed before the size, swap, fullscreen and screenshot calls, which use the
 * window handle directly. close() releases both and may be called again.
 */
#include "platform/window.hpp"

#include <epoxy/gl.h>

#include <algorithm>

#include <vector>

#include "content/texture_gen.hpp"

namespace hr {

bool Window::open(const Settings& settings, std::string& error) {
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Desktop GL 3.3 core first; GL ES 3.0 where that is all there is.
    const struct {
        int profile, major, minor;
    } attempts[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
    // SDL reads the GL attributes when it creates a window, so each attempt sets them first and
    // makes a new window. One whose context fails is destroyed before the next try.
    for (const auto& a : attempts) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, settings.size.x, settings.size.y, flags);
        if (!window_) break;
        context_ = SDL_GL_CreateContext(window_);
        if (context_) break;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!window_ || !context_) {
        error = std::string("cannot open a window with OpenGL 3.3 or GL ES 3.0: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // The swap interval applies to the current context, so this must follow SDL_GL_MakeCurrent.
    vsync_ = SDL_GL_SetSwapInterval(1) == 0;
    fullscreen_ = settings.fullscreen;
    SDL_SetWindowMinimumSize(window_, 320, 180);
    return true;
}

Window::~Window() {
    close();
}

void Window::close() {
    // The context goes before its window. Clearing both pointers makes a second call harmless, as
    // when the destructor runs after an explicit close().
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
}

// Size in pixels, for drawing; window_size() is in the units of mouse events. On a HiDPI screen an
// 800-wide window may be 1600 pixels here.
glm::ivec2 Window::drawable_size() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 Window::window_size() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

void Window::set_fullscreen(bool on) {
    // The flag changes only if SDL made the switch, so it keeps matching the window.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
}

// Call it after drawing and before swap(), since the back buffer's contents are undefined once
// swapped.
bool Window::save_screenshot(const std::filesystem::path& path) const {
    const glm::ivec2 size = drawable_size();
    if (size.x <= 0 || size.y <= 0) return false;
    Image image;
    image.width = size.x;
    image.height = size.y;
    // Widened before multiplying, so that a large window cannot overflow int.
    image.rgba.resize(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4);
    std::vector<std::uint8_t> rows(image.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows must arrive without padding, because the copy below steps by exactly four bytes per
    // pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows run bottom to top; a PNG's top to bottom.
    const std::size_t stride = static_cast<std::size_t>(size.x) * 4;
    // With a height of 3, output row 0 takes GL row 2 and output row 2 takes GL row 0.
    for (int y = 0; y < size.y; ++y) {
        std::copy_n(rows.data() + static_cast<std::size_t>(size.y - 1 - y) * stride, stride,
                    image.rgba.data() + static_cast<std::size_t>(y) * stride);
    }
    // Every fourth byte is alpha. Drawing may leave any value there, which would make the saved
    // picture partly transparent.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return save_png(image, path);
}

}  // namespace hr
