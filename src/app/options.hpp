#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hr {

// The command line. Development and QA settings only: players start the game without any.
struct Options {
    bool headless = false;
    std::string script;         ///< --script FILE: console commands (headless); "" reads stdin
    std::string scene;          ///< --scene NAME: open this scene instead of the first in the build
    std::string data_dir;       ///< --data-dir DIR: the settings store's folder
    int device_memory_mb = -1;  ///< --device-memory MB: pretend the device has this much memory
    std::uint64_t seed = 0;     ///< --seed N: random draws (a fixed default keeps runs repeatable)
    bool seed_given = false;
    std::string
        consent;         ///< --consent ok|decline|update-error|form-error: scripts the consent form
    std::string assets;  ///< --assets DIR: where assets/ is, found next to the program if unset
    bool help = false;
    // Windowed runs.
    std::string screenshot;  ///< --screenshot FILE: save a PNG of the window after --frames
    int frames = 0;          ///< --frames N: quit after N frames (0: run until closed), unattended:
                             ///< such a run does not pause when its window loses the focus
    bool bench = false;      ///< --bench: no frame cap; print frame times when the run ends
    bool bench_capped = false;  ///< --bench-capped: as --bench at the 60 fps cap, timing the
                                ///< intervals from one frame's start to the next
    bool bench_passes = false;  ///< --bench-passes: as --bench, with the GPU time of each pass
                                ///< (each pass is flushed on its own: for telling where the
                                ///< time goes, not for the frame times)
    bool autopilot = false;     ///< --autopilot: every level drives itself (demos, screenshots)
    bool fullscreen = false;    ///< --fullscreen: start fullscreen (F11 toggles)
    int width = 1280;           ///< --size WxH: the window's size
    int height = 720;
};

struct ParsedOptions {
    Options options;
    std::string error;  ///< non-empty: the command line is wrong and this says how
};

ParsedOptions parse_options(const std::vector<std::string>& args);
const char* usage_text();

}  // namespace hr
