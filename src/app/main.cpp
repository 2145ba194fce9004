#include <cstdio>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iostream>

#include "app/game.hpp"
#include "app/game_console.hpp"
#include "app/options.hpp"
#if HAULROAD_WINDOWED
#include "platform/sdl_frontend.hpp"
#endif

namespace {

#if HAULROAD_WINDOWED
// The windowed game: the frame loop in real time with the SDL window as its frontend.
int run_windowed(const hr::Options& options, const char* program) {
    std::unique_ptr<hr::SdlFrontend> window = hr::SdlFrontend::open(options);
    if (!window) return 1;
    hr::Game game(options, program, {}, hr::SdlFrontend::open_audio);
    if (!window->attach(game) || !game.open_first_scene()) return 1;
    return hr::FrameLoop(game, *window).run(options);
}
#endif

// The headless game: the same frame loop without a window, stepped by the QA console.
int run_headless(const hr::Options& options, const char* program) {
    hr::Game game(options, program);
    if (!game.open_first_scene()) return 1;
    std::unique_ptr<hr::QaConsole> console = hr::make_game_console(game, std::cout);
    if (options.script.empty()) {
        console->run(std::cin);
        return 0;
    }
    std::ifstream in(options.script);
    if (!in) {
        std::fprintf(stderr, "haulroad: cannot read script '%s'\n", options.script.c_str());
        return 2;
    }
    console->run(in);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Blocks of a megabyte and more (a texture's pixels while it is made) get pages of their own
    // and give them back when freed. Left to itself glibc raises this threshold after the first
    // such block is freed, and later ones stay resident in its heap. Fixing it fixes the heap's
    // trim threshold too, which is set to keep 4 MB: with less, the heap's top was given back and
    // taken again hundreds of times a second while driving (the driver's per-frame buffers), and
    // the page faults cost the main thread about a tenth of its time; a lower threshold mapped
    // and unmapped some of those buffers every frame.
    //
    // All threads share the one heap. Each thread that allocates (the texture and sound makers)
    // otherwise gets a heap of its own, and what is freed at its top stays resident: glibc's
    // trim returns only the free pages inside such a heap, and its top only past the trim
    // threshold. A menu's making left 1.4-2.3 MB there in half the starts, and the extra heaps
    // cost about 1 MB more. While driving only the main thread allocates, so nothing waits on
    // the shared heap's lock.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    hr::ParsedOptions parsed = hr::parse_options(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "haulroad: %s\n%s", parsed.error.c_str(), hr::usage_text());
        return 2;
    }
    const hr::Options& options = parsed.options;
    if (options.help) {
        std::fputs(hr::usage_text(), stdout);
        return 0;
    }
    if (!options.headless) {
#if HAULROAD_WINDOWED
        return run_windowed(options, argv[0]);
#else
        // Built without the window and renderer: run the same game headless.
        std::fprintf(stderr,
                     "haulroad: built without a window; running headless (console on stdin)\n");
#endif
    }
    return run_headless(options, argv[0]);
}
