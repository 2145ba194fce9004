#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui.hpp"

namespace hr {

class Log;

// Drawing-cost settings chosen once per run from the device's memory.
struct QualitySettings {
    float resolution_factor = 1.0f;  ///< multiplies the target pixel density of the render target
    int texture_limit = 0;           ///< number of largest mip levels skipped for every texture
    bool anisotropic = false;        ///< anisotropic filtering for textures that ask for it
};

enum class SleepTimeout { System, Never };

// The device the game runs on: its memory, quality settings, screen sleep, handing web addresses
// to the system, and quitting. The windowed platform installs the real URL opener; headless runs
// record what would have been opened.
class Device {
  public:
    using UrlOpener = std::function<bool(const std::string& url)>;

    Device(int memory_mb, Log& log) : memory_mb_(memory_mb), log_(&log) {}

    // The device's system memory in megabytes.
    int memory_mb() const { return memory_mb_; }

    const QualitySettings& quality() const { return quality_; }
    void set_resolution_factor(float f) { quality_.resolution_factor = f; }
    void set_texture_limit(int levels) { quality_.texture_limit = levels; }
    void set_anisotropic(bool on) { quality_.anisotropic = on; }

    SleepTimeout sleep_timeout() const { return sleep_; }
    void set_sleep_timeout(SleepTimeout t) { sleep_ = t; }

    // Hands a web address to the system (browser or store app) and returns at once. Only http and
    // https addresses are handed on: anything else (file:, javascript:, a local program) is refused
    // with an error line, since the system would open it with whatever handler it has.
    bool open_url(std::string_view url);
    const std::vector<std::string>& opened_urls() const { return opened_; }
    void set_url_opener(UrlOpener opener) { opener_ = std::move(opener); }

    // The screen in the UI's 1920x1080 reference pixels (screen_in_layout of the window): what
    // widgets keeping to the screen's edges are laid out against. The layout box itself until
    // a window says otherwise (headless runs).
    const UiRect& ui_screen() const { return ui_screen_; }
    void set_ui_screen(const UiRect& screen) { ui_screen_ = screen; }

    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // The total memory this machine reports (/proc/meminfo), in MB; 0 if unknown.
    static int system_memory_mb();

  private:
    int memory_mb_;
    Log* log_;
    QualitySettings quality_;
    SleepTimeout sleep_ = SleepTimeout::System;
    std::vector<std::string> opened_;
    UrlOpener opener_;
    bool quit_requested_ = false;
    UiRect ui_screen_ = kReferenceRect;
};

// Whether `url` is an absolute http or https address with a host and no control characters.
bool is_web_address(std::string_view url);

// Opens a web address with the desktop's handler (xdg-open), passing it as one argument to the
// program without a shell. Returns false if the program could not be started.
bool open_url_with_desktop(const std::string& url);

}  // namespace hr
